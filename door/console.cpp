// The door API. Output goes to the local screen through our own ANSI interpreter and, for a
// remote caller, byte for byte to the link, so both screens show the same thing.
#include "door/console.h"

#include "door/caller.h"
#include "host/clock.h"
#include "host/wait.h"

DoorState Door;

namespace {

NullLink null_link;

class NullGuard : public WaitGuard {
 public:
  void BeginWait() override {}
  void IdleTick() override {}
};
NullGuard null_guard;

class NullSysopKey : public SysopKey {
 public:
  void HandleSysopKey(uint8_t) override {}
};
NullSysopKey null_keys;
host::NoKeyboard no_keyboard;
void NoStatusLine(bool) {}
void NoLocalScreen() {}

constexpr uint8_t kEsc = 27;
// A caller's byte read after an ESC that turned out not to belong to its sequence: the next
// key. -1 when there is none.
int pending_key = -1;
// PC colour order (blue = 1, red = 4) to the ANSI order and back; the table is its own inverse.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

host::TextScreen& Screen() { return Door.Screen; }

// Takes the leading decimal digits off the front of s; no digit gives 0.
int TakeNumber(std::string& s) {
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

void Tab() {
  do {
    ConsoleWrite(' ');
  } while ((Screen().WhereX() - 1) % 8 != 0 && Screen().WhereX() != 1);
}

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

void DoorConsoleReset() {
  Door.AnsiMode = true;
  Door.CurrentAttribute = 7;
  Door.PendingSequence.clear();
  Door.SavedCursorRow = Door.SavedCursorColumn = 1;
  Door.ForceRemote = false;
  Door.EndingByMs = -1;
  Door.EndingReason.clear();
  pending_key = -1;
  Door.Screen = host::TextScreen{};
  Door.Screen.SetWindow(1, 1, host::kScreenColumns, 23);
  Door.Link = &null_link;
  Door.Guard = &null_guard;
  Door.Keys = &null_keys;
  Door.Keyboard = &no_keyboard;
  Door.Hooks = {NoStatusLine, NoLocalScreen};
}

namespace {
// The door works before start-up has run (tests, and start-up's own messages).
struct ResetAtLoad {
  ResetAtLoad() { DoorConsoleReset(); }
} reset_at_load;
}  // namespace

bool RemoteMode() { return Door.ForceRemote || CallerInfo.ConnectSpeed != 0; }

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
    ConsoleWrite(kEsc);
    if (c != kEsc) {
      ConsoleWrite(c);
      seq.clear();
    }
    return;
  }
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

void LocalWrite(const std::string& text) {
  for (unsigned char c : text) LocalPutChar(c);
}

void RemoteWrite(const std::string& text) {
  Door.Link->SendBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string SgrSequence(uint8_t a) {
  char s[16] = {'\x1b', '[', '0'};
  size_t n = 3;
  if (a & 0x80) s[n++] = ';', s[n++] = '5';
  if (a & 0x08) s[n++] = ';', s[n++] = '1';
  s[n++] = ';', s[n++] = '3', s[n++] = static_cast<char>('0' + kAnsiColour[a & 7]);
  s[n++] = ';', s[n++] = '4', s[n++] = static_cast<char>('0' + kAnsiColour[(a >> 4) & 7]);
  s[n++] = 'm';
  return std::string(s, n);
}

void LocalSetColor(uint8_t attribute) {
  // Our own sequence, read by the console, sets the attribute and nothing else; in the middle
  // of another sequence it is read as bytes like any.
  if (Door.PendingSequence.empty()) {
    Door.CurrentAttribute = attribute;
    return;
  }
  LocalWrite(SgrSequence(attribute));
}

void DoorWrite(const std::string& text) {
  LocalWrite(text);
  if (RemoteMode()) RemoteWrite(text);
}

void DoorWriteLn(const std::string& text) {
  DoorWrite(text);
  uint8_t a = Door.CurrentAttribute;
  DoorSetColor(7, 0);
  LocalWrite("\r\n");
  if (RemoteMode()) RemoteWrite("\r\n");
  DoorSetColor(a & 15, a >> 4);
}

void DoorWriteInt(int16_t n) { DoorWrite(std::to_string(n)); }
void DoorWriteLong(int32_t n) { DoorWrite(std::to_string(n)); }

void DoorBell() {
  if (RemoteMode())
    RemoteWrite("\a");
  else
    LocalWrite("\a");
}

void DoorSetColor(int fg, int bg) {
  if (!Door.AnsiMode) return;
  auto attribute = static_cast<uint8_t>((fg & 15) + 16 * (bg & 15));
  LocalSetColor(attribute);
  if (RemoteMode()) RemoteWrite(SgrSequence(attribute));
}

int DoorForeground() { return Door.CurrentAttribute & 15; }
int DoorBackground() { return Door.CurrentAttribute >> 4; }

void DoorClearScreen() {
  // ANSI.SYS homed the cursor on ESC[2J; xterm-family terminals do not, so say it.
  DoorWrite(Door.AnsiMode ? "\x1b[2J\x1b[H" : "\f");
  Door.Hooks.DrawStatusLine(false);
}

void DoorGotoXY(int column, int row) {
  if (!Door.AnsiMode) return;
  DoorWrite("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void DoorFlush() {
  Door.Link->Flush();
  Door.Hooks.RefreshLocalScreen();
}

void DoorDelay(int ms) {
  DoorFlush();
  host::TheWaiter().SleepMs(ms);
}

uint8_t LocalReadKey() {
  uint8_t k = Door.Keyboard->ReadKey();
  if (k != 0) return k;
  uint8_t scan = Door.Keyboard->KeyWaiting() ? Door.Keyboard->ReadKey() : 0;
  Door.Keys->HandleSysopKey(scan);
  return 0;
}

namespace {

// The rest of an escape sequence comes in the same packet, or right after it.
constexpr int kSequenceWaitMs = 100;
// Parameters longer than this are no key's: what follows is read as keys again.
constexpr int kMostSequenceBytes = 16;

// The next byte from the caller when it is there or comes within the sequence's time; -1
// when none comes.
int NextSequenceByte(int64_t untilMs) {
  for (;;) {
    if (Door.Link->ByteReady()) return Door.Link->ReadByte();
    const int64_t left = untilMs - host::TheClock().MonotonicMs();
    if (left <= 0 || !Door.Link->CarrierPresent()) return -1;
    DoorFlush();
    host::TheWaiter().WaitReadable({Door.Link->Descriptor()}, static_cast<int>(left));
  }
}

bool Printable(int b) { return b >= 0x20 && b <= 0x7e; }

// After an ESC from the caller: takes the bytes of its sequence, so that none of them acts as
// a key of its own (the X of ESC O X is no exit key). ESC [ parameters and a final byte (ESC [ [
// and a letter on the Linux console); ESC O and one byte; ESC and one printable byte (Alt and
// a key). A lone ESC stays a lone ESC, and a byte that belongs to no sequence is the next key.
void TakeEscapeSequence() {
  const int64_t until = host::TheClock().MonotonicMs() + kSequenceWaitMs;
  // The next byte when it is printable; a control byte is kept as the next key.
  auto next = [&]() {
    const int b = NextSequenceByte(until);
    if (b >= 0 && !Printable(b)) pending_key = b;
    return Printable(b) ? b : -1;
  };
  int b = next();
  if (b == 'O') {
    next();
  } else if (b == '[') {
    for (int n = 0; n < kMostSequenceBytes; ++n) {
      b = next();
      if (b < 0 || (b >= 0x40 && !(n == 0 && b == '['))) return;  // the final byte, or none
      if (b == '[') {
        next();
        return;
      }
    }
  }
}

}  // namespace

uint8_t DoorReadKey() {
  if (pending_key >= 0) {
    const auto k = static_cast<uint8_t>(pending_key);
    pending_key = -1;
    if (k == kEsc) TakeEscapeSequence();
    return k;
  }
  for (;;) {
    Door.Guard->BeginWait();
    // After a poll that timed out, a side with a descriptor has nothing new: looking again
    // would only cost a system call per pass. Sides without one are always looked at.
    bool lookAtKeyboard = true, lookAtLink = true;
    for (;;) {
      if (lookAtKeyboard && Door.Keyboard->KeyWaiting()) break;
      if (lookAtLink && RemoteMode() && Door.Link->ByteReady()) break;
      Door.Guard->IdleTick();
      // The guard's look at the line may have taken the caller's bytes in.
      if (RemoteMode() && Door.Link->ByteBuffered()) break;
      // Block until the caller or the sysop types, or the guard's next look is due.
      DoorFlush();
      const int keyboardFd = Door.Keyboard->Descriptor();
      const int linkFd = RemoteMode() ? Door.Link->Descriptor() : -1;
      bool readable = host::TheWaiter().WaitReadable({keyboardFd, linkFd}, Door.IdlePollMs);
      lookAtKeyboard = readable || keyboardFd < 0;
      lookAtLink = readable || linkFd < 0;
    }
    // A local key wins over a waiting remote byte.
    if (Door.Keyboard->KeyWaiting()) {
      uint8_t k = LocalReadKey();
      if (k != 0) return k;
      continue;  // a sysop key was handled: the wait starts afresh
    }
    const auto k = static_cast<uint8_t>(Door.Link->ReadByte());
    if (k == kEsc) TakeEscapeSequence();
    return k;
  }
}

std::string DoorReadLine() {
  std::string line;
  for (;;) {
    uint8_t k = DoorReadKey();
    if (k == kEsc) {
      // An arrow or a function key: kept as the one control byte it is, so that the text
      // reads as no name and no number, and not echoed (its sequence would move the cursor).
      if (line.size() < 255) line += static_cast<char>(k);
      continue;
    }
    // Most terminals of today send DEL for the backspace key; it edits the line as BS does,
    // or "12", backspace, "5" would show as 125 and read as no number at all.
    if (k == 8 || k == 127) {
      if (!line.empty()) {
        const bool shown = line.back() != static_cast<char>(kEsc);
        line.pop_back();
        if (shown) DoorWrite("\b");
      }
    } else if (k == 13) {
      DoorWriteLn("");
      return line;
    } else {
      if (line.size() < 255) line += static_cast<char>(k);
      DoorWrite(std::string(1, static_cast<char>(k)));
    }
  }
}
