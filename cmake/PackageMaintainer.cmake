# The Debian package's maintainer is whoever makes the package, looked up each time a package
# is made (by cpack, or cmake --install for the changelog), so what the builder sets then wins
# over whatever an earlier build saw:
#   DM_PACKAGE_MAINTAINER given to cmake      as it is
#   DEBFULLNAME and DEBEMAIL                   as Debian's own tools read them (DEBEMAIL may be
#                                              "Name <address>")
#   git's user.name and user.email            for the source tree
#   else                                       DM_FALLBACK_MAINTAINER below
# A machine with nothing set still gets an address lintian takes: .invalid is the name kept
# for addresses that reach no one.
set(DM_FALLBACK_NAME "Duskmoor package builder")
set(DM_FALLBACK_MAIL "duskmoor@build.invalid")

# dm_package_maintainer(OUT SOURCE_DIR GIVEN): "Name <address>" into OUT.
function(dm_package_maintainer out source given)
  if(NOT given STREQUAL "")
    set(${out} "${given}" PARENT_SCOPE)
    return()
  endif()
  set(name "$ENV{DEBFULLNAME}")
  set(mail "$ENV{DEBEMAIL}")
  if(mail MATCHES "^(.*[^ ]) *<([^>]+)>$")
    if(name STREQUAL "")
      set(name "${CMAKE_MATCH_1}")
    endif()
    set(mail "${CMAKE_MATCH_2}")
  endif()
  find_program(DM_GIT git)
  if(DM_GIT AND name STREQUAL "")
    execute_process(COMMAND ${DM_GIT} -C ${source} config user.name
      OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(DM_GIT AND mail STREQUAL "")
    execute_process(COMMAND ${DM_GIT} -C ${source} config user.email
      OUTPUT_VARIABLE mail OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(name STREQUAL "")
    set(name "${DM_FALLBACK_NAME}")
  endif()
  if(mail STREQUAL "")
    set(mail "${DM_FALLBACK_MAIL}")
  endif()
  set(${out} "${name} <${mail}>" PARENT_SCOPE)
endfunction()
