// A host file that only fills a termios struct and calls through the table: the check lets it.
#include <termios.h>

#include "host/syscalls.h"

int MakeRaw(int fd) {
  termios t{};
  if (host::sys::Tcgetattr(fd, &t) != 0) return -1;
  cfmakeraw(&t);
  cfsetispeed(&t, B38400);
  return host::sys::Tcsetattr(fd, TCSANOW, &t);
}
