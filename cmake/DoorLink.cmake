# How dmdoor is linked. DM_STATIC_DOOR_KIND names the static link wanted; static-pie falls
# back to plain static where the toolchain cannot link it (Debian's armhf C library has no
# rcrt1.o), found by linking a small program here rather than by architecture name.
set(DM_STATIC_DOOR_KIND static CACHE STRING "static or static-pie: how dmdoor is linked when DM_STATIC_DOOR is on")
set_property(CACHE DM_STATIC_DOOR_KIND PROPERTY STRINGS static static-pie)

# A plain static link without the start files' registration of the unwind tables (why: the
# comment at dmdoor in CMakeLists.txt).
set(DM_PLAIN_STATIC_LINK -static -no-pie -Wl,--eh-frame-hdr
  -Wl,--wrap=__register_frame_info -Wl,--wrap=__deregister_frame_info)

include(CheckCXXSourceCompiles)
function(dm_can_link result)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
  # An exception and a stream: the parts of the runtime the door itself pulls in.
  check_cxx_source_compiles([[
#include <cstdio>
#include <stdexcept>
#include <string>
int main(int argc, char**) {
  try {
    if (argc > 5) throw std::runtime_error("x");
  } catch (const std::exception& e) {
    std::puts(e.what());
  }
  return static_cast<int>(std::to_string(argc).size()) - 1;
}
]] ${result})
endfunction()

set(DM_DOOR_LINK "")
if(DM_STATIC_DOOR AND NOT DM_SANITIZE AND NOT DM_FUZZ)
  dm_can_link(DM_CAN_LINK_STATIC_PIE -static-pie)
  if(DM_STATIC_DOOR_KIND STREQUAL "static-pie")
    if(DM_CAN_LINK_STATIC_PIE)
      set(DM_DOOR_LINK -static-pie)
    else()
      message(STATUS "dmdoor: this toolchain cannot link -static-pie; linking it plain static")
    endif()
  elseif(NOT DM_STATIC_DOOR_KIND STREQUAL "static")
    message(FATAL_ERROR "DM_STATIC_DOOR_KIND is static or static-pie, not ${DM_STATIC_DOOR_KIND}")
  endif()
  if(NOT DM_DOOR_LINK)
    dm_can_link(DM_CAN_LINK_STATIC ${DM_PLAIN_STATIC_LINK})
    if(NOT DM_CAN_LINK_STATIC)
      message(FATAL_ERROR "this toolchain links dmdoor neither -static-pie nor -static "
        "(no static C and C++ libraries?); configure with -DDM_STATIC_DOOR=OFF")
    endif()
    set(DM_DOOR_LINK ${DM_PLAIN_STATIC_LINK})
  endif()
  # What the door never calls is left out of it (each function and object in a section of its
  # own, CMakeLists.txt): a smaller program maps and faults in fewer pages at every start.
  list(APPEND DM_DOOR_LINK -Wl,--gc-sections)
endif()
