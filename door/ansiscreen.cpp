/*
 * Draws output bytes on Door.Screen, carrying out the cursor, erase and colour sequences among
 * them. What must last between calls is kept in Door, so a sequence may be split across calls: the
 * length of PendingSequence tells the stage, 0 for none, 1 after ESC, 2 after the bracket, more
 * once parameters have begun. The final byte hands the collected text to FinishSequence, whose
 * helpers eat parameters off its front.
 */
#include "door/ansiscreen.h"

#include <cstdint>
#include <string>

#include "door/console.h"

namespace {

constexpr uint8_t kEsc = 27;

host::TextScreen& Screen() { return Door.Screen; }

// Takes the leading decimal digits off the front of s; no digit gives 0.
int TakeNumber(std::string& s) {
  // Sixteen bits wrap on a long run of digits: 65537 gives 1.
  uint16_t n = 0;
  size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    n = static_cast<uint16_t>(n * 10 + (s[i] - '0'));
    ++i;
  }
  s.erase(0, i);
  return n;
}

bool TakeSemicolon(std::string& s) {
  if (!s.empty() && s[0] == ';') {
    s.erase(0, 1);
    return true;
  }
  return false;
}

void MoveBy(int dc, int dr) {
  // Moves that would leave the door window are ignored by the console.
  Screen().GotoXY(Screen().WhereX() + dc, Screen().WhereY() + dr);
}

void ConsoleWrite(uint8_t c) { Screen().PutChar(c, Door.CurrentAttribute); }

void Backspace() {
  if (Screen().WhereX() == 1) return;
  ConsoleWrite(8);
  ConsoleWrite(' ');
  ConsoleWrite(8);
}

// Writes at least one space, so a tab from column 1 ends at column 9 and one from column 9 at 17.
void Tab() {
  do {
    ConsoleWrite(' ');
  } while ((Screen().WhereX() - 1) % 8 != 0 && Screen().WhereX() != 1);
}

// Parameters act from left to right on the current attribute: 0;1;31 gives 7, then 0x0F, then
// 0x0C. An empty parameter counts as 0 and resets; unknown numbers change nothing.
void ApplySgr(std::string& p) {
  for (;;) {
    int n = TakeNumber(p);
    uint8_t& a = Door.CurrentAttribute;
    if (n == 0) {
      a = 7;
    } else if (n == 1) {
      a |= 0x08;
    } else if (n == 5) {
      a |= 0x80;
    } else if (n >= 30 && n <= 37) {
      a = static_cast<uint8_t>((a & ~0x07) | kAnsiColour[n - 30]);
    } else if (n >= 40 && n <= 47) {
      a = static_cast<uint8_t>((a & ~0x70) | (kAnsiColour[n - 40] << 4));
    }
    if (!TakeSemicolon(p)) return;
  }
}

void FinishSequence(uint8_t c) {
  // The final byte stays on the text, so 5;H leaves "H" after the semicolon: no column, and the
  // cursor stays put. 12;40H goes to column 40, row 12.
  std::string p = Door.PendingSequence.substr(2);
  p += static_cast<char>(c);
  Door.PendingSequence.clear();
  switch (c) {
    case 'H':
    case 'F': {
      int r = TakeNumber(p);
      if (TakeSemicolon(p)) {
        if (!p.empty() && p[0] >= '0' && p[0] <= '9') Screen().GotoXY(TakeNumber(p), r);
      } else {
        Screen().GotoXY(1, r);
      }
      break;
    }
    case 'A': MoveBy(0, -TakeNumber(p)); break;
    case 'B': MoveBy(0, TakeNumber(p)); break;
    case 'C': MoveBy(TakeNumber(p), 0); break;
    case 'D': MoveBy(-TakeNumber(p), 0); break;
    case 'J':
      if (TakeNumber(p) == 2) Screen().ClearWindow(Door.CurrentAttribute);
      break;
    case 'm': ApplySgr(p); break;
    default: break;
  }
}

}  // namespace

void LocalPutChar(uint8_t c) {
  std::string& seq = Door.PendingSequence;
  size_t len = seq.size();
  if (len == 0) {
    switch (c) {
      case kEsc: seq.assign(1, static_cast<char>(kEsc)); return;
      case 0: return;
      case 8:
      case 127: Backspace(); return;
      case 9: Tab(); return;
      case 12: Screen().ClearWindow(Door.CurrentAttribute); return;
      default: ConsoleWrite(c); return;
    }
  }
  if (len == 1) {
    if (c == '[') {
      seq += '[';
      return;
    }
    // The held ESC is drawn as a character. After a second ESC the state stays at 1, so that one
    // can still open a sequence.
    ConsoleWrite(kEsc);
    if (c != kEsc) {
      ConsoleWrite(c);
      seq.clear();
    }
    return;
  }
  // Without parameters a move is one step and H goes home; any other byte but a digit ends the
  // sequence undrawn.
  if (len == 2) {
    host::TextScreen& s = Screen();
    switch (c) {
      case 's':
        Door.SavedCursorRow = s.WhereY();
        Door.SavedCursorColumn = s.WhereX();
        break;
      case 'u': s.GotoXY(Door.SavedCursorColumn, Door.SavedCursorRow); break;
      case 'K': s.ClearToEndOfRow(Door.CurrentAttribute); break;
      case 'H':
      case 'F': s.GotoXY(1, 1); break;
      case 'A': MoveBy(0, -1); break;
      case 'B': MoveBy(0, 1); break;
      case 'C': MoveBy(1, 0); break;
      case 'D': MoveBy(-1, 0); break;
      default:
        if (c >= '0' && c <= '9') {
          seq += static_cast<char>(c);
          return;
        }
        break;
    }
    seq.clear();
    return;
  }
  if ((c >= '0' && c <= '9') || c == ';') {
    // The sequence text is bounded like every text of the door.
    if (seq.size() < 255) seq += static_cast<char>(c);
    return;
  }
  FinishSequence(c);
}

namespace {
// A byte that is drawn as its glyph outside a sequence: no control the interpreter or the
// screen acts on.
bool PlainGlyph(uint8_t c) { return c >= 0x20 && c != 127; }
}  // namespace

void LocalPutBytes(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n;) {
    // Digits and letters inside a sequence look like plain glyphs, so runs are drawn only when
    // none is pending. The attribute cannot change within a run.
    if (!Door.PendingSequence.empty() || !PlainGlyph(bytes[i])) {
      LocalPutChar(bytes[i++]);
      continue;
    }
    size_t end = i + 1;
    while (end < n && PlainGlyph(bytes[end])) ++end;
    Screen().PutGlyphs(bytes + i, end - i, Door.CurrentAttribute);
    i = end;
  }
}
