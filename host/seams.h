// Everything the program reaches the machine through that a test may replace, in one
// program-wide struct: a test sets a field, and a fixture saves the whole and puts it back.
// A null field is the real one. The system calls themselves are many, and are replaced by
// name instead (host/syscalls.h); the same fixture puts them back.
#pragma once
#include <signal.h>

#include <cstdint>

namespace host {

class Clock;
class Waiter;
class RandomSource;

// Whether a wait the program is busy in, other than a key wait, may go on (see wait.h).
using GoOnCheck = bool (*)();

struct Seams {
  Clock* TimeSource = nullptr;      // the system clock when null
  Waiter* Sleeper = nullptr;        // sleeps and polls for real when null
  RandomSource* Random = nullptr;   // the program's seeded generator when null
  GoOnCheck GoOn = nullptr;         // every wait goes on when null
  // Set by the hang-up and termination handlers (signals.h); a test sets them as they would.
  volatile sig_atomic_t Hangup = 0;
  volatile sig_atomic_t Terminate = 0;
  // Called by a record search between its block read and the re-read of a record that passed,
  // with the record's number: only there can a test change the record as another node could,
  // to show that the record read again is tested again.
  void (*BeforeSearchReRead)(int32_t record) = nullptr;
  // How long a record lock is waited for (RecordFile::LockWaitBoundMs); negative: the
  // environment's or the default.
  int LockWaitBoundMs = -1;
};

extern Seams Seam;

}  // namespace host
