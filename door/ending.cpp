#include "door/ending.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "door/callerline.h"
#include "door/console.h"
#include "door/exit.h"
#include "door/local.h"
#include "door/stopreport.h"
#include "door/sysoplog.h"
#include "host/clock.h"
#include "host/signals.h"
#include "host/wait.h"

namespace {

// What the expiry message and the exit's last bytes get to go out before they are dropped.
constexpr int64_t kEndingGraceMs = 5000;

int hold_ms = 0;
NullLink null_link;

// Called by DoorExit before the line is handed back. A caller who has hung up gets nothing.
void HoldLastScreen() {
  FdLink* caller_link = CallerLink();
  const int ms = hold_ms;
  hold_ms = 0;
  if (ms <= 0 || !OnCallersLine() || host::HangupSignalled() || host::TerminateSignalled()) return;
  if (!Door.Link->CarrierPresent() || (caller_link && !caller_link->CarrierPresent())) return;
  DoorFlush();
  if (caller_link) caller_link->Flush();
  host::TheWaiter().SleepMs(ms);
}

}  // namespace

void BeginEnding() {
  if (Door.EndingByMs < 0) Door.EndingByMs = host::TheClock().MonotonicMs() + kEndingGraceMs;
}

void NoteEnding(const std::string& reason) {
  if (Door.EndingReason.empty()) Door.EndingReason = reason;
}

std::string EndingReason() {
  if (host::HangupSignalled()) return "hung up";
  if (host::TerminateSignalled()) return "terminated";
  return Door.EndingReason;
}

void ExpiryMessageAndEnd(std::string_view text, int pauseMs) {
  BeginEnding();
  if (text == kCarrierLost) NoteEnding("carrier lost");
  if (text == kIdleExpired) NoteEnding("keyboard idle");
  if (text == kTimeExpired) NoteEnding("time used up");
  DoorGotoXY(1, 23);
  DoorSetColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn(std::string(text));
  DoorDelay(pauseMs);  // flushes the caller's output and the local screen even with no pause
  EndProgram();
}

void KeepLastScreen(int ms) { hold_ms = std::max(hold_ms, ms); }

void CloseCallerLink() {
  std::unique_ptr<FdLink> caller_link = ReleaseCallerLink();
  if (Door.Link == caller_link.get() || !caller_link) Door.Link = &null_link;
  if (caller_link) {
    caller_link->Close();
    caller_link.reset();
  }
}

// The door's exit step, last in the chain: colour reset, the link handed back with DTR
// raised, status rows cleared, the local terminal given back.
void DoorExit() {
  BeginEnding();
  // Every ending's last screen is kept as the farewell is: some BBSes stop relaying the
  // door's output the moment it exits.
  KeepLastScreen(kFarewellHoldMs);
  DoorSetColor(7, 0);
  HoldLastScreen();
  CloseCallerLink();
  Door.CurrentAttribute = 7;
  Door.Screen.SetWindow(1, 24, host::kScreenColumns, host::kScreenRows);
  Door.Screen.ClearWindow(7);  // the status line goes; the cursor is left at row 24, column 1
  RefreshLocalScreen();
  LocalConsoleStop();
  DoorLogClose();  // the game's clean-up, before this step, wrote the run's last line
  ShowPendingStartMessage();
}

void ResetEnding() { hold_ms = 0; }
