// Time and carrier guard, and the door's own exit step.
#pragma once
#include <cstdint>
#include <string>

int16_t ElapsedMinutes();
int16_t DoorTimeLeft();
// Tells the caller why the door ends (after a pause of pauseMs) and ends the program.
[[noreturn]] void ExpiryMessage(const std::string& text, int pauseMs);
// The run is ending: output that cannot go out within a few seconds from now is dropped.
void BeginEnding();
// Exit step: colour reset, the link handed back with DTR raised, status rows cleared.
void DoorExit();

class WaitGuard;

// Time of day in seconds (hour x 3600 + minute x 60 + second) when start-up noted the start.
extern int32_t StartTime;
int32_t SecondsSinceMidnight();
// StartTime := now.
void MarkStartTime();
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
