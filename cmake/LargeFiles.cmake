# 64-bit file offsets and times on every architecture, 32-bit armhf included: the lock that
# says a door is running sits at byte 2^40 of duskmoor.dat, files and inode numbers may pass
# 32 bits, and the clock passes 2038. Configure stops when the C library cannot give both.
add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)

include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64)
check_cxx_source_compiles([[
#include <sys/types.h>
#include <ctime>
static_assert(sizeof(off_t) == 8, "off_t");
static_assert(sizeof(time_t) == 8, "time_t");
int main() { return 0; }
]] DM_HAVE_64BIT_OFF_T_AND_TIME_T)
unset(CMAKE_REQUIRED_DEFINITIONS)
if(NOT DM_HAVE_64BIT_OFF_T_AND_TIME_T)
  message(FATAL_ERROR "off_t and time_t are not both 64 bits with _FILE_OFFSET_BITS=64 and "
    "_TIME_BITS=64 (a C library older than glibc 2.34?)")
endif()
