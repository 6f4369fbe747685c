// Sleeping and waiting for input: the only places the program gives up the processor.
// A test puts in a waiter that advances its clock instead, so a visit runs instantly.
#pragma once
#include <cstdint>
#include <vector>

#include "host/seams.h"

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

// Seam.Sleeper (host/seams.h), else the system waiter.
Waiter& TheWaiter();

// Whether a wait the program is busy in, other than a key wait (a record lock, a scan over a
// whole file), may go on: Seam.GoOn (host/seams.h). The door installs its own: no once a
// hang-up or a termination has arrived or the caller's time is up. Without one, every wait
// goes on.
bool WaitMayGoOn();

}  // namespace host
