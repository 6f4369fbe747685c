// Byte-range locks on an open file, the one kind both programs take: open-file-description
// locks (F_OFD_SETLK), which belong to the open file itself, so closing one descriptor never
// drops a lock that another open file of the same process holds.
#pragma once
#include <cstdint>

namespace host {

enum class RangeLock {
  Granted,
  Held,    // another open file holds a conflicting lock
  Failed,  // refused for another reason (ENOLCK, a file system that cannot lock); errno says
};

// One attempt, without waiting.
RangeLock TryLockRange(int fd, int64_t offset, int64_t length, bool exclusive);
// Waits in the kernel until granted; comes back false on any signal (errno EINTR) or refusal.
bool WaitLockRange(int fd, int64_t offset, int64_t length, bool exclusive);
bool UnlockRange(int fd, int64_t offset, int64_t length);

}  // namespace host
