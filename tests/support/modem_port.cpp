#include "tests/support/modem_port.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>

namespace {
ModemPort* current = nullptr;
}

ModemPort::ModemPort() : saved_(host::ModemLines()) {
  current = this;
  host::ModemLines() = host::ModemLineCalls{Open, GetAttr, SetAttr, GetLines, RaiseLines, LowerLines, Close};
}

ModemPort::~ModemPort() {
  host::ModemLines() = saved_;
  current = nullptr;
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

int ModemPort::Open(const char* path, int flags) {
  ModemPort& m = *current;
  m.opened_.push_back(path);
  m.open_flags_ = flags;
  if (m.slave_ >= 0 || m.closed_) {
    errno = EBUSY;  // one port, opened once
    return -1;
  }
  if (openpty(&m.master_, &m.slave_, nullptr, nullptr, nullptr) != 0) return -1;
  if (flags & O_NONBLOCK) fcntl(m.slave_, F_SETFL, fcntl(m.slave_, F_GETFL) | O_NONBLOCK);
  // A serial port as the kernel leaves it: cooked, with hang-up on close.
  tcgetattr(m.slave_, &m.settings_);
  m.settings_.c_cflag |= HUPCL;
  return m.slave_;
}

int ModemPort::GetAttr(int fd, termios* t) {
  if (!current->Ours(fd)) return current->saved_.GetAttr(fd, t);
  *t = current->settings_;
  return 0;
}

int ModemPort::SetAttr(int fd, const termios* t) {
  if (!current->Ours(fd)) return current->saved_.SetAttr(fd, t);
  current->settings_ = *t;
  current->settings_written_ = true;
  // The bytes still go over the pseudo-terminal, which must pass them as the port would.
  return tcsetattr(fd, TCSANOW, t);
}

int ModemPort::GetLines(int fd, int* lines) {
  ModemPort& m = *current;
  if (!m.Ours(fd)) return m.saved_.GetLines(fd, lines);
  if (++m.looks_ == m.drop_at_look_) m.SetCarrier(false);
  *lines = m.lines_;
  return 0;
}

int ModemPort::RaiseLines(int fd, int lines) {
  if (!current->Ours(fd)) return current->saved_.RaiseLines(fd, lines);
  current->lines_ |= lines;
  return 0;
}

int ModemPort::LowerLines(int fd, int lines) {
  if (!current->Ours(fd)) return current->saved_.LowerLines(fd, lines);
  current->lines_ &= ~lines;
  return 0;
}

int ModemPort::Close(int fd) {
  ModemPort& m = *current;
  if (!m.Ours(fd)) return m.saved_.Close(fd);
  // What the kernel does on the last close of a port with HUPCL set: the modem hangs up.
  if (m.settings_.c_cflag & HUPCL) m.lines_ &= ~(TIOCM_DTR | TIOCM_RTS);
  m.closed_ = true;
  m.slave_ = -1;
  return close(fd);
}
