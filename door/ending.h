// The end of a call: why it ends, the few seconds its last output gets, the caller's last
// screen kept readable, the line handed back and the door's exit step. Every way out throws
// ProgramEnd (door/exit.h); main then runs the exit chain, whose last step is DoorExit.
//
// A hang-up from the signal to the exit:
//   1. SIGHUP sets a flag and cuts the wait's poll() short (host/signals, host/wait); the
//      line counts as lost from then on (FdLink::CarrierPresent, door/link_fd.cpp).
//   2. The guard's next look (CheckSignals in door/guard.cpp, on every pass of a key wait
//      and of an output wait) calls ExpiryMessageAndEnd(kCarrierLost) below: the reason is
//      noted, the last output gets its few seconds (BeginEnding), ProgramEnd is thrown.
//      Waits that are not key waits (a record lock) end through EndRunForBusyWait, start-up
//      through StartMessageAndEnd (door/stopreport.h), to the same throw.
//   3. main (game/main.cpp) runs the exit chain: the game's CloseOnExit logs the visit's end
//      with EndingReason() ("hung up") and closes its files (game/town.cpp), then DoorExit
//      here: no last screen is kept for a caller gone (HoldLastScreen), the line is handed
//      back (CloseCallerLink), the sysop's terminal is given back, and a stop no terminal
//      showed goes to standard error (ShowPendingStartMessage).
#pragma once
#include <string>
#include <string_view>

// The texts the guard ends a call with.
constexpr const char* kCarrierLost = "Loss of Carrier Detected!  Returning to BBS!";
constexpr const char* kIdleExpired = "Keyboard input time has expired!";
constexpr const char* kTimeExpired = "Sorry, your time has expired!";

// Tells the caller why the door ends (after a pause of pauseMs) and ends the program. A view,
// so a caller passing one of the texts above keeps no string alive across the end: a frame
// with nothing to destroy costs the unwinder no stop on its way to main.
[[noreturn]] void ExpiryMessageAndEnd(std::string_view text, int pauseMs);
// The run is ending: output that cannot go out within a few seconds from now is dropped.
void BeginEnding();
// Notes why the run ends (the first reason given is kept).
void NoteEnding(const std::string& reason);
// Why the run ends, for the log: a hang-up or termination signal, else the reason noted,
// else "" (the program ended itself: a file error, or a stop of its own).
std::string EndingReason();
// On a caller's line (never on a local logon) the door keeps the last screen for a moment
// before it exits: some BBSes redraw their menu at once, or stop relaying the door's output
// as soon as it exits, and the last bytes would never be read. A stop line is kept long
// enough to read, the farewell only long enough to arrive.
constexpr int kStopLineHoldMs = 2000;
constexpr int kFarewellHoldMs = 500;
// The next exit keeps the last screen for ms (the longest asked for wins).
void KeepLastScreen(int ms);
// Flushes and hands back the link start-up installed (DTR left raised, the socket left
// open, the terminal's mode restored) and puts the null link in its place.
void CloseCallerLink();
// The door's exit step, last in the chain: colour reset, the last screen kept, the link
// handed back with DTR raised, status rows cleared, the local terminal given back.
void DoorExit();
// Forgets a last screen still to be kept (tests run several starts).
void ResetEnding();
