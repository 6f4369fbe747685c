#include "host/wait.h"

#include <cerrno>

#include "host/clock.h"
#include "host/syscalls.h"

namespace host {

namespace {
SystemWaiter system_waiter;
Waiter* current = &system_waiter;
GoOnCheck go_on_check = nullptr;
}  // namespace

void SetGoOnCheck(GoOnCheck check) { go_on_check = check; }
bool WaitMayGoOn() { return !go_on_check || go_on_check(); }

void SystemWaiter::SleepMs(int ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (sys::Nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

bool SystemWaiter::WaitReadable(const std::vector<int>& fds, int ms) {
  std::vector<pollfd> p;
  for (int fd : fds)
    if (fd >= 0) p.push_back(pollfd{fd, POLLIN, 0});
  if (p.empty()) {
    SleepMs(ms);
    return false;
  }
  int r = sys::Poll(p.data(), p.size(), ms < 0 ? 0 : ms);
  // Hang-up and errors count as readable: the reader then sees end of input.
  return r > 0;
}

void TestWaiter::SleepMs(int ms) {
  if (ms <= 0) return;
  slept_ms_ += ms;
  if (auto* test = dynamic_cast<TestClock*>(&TheClock())) test->AdvanceMs(ms);
}

bool TestWaiter::WaitReadable(const std::vector<int>&, int ms) {
  SleepMs(ms);
  return false;
}

Waiter& TheWaiter() { return *current; }
void SetWaiter(Waiter* waiter) { current = waiter ? waiter : &system_waiter; }

}  // namespace host
