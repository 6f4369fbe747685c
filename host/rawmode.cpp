/*
 * Puts a terminal into raw mode and later restores the settings saved beforehand.
 */
#include "host/rawmode.h"

#include <unistd.h>

#include "host/syscalls.h"

namespace host {

bool RawMode::Enter(int fd) {
  // Restoring first keeps a repeated Enter from saving raw settings as the originals.
  Leave();
  if (fd < 0 || !sys::Isatty(fd) || sys::Tcgetattr(fd, &saved_) != 0) return false;
  termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (sys::Tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  fd_ = fd;
  active_ = true;
  return true;
}

void RawMode::Leave() {
  if (!active_) return;
  sys::Tcsetattr(fd_, TCSANOW, &saved_);
  active_ = false;
}

}  // namespace host
