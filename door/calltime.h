// The caller's time: when the call began, the minutes on and the minutes left.
#pragma once
#include <cstdint>

// The caller's time is counted from now.
void MarkStartTime();
int16_t ElapsedMinutes();
int16_t DoorTimeLeft();
