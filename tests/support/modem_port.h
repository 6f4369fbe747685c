// A stand-in for a modem port behind the serial device's modem-line calls. The bytes go over
// a pseudo-terminal, but the line settings and the modem lines are the port's own, as a real
// serial port keeps them: HUPCL set until cleared, DTR dropped at close while HUPCL is set,
// and DCD that the test raises and drops.
#pragma once
#include <sys/ioctl.h>
#include <termios.h>

#include <string>
#include <vector>

#include "host/serialport.h"

class ModemPort {
 public:
  // Installs the stand-in; the system's calls come back when it is destroyed.
  ModemPort();
  ~ModemPort();
  ModemPort(const ModemPort&) = delete;
  ModemPort& operator=(const ModemPort&) = delete;

  // The modem's side of the line: what the door sends is read here, the caller types here.
  int Master() const { return master_; }
  // Every path the door tried to open, in order.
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
  static int Open(const char* path, int flags);
  static int GetAttr(int fd, termios* t);
  static int SetAttr(int fd, const termios* t);
  static int GetLines(int fd, int* lines);
  static int RaiseLines(int fd, int lines);
  static int LowerLines(int fd, int lines);
  static int Close(int fd);
  bool Ours(int fd) const { return fd >= 0 && fd == slave_; }

  host::ModemLineCalls saved_;
  int master_ = -1, slave_ = -1;
  std::vector<std::string> opened_;
  int open_flags_ = 0;
  termios settings_{};
  bool settings_written_ = false;
  int lines_ = TIOCM_CD;  // a caller is on the line; DTR and RTS wait for the door
  int looks_ = 0;
  int drop_at_look_ = -1;
  bool closed_ = false;
};
