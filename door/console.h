// The door API: every screen goes through here to the caller's link and to the local text
// screen at once (the local copy is made by interpreting the very ANSI bytes sent), and every
// key comes from either side through DoorReadKey.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/keyboard.h"
#include "host/textscreen.h"

// The caller's line (serial device, telnet socket or standard input/output).
class SerialLink {
 public:
  virtual ~SerialLink() = default;
  virtual void SendByte(uint8_t b) = 0;   // buffered; may drop the byte silently
  // The same as SendByte for each in turn.
  virtual void SendBytes(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) SendByte(data[i]);
  }
  virtual bool ByteReady() = 0;
  virtual int16_t ReadByte() = 0;         // 0..255, or -1 when nothing is waiting
  virtual bool CarrierPresent() = 0;
  // A received byte already taken in, found without reading the line again.
  virtual bool ByteBuffered() { return ByteReady(); }
  virtual void Flush() {}                 // push buffered output out before a wait or delay
  virtual int Descriptor() { return -1; } // for poll(); -1 when there is nothing to wait on
};

// Time and carrier checks while waiting for a key.
class WaitGuard {
 public:
  virtual ~WaitGuard() = default;
  virtual void BeginWait() = 0;  // may end the program
  virtual void IdleTick() = 0;   // may end the program
  // Run on every pass of a wait for output to go out (a line that takes nothing, or the
  // caller's XOFF: held). stalledMs: how long output has made no progress. false gives the
  // wait up (the output is dropped); may end the program.
  virtual bool OutputWait(int64_t stalledMs, bool held) {
    (void)stalledMs;
    (void)held;
    return true;
  }
};

// Handler for local extended keys (the sysop's function keys).
class SysopKey {
 public:
  virtual ~SysopKey() = default;
  virtual void HandleSysopKey(uint8_t scanCode) = 0;
};

// Defaults: nothing ready, carrier always present, sends discarded; a guard and a key
// handler that do nothing. With these the door runs with the local console alone.
class NullLink : public SerialLink {
 public:
  void SendByte(uint8_t) override {}
  bool ByteReady() override { return false; }
  int16_t ReadByte() override { return -1; }
  bool CarrierPresent() override { return true; }
};

// The console's two calls up into the door layer: the sysop's status line after a clear
// screen, and the sysop's terminal after a flush. Start-up installs the real ones; until
// then they do nothing, so the console runs alone (start-up's own messages, tests).
struct ConsoleHooks {
  void (*DrawStatusLine)(bool clearFirst);
  void (*RefreshLocalScreen)();
};

// Door-wide state, one instance.
struct DoorState {
  bool AnsiMode = true;
  uint8_t CurrentAttribute = 7;
  std::string PendingSequence;
  int SavedCursorRow = 1, SavedCursorColumn = 1;
  // Set at start-up for links that always carry every screen (socket, stdio), whatever
  // speed the drop file gave.
  bool ForceRemote = false;
  // Milliseconds one idle pass of DoorReadKey blocks in poll() before the guard looks again:
  // the guard counts whole seconds, and an idle door should cost next to nothing.
  int IdlePollMs = 1000;
  // Monotonic time after which output still waiting is dropped: set once the run is ending,
  // so a caller who reads nothing cannot hold the exit; -1 while the run goes on.
  int64_t EndingByMs = -1;
  // Why the run is ending, in a few words for the log ("time used up"); empty until then.
  std::string EndingReason;

  host::TextScreen Screen;       // the local screen; rows 24-25 are the status line
  SerialLink* Link = nullptr;    // never null after DoorConsoleReset
  WaitGuard* Guard = nullptr;
  SysopKey* Keys = nullptr;
  host::LocalKeyboard* Keyboard = nullptr;
  ConsoleHooks Hooks{};          // never null after DoorConsoleReset
};
extern DoorState Door;

// Puts the console in its start-up state: local colour 7, door window rows 1-23, the null
// link, guard, key handler, keyboard and hooks. Start-up then installs the real ones.
void DoorConsoleReset();

bool RemoteMode();

void DoorWrite(const std::string& text);
void DoorWriteLn(const std::string& text = "");
void DoorWriteInt(int16_t n);
void DoorWriteLong(int32_t n);
void DoorBell();
void DoorSetColor(int fg, int bg);
int DoorForeground();
int DoorBackground();
void DoorClearScreen();
void DoorGotoXY(int column, int row);
// One key from either side. A caller's escape sequence (an arrow, a function key, Alt and a
// letter) is one key, given as ESC (27), its other bytes taken with it.
uint8_t DoorReadKey();
// A line typed up to Enter; an escape sequence adds one ESC to it and is not echoed.
std::string DoorReadLine();
// Pause: flushes the caller's output and the local screen first.
void DoorDelay(int ms);
// Pushes buffered caller output out now.
void DoorFlush();

void LocalWrite(const std::string& text);
// One byte onto the local screen, through the ANSI interpreter (door/ansiscreen.cpp).
void LocalPutChar(uint8_t c);
// LocalPutChar of each byte, runs of plain text drawn a row at a time.
void LocalPutBytes(const uint8_t* bytes, size_t n);
void LocalSetColor(uint8_t attribute);
void RemoteWrite(const std::string& text);
std::string SgrSequence(uint8_t attribute);
uint8_t LocalReadKey();
