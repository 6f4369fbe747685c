// Time and carrier guard.
#pragma once
#include <cstdint>
#include <string>

#include "door/calltime.h"  // the time left, which the guard enforces

// Tells the caller why the door ends (after a pause of pauseMs) and ends the program.
[[noreturn]] void ExpiryMessage(const std::string& text, int pauseMs);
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

class WaitGuard;

// The guard DoorReadKey runs while it waits: inactivity, time limit, carrier, signals.
WaitGuard& DoorGuard();
// For the waits that are not key waits (a record lock, a scan over a whole file): false once
// a hang-up or a termination has arrived or the caller's time is up. Start-up installs it as
// the host's wait check.
bool DoorBusyWaitMayGoOn();
// Ends the run for whichever of those stopped such a wait, as a key wait would.
[[noreturn]] void DoorEndBusyWait();
// Idle waiting blocks in poll() on Linux, so there is no multitasking host to find or to
// give time slices to; both are kept so start-up reads as it always did.
void DetectMultitasker();
void ReleaseTimeSlice();
