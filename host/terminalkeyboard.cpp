#include "host/terminalkeyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/syscalls.h"

namespace host {

namespace {
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return sys::Poll(&p, 1, ms) > 0;  // a signal counts as nothing ready
}
}  // namespace

void TerminalKeyboard::Pump() {
  if (fd_ < 0) return;
  uint8_t buf[256];
  // At most a few rounds: each one is either data or the short escape pause.
  for (int round = 0; round < 8; ++round) {
    bool open = decoder_.SequenceOpen();
    if (!Readable(fd_, open ? kEscapePauseMs : 0)) {
      if (open) decoder_.Timeout();
      return;
    }
    ssize_t n = sys::Read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // The terminal is gone (hung up, closed): no more keys, and nothing left to poll on.
      decoder_.Timeout();
      fd_ = -1;
      return;
    }
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i]);
    if (!decoder_.SequenceOpen()) return;
  }
}

bool TerminalKeyboard::KeyWaiting() {
  if (!decoder_.KeyWaiting()) Pump();
  return decoder_.KeyWaiting();
}

uint8_t TerminalKeyboard::ReadKey() {
  if (!decoder_.KeyWaiting()) Pump();
  return decoder_.TakeKey();
}

void TerminalKeyboard::Discard() {
  if (fd_ >= 0) sys::Tcflush(fd_, TCIFLUSH);
  decoder_ = KeyDecoder{};
}

}  // namespace host
