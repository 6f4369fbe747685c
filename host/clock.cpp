#include "host/clock.h"

#include <ctime>

#include "host/syscalls.h"

namespace host {

namespace {
SystemClock system_clock;
Clock* current = &system_clock;

DateTime FromTm(const std::tm& t, int hundredths) {
  DateTime d;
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
}  // namespace

DateTime SystemClock::Now() {
  timespec ts{};
  sys::ClockGettime(CLOCK_REALTIME, &ts);
  std::tm t{};
  localtime_r(&ts.tv_sec, &t);
  return FromTm(t, static_cast<int>(ts.tv_nsec / 10000000));
}

int64_t SystemClock::MonotonicMs() {
  timespec ts{};
  sys::ClockGettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TestClock::TestClock(DateTime start) { Set(start); }

void TestClock::Set(const DateTime& when) {
  std::tm t{};
  t.tm_year = when.Year - 1900;
  t.tm_mon = when.Month - 1;
  t.tm_mday = when.Day;
  t.tm_hour = when.Hour;
  t.tm_min = when.Minute;
  t.tm_sec = when.Second;
  base_epoch_ms_ = static_cast<int64_t>(timegm(&t)) * 1000 + when.Hundredths * 10;
  advanced_ms_ = 0;
}

void TestClock::AdvanceMs(int64_t ms) {
  if (ms <= 0) return;
  advanced_ms_ += ms;
  monotonic_ms_ += ms;
}

DateTime TestClock::Now() {
  int64_t ms = base_epoch_ms_ + advanced_ms_;
  time_t secs = static_cast<time_t>(ms / 1000);
  std::tm t{};
  gmtime_r(&secs, &t);
  return FromTm(t, static_cast<int>((ms % 1000) / 10));
}

Clock& TheClock() { return *current; }
void SetClock(Clock* clock) { current = clock ? clock : &system_clock; }

}  // namespace host
