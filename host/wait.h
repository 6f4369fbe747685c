// Sleeping and waiting for input: the only places the program gives up the processor.
// Tests install a waiter that advances the test clock instead, so a visit runs instantly.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void SleepMs(int ms) = 0;
  // Blocks until one of fds is readable or ms pass; true when something is readable.
  // Negative fds are skipped; with none left it simply sleeps.
  virtual bool WaitReadable(const std::vector<int>& fds, int ms) = 0;
};

class SystemWaiter : public Waiter {
 public:
  void SleepMs(int ms) override;
  bool WaitReadable(const std::vector<int>& fds, int ms) override;
};

// Never blocks: time passes on the test clock (when one is installed via SetClock).
class TestWaiter : public Waiter {
 public:
  void SleepMs(int ms) override;
  bool WaitReadable(const std::vector<int>& fds, int ms) override;
  int64_t SleptMs() const { return slept_ms_; }

 private:
  int64_t slept_ms_ = 0;
};

Waiter& TheWaiter();
void SetWaiter(Waiter* waiter);  // nullptr restores the system waiter

// Whether a wait the program is busy in, other than a key wait (a record lock, a scan over a
// whole file), may go on. The door installs its own: no once a hang-up or a termination has
// arrived or the caller's time is up. Without one, every wait goes on.
using GoOnCheck = bool (*)();
void SetGoOnCheck(GoOnCheck check);  // nullptr: every wait goes on
bool WaitMayGoOn();

}  // namespace host
