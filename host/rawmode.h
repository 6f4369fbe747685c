#pragma once
#include <termios.h>

namespace host {

// Raw mode on a terminal: no echo, no line editing, no signal keys, 8-bit input, reads
// returning each byte. Restored by Leave() or the destructor.
class RawMode {
 public:
  RawMode() = default;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() { Leave(); }
  bool Enter(int fd);  // false when fd is not a terminal
  void Leave();
  bool Active() const { return active_; }

 private:
  int fd_ = -1;
  bool active_ = false;
  termios saved_{};
};

}  // namespace host
