#include "host/keydecoder.h"

#include <cstddef>

#include "host/cp437.h"

namespace host {

namespace {

// PC scan codes.
constexpr uint8_t kF1 = 0x3B, kF11 = 0x85, kF12 = 0x86;
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPageUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                  kEnd = 0x4F, kDown = 0x50, kPageDown = 0x51, kInsert = 0x52, kDelete = 0x53;
// Shift, Ctrl and Alt with F1..F10 start here; F11/F12 have their own pairs.
constexpr uint8_t kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68;

// Alt + letter gives the letter key's scan code.
uint8_t AltScan(uint8_t c) {
  static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint8_t first[] = {0x10, 0x1E, 0x2C};
  if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c) return static_cast<uint8_t>(first[r] + i);
  if (c >= '1' && c <= '9') return static_cast<uint8_t>(0x78 + (c - '1'));
  if (c == '0') return 0x81;
  return 0;
}

// F1..F12 (index 0..11) with an xterm modifier parameter (1 none, 2 Shift, 3 Alt, 5 Ctrl).
uint8_t FunctionScan(int index, int modifier) {
  if (index < 10) {
    switch (modifier) {
      case 2: return static_cast<uint8_t>(kShiftF1 + index);
      case 3: return static_cast<uint8_t>(kAltF1 + index);
      case 5: return static_cast<uint8_t>(kCtrlF1 + index);
      default: return static_cast<uint8_t>(kF1 + index);
    }
  }
  int base = index == 10 ? kF11 : kF12;
  switch (modifier) {
    case 2: return static_cast<uint8_t>(base + 2);  // Shift: 87h, 88h
    case 5: return static_cast<uint8_t>(base + 4);  // Ctrl: 89h, 8Ah
    case 3: return static_cast<uint8_t>(base + 6);  // Alt: 8Bh, 8Ch
    default: return static_cast<uint8_t>(base);
  }
}

uint8_t CursorKeyScan(char final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    default: return 0;
  }
}

// Reads the numbers of a CSI parameter text "n;m"; missing numbers are 0.
void Params(const std::string& p, int& n, int& m) {
  n = m = 0;
  size_t i = 0;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') n = n * 10 + (p[i++] - '0');
  if (i < p.size() && p[i] == ';') {
    ++i;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') m = m * 10 + (p[i++] - '0');
  }
}

size_t Utf8Length(uint8_t lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

void KeyDecoder::Extended(uint8_t scan) {
  keys_.push_back(0);
  keys_.push_back(scan);
}

uint8_t KeyDecoder::TakeKey() {
  if (keys_.empty()) return 0;
  uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::Timeout() {
  if (pending_ == "\x1b") keys_.push_back(27);
  pending_.clear();
}

void KeyDecoder::Finish(const std::string& seq) {
  // seq is ESC, the introducer ('[' or 'O'), parameters, final byte.
  char final = seq.back();
  if (seq[1] == 'O') {
    if (final >= 'P' && final <= 'S') Extended(FunctionScan(final - 'P', 1));
    else if (uint8_t s = CursorKeyScan(final)) Extended(s);
    return;
  }
  if (seq.size() == 4 && seq[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
    if (final >= 'A' && final <= 'E') Extended(FunctionScan(final - 'A', 1));
    return;
  }
  int n, m;
  Params(seq.substr(2, seq.size() - 3), n, m);
  if (final == '~') {
    static const struct { int code; uint8_t scan; } editing[] = {
        {1, kHome}, {2, kInsert}, {3, kDelete}, {4, kEnd}, {5, kPageUp}, {6, kPageDown}, {7, kHome}, {8, kEnd},
    };
    for (const auto& e : editing)
      if (e.code == n) return Extended(e.scan);
    static const int fkeys[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int i = 0; i < 12; ++i)
      if (fkeys[i] == n) return Extended(FunctionScan(i, m));
    return;
  }
  if (final >= 'P' && final <= 'S') return Extended(FunctionScan(final - 'P', m));  // ESC [ 1 ; m P
  if (uint8_t s = CursorKeyScan(final)) Extended(s);
}

void KeyDecoder::Feed(uint8_t b) {
  // A NUL from the terminal (Ctrl-Space, Ctrl-@) is no key at all: a 0 that the door reads
  // must only ever come from an extended key decoded here, or NUL then "C" would act as F9.
  if (b == 0) return;
  if (pending_.empty()) {
    if (b == 27) {
      pending_.assign(1, '\x1b');
    } else if (b == 127) {
      keys_.push_back(8);  // the terminal's Backspace; the PC key gave BS
    } else if (b >= 0x80) {
      if (Utf8Length(b)) pending_.assign(1, static_cast<char>(b));
      // a stray continuation byte is dropped
    } else {
      keys_.push_back(b);
    }
    return;
  }
  auto lead = static_cast<uint8_t>(pending_[0]);
  if (lead != 27) {  // collecting a UTF-8 character
    if ((b & 0xC0) != 0x80) {
      pending_.clear();
      Feed(b);
      return;
    }
    pending_ += static_cast<char>(b);
    size_t need = Utf8Length(lead);
    if (pending_.size() < need) return;
    uint32_t cp = lead & (0x7F >> need);
    for (size_t i = 1; i < need; ++i) cp = (cp << 6) | (static_cast<uint8_t>(pending_[i]) & 0x3F);
    pending_.clear();
    int pc = UnicodeToCp437(cp);
    if (pc > 0) keys_.push_back(static_cast<uint8_t>(pc));
    return;
  }
  if (pending_.size() == 1) {
    if (b == '[' || b == 'O') {
      pending_ += static_cast<char>(b);
    } else if (b == 27) {
      keys_.push_back(27);  // the first ESC stood alone
    } else if (uint8_t s = AltScan(b)) {
      Extended(s);
      pending_.clear();
    } else {
      keys_.push_back(27);
      pending_.clear();
      Feed(b);
    }
    return;
  }
  if (pending_[1] == 'O') {
    pending_ += static_cast<char>(b);
    Finish(pending_);
    pending_.clear();
    return;
  }
  if (pending_.size() == 2 && b == '[') {
    pending_ += '[';
    return;
  }
  if (pending_.size() == 3 && pending_[2] == '[') {
    pending_ += static_cast<char>(b);
    Finish(pending_);
    pending_.clear();
    return;
  }
  if (b >= 0x20 && b <= 0x3F) {  // parameter and intermediate bytes
    if (pending_.size() < 32) pending_ += static_cast<char>(b);
    return;
  }
  if (b >= 0x40 && b <= 0x7E) {
    pending_ += static_cast<char>(b);
    Finish(pending_);
    pending_.clear();
    return;
  }
  // A control byte inside a sequence: the sequence is broken and dropped.
  pending_.clear();
  if (b == 27) pending_.assign(1, '\x1b');
}

}  // namespace host
