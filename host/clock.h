// Date and time of day, the stand-in for the DOS date and time services and the BIOS tick.
// Everything reads time through TheClock() so tests can set and advance it.
#pragma once
#include <cstdint>
#include <ctime>

// A 32-bit time_t wraps in January 2038 (the build sets _TIME_BITS=64).
static_assert(sizeof(time_t) == 8, "time_t must be 64 bits");

namespace host {

struct DateTime {
  int Year = 1970;
  int Month = 1;       // 1..12
  int Day = 1;         // day of the month, 1..31
  int DayOfWeek = 4;   // 0 = Sunday
  int Hour = 0;        // 0..23
  int Minute = 0;
  int Second = 0;
  int Hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;            // local date and time
  virtual int64_t MonotonicMs() = 0;     // never goes back; for elapsed time and timeouts
};

// The real local clock.
class SystemClock : public Clock {
 public:
  DateTime Now() override;
  int64_t MonotonicMs() override;
};

// A clock that only moves when told; Now() is the set instant plus the time advanced.
class TestClock : public Clock {
 public:
  explicit TestClock(DateTime start = DateTime{2026, 12, 22, 2, 10, 0, 0, 0});
  void Set(const DateTime& when);  // keeps the monotonic count running forward
  void AdvanceMs(int64_t ms);
  DateTime Now() override;
  int64_t MonotonicMs() override { return monotonic_ms_; }

 private:
  int64_t base_epoch_ms_ = 0;  // instant of Set(), as UTC milliseconds
  int64_t advanced_ms_ = 0;
  int64_t monotonic_ms_ = 0;
};

Clock& TheClock();
void SetClock(Clock* clock);  // nullptr restores the system clock

}  // namespace host
