// The door API. Output goes to the local screen through our own ANSI interpreter
// (door/ansiscreen.cpp) and, for a remote caller, byte for byte to the link, so both screens
// show the same thing.
#include "door/console.h"

#include "door/ansiscreen.h"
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

void LocalWrite(const std::string& text) {
  LocalPutBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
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
