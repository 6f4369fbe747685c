#include "host/wait.h"

#include <cerrno>

#include "host/clock.h"
#include "host/syscalls.h"

namespace host {

namespace {
SystemWaiter system_waiter;
}  // namespace

bool WaitMayGoOn() { return !Seam.GoOn || Seam.GoOn(); }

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

Waiter& TheWaiter() { return Seam.Sleeper ? *Seam.Sleeper : system_waiter; }

}  // namespace host
