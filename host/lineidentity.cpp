#include "host/lineidentity.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "host/syscalls.h"

namespace host {

namespace {

// The same file, pipe or device node; a character device by its device number.
bool SameFile(int a, int b) {
  struct stat sa{}, sb{};
  if (sys::Fstat(a, &sa) != 0 || sys::Fstat(b, &sb) != 0) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// /dev/tty is whatever terminal controls us and does not show which one it is, so a
// descriptor opened by that name is matched as the controlling terminal.
bool IsControllingTerminal(int fd) { return sys::Isatty(fd) && tcgetsid(fd) == getsid(0); }

// The terminal device really behind a descriptor, /dev/tty resolved; 0 when the kernel will
// not say. Asked as well as the session, which some emulators do not report.
unsigned TerminalDevice(int fd) {
  unsigned dev = 0;
  return sys::Isatty(fd) && sys::Ioctl(fd, TIOCGDEV, &dev) == 0 ? dev : 0;
}

}  // namespace

bool SameLineOrTerminal(int a, int b) {
  if (a < 0 || b < 0) return false;
  if (SameFile(a, b)) return true;
  const unsigned dev = TerminalDevice(a);
  return (dev != 0 && dev == TerminalDevice(b)) || (IsControllingTerminal(a) && IsControllingTerminal(b));
}

int OpenControllingTerminal() {
  return sys::Open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

bool TerminalOutputIsRaw(int fd) {
  termios t{};
  return fd >= 0 && sys::Isatty(fd) && sys::Tcgetattr(fd, &t) == 0 && !((t.c_oflag & OPOST) && (t.c_oflag & ONLCR));
}

}  // namespace host
