#include "host/lineidentity.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
bool IsControllingTerminal(int fd) { return sys::Isatty(fd) && sys::Tcgetsid(fd) == sys::Getsid(0); }

}  // namespace

bool IsDevTty(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 0); }

dev_t TerminalDeviceOf(int fd) {
  struct stat st{};
  if (fd < 0 || !sys::Isatty(fd) || sys::Fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  // The kernel names the terminal itself, also behind /dev/tty or /dev/console.
  unsigned dev = 0;
  if (sys::Ioctl(fd, TIOCGDEV, &dev) == 0)  // its encoding, which is the C library's for every real terminal
    return makedev((dev >> 8) & 0xfff, (dev & 0xff) | ((dev >> 12) & 0xfff00));
  // Where it will not (user-mode emulators), the node's own number, which /dev/tty lacks.
  return IsDevTty(st) ? 0 : st.st_rdev;
}

bool SameLineOrTerminal(int a, int b) {
  if (a < 0 || b < 0) return false;
  if (SameFile(a, b)) return true;
  const dev_t dev = TerminalDeviceOf(a);
  return (dev != 0 && dev == TerminalDeviceOf(b)) || (IsControllingTerminal(a) && IsControllingTerminal(b));
}

int OpenControllingTerminal() {
  return sys::Open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace host
