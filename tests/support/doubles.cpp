/*
 * Time moves only on request: a TestWaiter sleep advances the TestClock behind TheClock(),
 * shifting Now() and the monotonic count together, while TestRandom serves queued draws before
 * generated ones.
 */
#include "tests/support/doubles.h"

#include <ctime>

namespace host {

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
  // The monotonic count stays, so intervals spanning a Set() never turn negative.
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
  return DateTimeFromTm(t, static_cast<int>((ms % 1000) / 10));
}

uint32_t TestRandom::Below(uint32_t n) {
  asked_.push_back(n);
  // Recorded above, but takes nothing from the queue.
  if (n == 0) return 0;
  if (!queued_.empty()) {
    uint32_t v = queued_.front();
    queued_.pop_front();
    // 7 queued for a draw below 5 becomes a misfit and returns 2.
    if (v >= n)
      misfits_.push_back("value " + std::to_string(v) + " queued for a draw below " + std::to_string(n));
    return v % n;
  }
  return fallback_.Below(n);
}

void TestWaiter::SleepMs(int ms) {
  if (ms <= 0) return;
  // Counted even when another kind of clock is installed.
  slept_ms_ += ms;
  if (auto* test = dynamic_cast<TestClock*>(&TheClock())) test->AdvanceMs(ms);
}

bool TestWaiter::WaitReadable(const std::vector<int>&, int ms) {
  SleepMs(ms);
  return false;
}

}  // namespace host
