// A stand-in for a modem port, put in place of the system's calls by name. The bytes go over
// a pseudo-terminal, but the line settings and the modem lines are the port's own, as a real
// serial port keeps them: HUPCL set until cleared, DTR dropped at close while HUPCL is set,
// and DCD that the test raises and drops. A pseudo-terminal alone has no DCD to drop and
// starts with HUPCL clear, so on one neither a lost carrier nor DTR kept up at close could
// be shown.
//
// The port answers every open of a serial device by name (one for reading and writing that
// is not to become the controlling terminal, other than /dev/tty and the pseudo-terminals
// of /dev/pts),
// and acts on its own descriptor only; every other call goes to the system.
#pragma once
#include <sys/ioctl.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tests/support/system_calls.h"

class ModemPort {
 public:
  // Installs the stand-in; the system's calls come back when it is destroyed.
  ModemPort();
  ~ModemPort();
  ModemPort(const ModemPort&) = delete;
  ModemPort& operator=(const ModemPort&) = delete;

  // The modem's side of the line: what the door sends is read here, the caller types here.
  int Master() const { return master_; }
  // Every serial device the door tried to open, in order.
  const std::vector<std::string>& Opened() const { return opened_; }
  int OpenFlags() const { return open_flags_; }
  // The settings last written to the port, and whether any were written.
  const termios& Settings() const { return settings_; }
  bool SettingsWritten() const { return settings_written_; }
  // TIOCM_* bits as the port holds them now.
  int Lines() const { return lines_; }
  void SetCarrier(bool on) { lines_ = on ? (lines_ | TIOCM_CD) : (lines_ & ~TIOCM_CD); }
  // Carrier drops by itself at the n-th look at the modem lines from now (1 = the next one).
  void DropCarrierAtLook(int n) { drop_at_look_ = looks_ + n; }
  int Looks() const { return looks_; }
  bool Closed() const { return closed_; }

 private:
  int Open(int dir, const char* path, int flags, mode_t mode);
  int GetAttr(int fd, termios* t);
  int SetAttr(int fd, int when, const termios* t);
  int Ioctl(int fd, unsigned long request, void* arg);
  int Close(int fd);
  bool Ours(int fd) const { return fd >= 0 && fd == slave_; }

  int master_ = -1, slave_ = -1;
  std::vector<std::string> opened_;
  int open_flags_ = 0;
  termios settings_{};
  bool settings_written_ = false;
  int lines_ = TIOCM_CD;  // a caller is on the line; DTR and RTS wait for the door
  int looks_ = 0;
  int drop_at_look_ = -1;
  bool closed_ = false;
  // Last, so that they go first.
  system_call::Replaced<host::sys::OpenCall> open_;
  system_call::Replaced<host::sys::TcgetattrCall> get_attr_;
  system_call::Replaced<host::sys::TcsetattrCall> set_attr_;
  system_call::Replaced<host::sys::IoctlCall> ioctl_;
  system_call::Replaced<host::sys::CloseCall> close_;
};
