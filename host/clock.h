// Date and time of day, the stand-in for the DOS date and time services and the BIOS tick.
// Everything reads time through TheClock(), so a test can put in a clock it sets and advances.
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

// Seam.TimeSource (host/seams.h), else the system clock.
// A broken-down time as the program's date and time.
DateTime DateTimeFromTm(const std::tm& t, int hundredths);

Clock& TheClock();

}  // namespace host
