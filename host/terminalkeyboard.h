// The local keyboard read from a terminal descriptor.
#pragma once
#include <cstdint>

#include "host/keyboard.h"
#include "host/keydecoder.h"

namespace host {

// The keyboard of a terminal descriptor in raw mode. Never blocks longer than the short
// pause that tells a lone ESC from the start of a sequence.
class TerminalKeyboard : public LocalKeyboard {
 public:
  explicit TerminalKeyboard(int fd) : fd_(fd) {}
  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  int Descriptor() override { return fd_; }
  // Drops what was typed but not read yet (after the terminal was lent to a child).
  void Discard();
  // Milliseconds to wait for the rest of a sequence after ESC.
  static constexpr int kEscapePauseMs = 40;

 private:
  void Pump();
  int fd_;
  KeyDecoder decoder_;
};

}  // namespace host
