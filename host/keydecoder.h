// Terminal key sequences in the BIOS form: ordinary keys as bytes, extended keys as 0 then
// the PC scan code.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

namespace host {

// Turns bytes from the terminal into keys as the BIOS gave them. Understood: F1-F12
// (ESC O P.., ESC [ n ~, ESC [ [ A..), Home, End, arrows, Insert, Delete, Page Up/Down,
// Shift/Ctrl/Alt with F1-F10 (ESC [ n ; m ~), ESC + letter or digit as Alt, DEL as
// Backspace, UTF-8 text mapped to code page 437. Sequences it does not know are dropped, and
// so is a NUL byte: the only 0 it gives is the first half of an extended key.
class KeyDecoder {
 public:
  void Feed(uint8_t b);
  // The terminal sent nothing more after an open sequence: a lone ESC is the Escape key,
  // anything longer is dropped.
  void Timeout();
  bool SequenceOpen() const { return !pending_.empty(); }
  bool KeyWaiting() const { return !keys_.empty(); }
  uint8_t TakeKey();  // 0 when none

 private:
  void Finish(const std::string& seq);
  void Extended(uint8_t scan);
  std::string pending_;      // escape sequence or UTF-8 bytes collected so far
  std::deque<uint8_t> keys_;
};

}  // namespace host
