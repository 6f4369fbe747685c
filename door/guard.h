// Time and carrier guard.
#pragma once
#include <cstdint>
#include <string>

#include "door/calltime.h"  // the time left, which the guard enforces

class WaitGuard;

// The guard DoorReadKey runs while it waits: inactivity, time limit, carrier, signals.
WaitGuard& DoorGuard();
// For the waits that are not key waits (a record lock, a scan over a whole file): false once
// a hang-up or a termination has arrived or the caller's time is up. Start-up installs it as
// the host's wait check.
bool DoorBusyWaitMayGoOn();
// Ends the run for whichever of those stopped such a wait, as a key wait would.
[[noreturn]] void EndRunForBusyWait();
