// The caller's time: when the call began, the minutes on and the minutes left.
#pragma once
#include <cstdint>

// Time of day in seconds (hour x 3600 + minute x 60 + second) when start-up noted the start.
extern int32_t StartTime;
int32_t SecondsSinceMidnight();
// StartTime := now.
void MarkStartTime();
int16_t ElapsedMinutes();
int16_t DoorTimeLeft();
