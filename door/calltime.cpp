#include "door/calltime.h"

#include <algorithm>

#include "door/caller.h"
#include "host/clock.h"

namespace {
// The caller's minutes are counted on the monotonic clock. The time of day jumps an hour at
// each daylight-saving change, which would take an hour from a caller online at that
// moment, or all of his time when it goes back past his start.
int64_t start_ms = 0;
}  // namespace

void MarkStartTime() {
  start_ms = host::TheClock().MonotonicMs();
}

int16_t ElapsedMinutes() { return static_cast<int16_t>((host::TheClock().MonotonicMs() - start_ms) / 1000 / 60); }

// Kept inside 16 bits rather than wrapped: a limit far below zero is no time left, not plenty.
int16_t DoorTimeLeft() {
  return static_cast<int16_t>(std::clamp(CallerInfo.TimeLimit - ElapsedMinutes(), INT16_MIN, INT16_MAX));
}
