# Shared part of the cross toolchain files: Debian's cross compiler for DM_TRIPLE, the
# libraries of that architecture from the multiarch folders (dpkg --add-architecture), and
# qemu-user to run what the build runs (test discovery, the suite).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${DM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DM_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${DM_TRIPLE})

# Headers and libraries of the target only; programs (ninja, pkg-config) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${DM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config must not fall back on the host's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${DM_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

find_program(DM_QEMU NAMES qemu-${DM_QEMU_ARCH}-static qemu-${DM_QEMU_ARCH})
if(DM_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DM_QEMU})
endif()
