#include "tests/support/modem_port.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace {
// What start-up would open as a serial port, and not as the terminal it runs on.
bool IsSerialDeviceOpen(const char* path, int flags) {
  const std::string_view p(path ? path : "");
  return (flags & O_ACCMODE) == O_RDWR && (flags & O_NOCTTY) && p != "/dev/tty" && p.rfind("/dev/pts/", 0) != 0;
}
}  // namespace

ModemPort::ModemPort()
    : open_("openat", [this](int dir, const char* path, int flags, mode_t mode) { return Open(dir, path, flags, mode); }),
      get_attr_("tcgetattr", [this](int fd, termios* t) { return GetAttr(fd, t); }),
      set_attr_("tcsetattr", [this](int fd, int when, const termios* t) { return SetAttr(fd, when, t); }),
      ioctl_("ioctl", [this](int fd, unsigned long request, void* arg) { return Ioctl(fd, request, arg); }),
      close_("close", [this](int fd) { return Close(fd); }) {}

ModemPort::~ModemPort() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

int ModemPort::Open(int dir, const char* path, int flags, mode_t mode) {
  if (!IsSerialDeviceOpen(path, flags)) return system_call::OpenAt(dir, path, flags, mode);
  opened_.push_back(path);
  open_flags_ = flags;
  if (slave_ >= 0 || closed_) {
    errno = EBUSY;  // one port, opened once
    return -1;
  }
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return -1;
  if (flags & O_NONBLOCK) fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
  // A serial port as the kernel leaves it: cooked, with hang-up on close.
  tcgetattr(slave_, &settings_);
  settings_.c_cflag |= HUPCL;
  return slave_;
}

int ModemPort::GetAttr(int fd, termios* t) {
  if (!Ours(fd)) return system_call::Tcgetattr(fd, t);
  *t = settings_;
  return 0;
}

int ModemPort::SetAttr(int fd, int when, const termios* t) {
  if (!Ours(fd)) return system_call::Tcsetattr(fd, when, t);
  settings_ = *t;
  settings_written_ = true;
  // The bytes still go over the pseudo-terminal, which must pass them as the port would.
  return system_call::Tcsetattr(fd, when, t);
}

int ModemPort::Ioctl(int fd, unsigned long request, void* arg) {
  if (!Ours(fd) || (request != TIOCMGET && request != TIOCMBIS && request != TIOCMBIC))
    return system_call::Ioctl(fd, request, arg);
  int* lines = static_cast<int*>(arg);
  switch (request) {
    case TIOCMGET:
      if (++looks_ == drop_at_look_) SetCarrier(false);
      *lines = lines_;
      break;
    case TIOCMBIS:
      lines_ |= *lines;
      break;
    default:
      lines_ &= ~*lines;
      break;
  }
  return 0;
}

int ModemPort::Close(int fd) {
  if (!Ours(fd)) return system_call::Close(fd);
  // What the kernel does on the last close of a port with HUPCL set: the modem hangs up.
  if (settings_.c_cflag & HUPCL) lines_ &= ~(TIOCM_DTR | TIOCM_RTS);
  closed_ = true;
  slave_ = -1;
  return system_call::Close(fd);
}
