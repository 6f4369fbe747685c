// Stand-ins for the host's clock, random source, waiter and local keyboard, put in through
// host::Seam so a run is instant and repeatable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/keyboard.h"
#include "host/random.h"
#include "host/wait.h"

namespace host {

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

// Repeatable: seeds are ignored, queued results come first, then a fixed-seed generator.
// Every range asked for is kept, so a test can see that a draw asks for the range it should;
// a queued result that is not below the range asked for is kept as a misfit (and given
// modulo n), since a draw asking for the wrong range would otherwise go unseen.
class TestRandom : public RandomSource {
 public:
  void Push(uint32_t value) { queued_.push_back(value); }
  void Seed(uint32_t) override {}
  uint32_t Below(uint32_t n) override;
  size_t Queued() const { return queued_.size(); }
  const std::vector<uint32_t>& Asked() const { return asked_; }  // each draw's n, in order
  void ForgetAsked() { asked_.clear(); }
  // "value V queued for a draw below N" for each queued result that did not fit.
  const std::vector<std::string>& Misfits() const { return misfits_; }

 private:
  std::deque<uint32_t> queued_;
  std::vector<uint32_t> asked_;
  std::vector<std::string> misfits_;
  SeededRandom fallback_;
};

// Never blocks: time passes on the test clock (when one is the seam's clock).
class TestWaiter : public Waiter {
 public:
  void SleepMs(int ms) override;
  bool WaitReadable(const std::vector<int>& fds, int ms) override;
  int64_t SleptMs() const { return slept_ms_; }

 private:
  int64_t slept_ms_ = 0;
};

class QueuedKeyboard : public LocalKeyboard {
 public:
  void Push(uint8_t key) { keys_.push_back(key); }
  void PushExtended(uint8_t scan) {
    keys_.push_back(0);
    keys_.push_back(scan);
  }
  bool KeyWaiting() override { return !keys_.empty(); }
  uint8_t ReadKey() override {
    if (keys_.empty()) return 0;
    uint8_t k = keys_.front();
    keys_.pop_front();
    return k;
  }

 private:
  std::deque<uint8_t> keys_;
};

}  // namespace host
