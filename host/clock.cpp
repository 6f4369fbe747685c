/*
 * Reads the kernel's wall clock and monotonic clock, the first as local calendar fields, the
 * second as milliseconds; TheClock() picks the source anew on each call.
 */
#include "host/clock.h"

#include "host/seams.h"

#include <ctime>

#include "host/syscalls.h"

namespace host {

namespace {
SystemClock system_clock;
}  // namespace

DateTime DateTimeFromTm(const std::tm& t, int hundredths) {
  DateTime d;
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  d.Year = t.tm_year + 1900;
  d.Month = t.tm_mon + 1;
  d.Day = t.tm_mday;
  d.DayOfWeek = t.tm_wday;
  d.Hour = t.tm_hour;
  d.Minute = t.tm_min;
  d.Second = t.tm_sec;
  d.Hundredths = hundredths;
  return d;
}

DateTime SystemClock::Now() {
  timespec ts{};
  sys::ClockGettime(CLOCK_REALTIME, &ts);
  std::tm t{};
  localtime_r(&ts.tv_sec, &t);
  // Whole hundredths, rounded down: 987654321 ns gives 98.
  return DateTimeFromTm(t, static_cast<int>(ts.tv_nsec / 10000000));
}

int64_t SystemClock::MonotonicMs() {
  timespec ts{};
  sys::ClockGettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Clock& TheClock() { return Seam.TimeSource ? *Seam.TimeSource : system_clock; }

}  // namespace host
