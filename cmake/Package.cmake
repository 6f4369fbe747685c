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

# The package's maintainer: cmake/PackageMaintainer.cmake, looked up when the package is made.
# Build folders configured before kept the one they first found here; it is found anew.
get_property(dm_help CACHE DM_PACKAGE_MAINTAINER PROPERTY HELPSTRING)
if(dm_help STREQUAL "The Debian package's Maintainer field (default: DEBFULLNAME <DEBEMAIL>, else git's user)" OR
   DM_PACKAGE_MAINTAINER STREQUAL "Duskmoor developers <duskmoor@localhost>")
  unset(DM_PACKAGE_MAINTAINER CACHE)
endif()
set(DM_PACKAGE_MAINTAINER "" CACHE STRING
  "The Debian package's Maintainer field; empty: the builder's, found when the package is made")
# cpack and install scripts start with no policies set: these are the project's.
set(dm_maintainer_vars "cmake_policy(PUSH)
cmake_policy(VERSION 3.22)
set(DM_SOURCE_DIR [==[${CMAKE_SOURCE_DIR}]==])
set(DM_GIVEN_MAINTAINER [==[${DM_PACKAGE_MAINTAINER}]==])
include([==[${CMAKE_CURRENT_LIST_DIR}/PackageMaintainer.cmake]==])
")
# cpack reads this when it makes the package: the Maintainer field.
file(WRITE ${CMAKE_BINARY_DIR}/debian/cpack-project.cmake "${dm_maintainer_vars}"
  "dm_package_maintainer(CPACK_DEBIAN_PACKAGE_MAINTAINER \"\${DM_SOURCE_DIR}\" \"\${DM_GIVEN_MAINTAINER}\")\n"
  "cmake_policy(POP)\n")
# The Debian changelog names the same maintainer, written when it is installed; dated by
# SOURCE_DATE_EPOCH when that is set. -n: no name or time stamp inside the gzip. Each
# destination gets a folder of its own to make it in: cpack and cmake --install may run at
# once from one build folder.
install(CODE "${dm_maintainer_vars}
dm_package_maintainer(DM_PACKAGE_MAINTAINER \"\${DM_SOURCE_DIR}\" \"\${DM_GIVEN_MAINTAINER}\")
set(PROJECT_VERSION [==[${PROJECT_VERSION}]==])
string(TIMESTAMP DM_PACKAGE_DATE \"%a, %d %b %Y %H:%M:%S +0000\" UTC)
set(dm_dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${DM_DOC_DIR}\")
string(MD5 dm_made \"\${dm_dest}\")
set(dm_made \"${CMAKE_BINARY_DIR}/debian/changelog-\${dm_made}\")
configure_file([==[${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in]==] \"\${dm_made}/changelog\" @ONLY)
execute_process(COMMAND [==[${DM_GZIP}]==] -9nc \"\${dm_made}/changelog\"
  OUTPUT_FILE \"\${dm_made}/changelog.gz\" RESULT_VARIABLE dm_gzip)
if(NOT dm_gzip EQUAL 0)
  message(FATAL_ERROR \"gzip of the changelog failed: \${dm_gzip}\")
endif()
file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${DM_DOC_DIR}\" TYPE FILE FILES \"\${dm_made}/changelog.gz\")
file(REMOVE_RECURSE \"\${dm_made}\")
cmake_policy(POP)
")
add_custom_target(dm_docs ALL DEPENDS ${DM_PAGES})

install(FILES ${DM_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${DM_DOC_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${DM_DOC_DIR})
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
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/debian/cpack-project.cmake)
# man reads the manual pages; a minimal Debian has no man.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS man-db)
# A door a BBS starts, not a game in /usr/games of its own.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
if(CMAKE_CROSSCOMPILING AND DM_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DM_DEB_ARCH})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
