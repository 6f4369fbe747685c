# Installed as a Linux program: the programs in bin/, a manual page for each (compressed, as
# man reads them), the README, the licence and the samples with the documentation.
include(GNUInstallDirs)
set(DM_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/duskmoor)
if(TARGET dmdoor AND TARGET dmedit)
  install(TARGETS dmdoor dmedit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

find_program(DM_GZIP gzip REQUIRED)
set(DM_PAGES "")
foreach(page dmdoor.1 dmedit.1)
  # -n: no name or time stamp inside, so the same page always gives the same bytes.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${DM_GZIP} -9nc ${CMAKE_SOURCE_DIR}/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND DM_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()

# The package's maintainer is whoever builds it: DEBFULLNAME and DEBEMAIL as Debian's own
# tools read them, else the name and address git knows for this source tree.
set(dm_name "$ENV{DEBFULLNAME}")
set(dm_mail "$ENV{DEBEMAIL}")
find_program(DM_GIT git)
if(DM_GIT AND dm_name STREQUAL "")
  execute_process(COMMAND ${DM_GIT} -C ${CMAKE_SOURCE_DIR} config user.name
    OUTPUT_VARIABLE dm_name OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(DM_GIT AND dm_mail STREQUAL "")
  execute_process(COMMAND ${DM_GIT} -C ${CMAKE_SOURCE_DIR} config user.email
    OUTPUT_VARIABLE dm_mail OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(dm_mail STREQUAL "")
  message(STATUS "No DEBEMAIL (nor git user.email): the package names no real maintainer; "
    "set DEBEMAIL and DEBFULLNAME, or DM_PACKAGE_MAINTAINER")
  set(dm_mail "unknown")
endif()
if(dm_name STREQUAL "")
  set(dm_name "Duskmoor package builder")
endif()
# Build folders configured before kept an address on localhost here; it is not kept.
if(DM_PACKAGE_MAINTAINER STREQUAL "Duskmoor developers <duskmoor@localhost>")
  unset(DM_PACKAGE_MAINTAINER CACHE)
endif()
set(DM_PACKAGE_MAINTAINER "${dm_name} <${dm_mail}>" CACHE STRING
  "The Debian package's Maintainer field (default: DEBFULLNAME <DEBEMAIL>, else git's user)")

# The Debian changelog of this build, dated by SOURCE_DATE_EPOCH when that is set.
string(TIMESTAMP DM_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${DM_GZIP} -9nc ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(dm_docs ALL DEPENDS ${DM_PAGES} ${CMAKE_BINARY_DIR}/debian/changelog.gz)

install(FILES ${DM_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${DM_DOC_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${DM_DOC_DIR})
install(DIRECTORY samples/ DESTINATION ${DM_DOC_DIR}/samples)

# dmdoor is static on purpose (see DoorLink.cmake); lintian is told so for the link it has.
if(TARGET dmdoor AND DM_DOOR_LINK)
  if(DM_DOOR_LINK STREQUAL "-static-pie")
    set(DM_LINTIAN_OVERRIDE "# A static-pie program has no shared library to name: lintian takes every
# position-independent executable without NEEDED entries for a library.
shared-library-lacks-prerequisites [usr/bin/dmdoor]")
  else()
    set(DM_LINTIAN_OVERRIDE "# Linked statically on purpose: each node's door keeps half the resident memory.
statically-linked-binary [usr/bin/dmdoor]")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/debian/lintian-overrides "${DM_LINTIAN_OVERRIDE}\n")
  install(FILES ${CMAKE_BINARY_DIR}/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME duskmoor)
endif()

# cpack -G DEB in the build folder makes duskmoor_<version>_<arch>.deb for the architecture
# built for (the toolchain file names it when cross-building). The static dmdoor needs
# nothing at run time; dpkg-shlibdeps finds what dmedit links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duskmoor)
set(CPACK_PACKAGE_VENDOR "Duskmoor")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "town add-on door for Legend Of The Red Dragon")
set(CPACK_PACKAGE_DESCRIPTION "Duskmoor is a town for the BBS door game Legend Of The Red Dragon: a bank,
a casino, a gym, a store, a wishing well and an underground, played with the
caller's own character. dmdoor is the door; dmedit is the sysop's editor for
its player file.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DM_PACKAGE_MAINTAINER}")
# A door a BBS starts, not a game in /usr/games of its own.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
if(CMAKE_CROSSCOMPILING AND DM_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DM_DEB_ARCH})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
