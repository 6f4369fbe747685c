/*
 * Builds a flock record for a byte range and hands it to fcntl; trying, waiting and unlocking
 * differ only in lock type and command.
 */
#include "host/filelock.h"

#include <cerrno>

#include "host/syscalls.h"

namespace host {

namespace {
struct flock RangeOf(short type, int64_t offset, int64_t length) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  // A length of 0 reaches from offset to the end of the file, however far it grows.
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for OFD locks
  return fl;
}
}  // namespace

RangeLock TryLockRange(int fd, int64_t offset, int64_t length, bool exclusive) {
  struct flock fl = RangeOf(exclusive ? F_WRLCK : F_RDLCK, offset, length);
  if (sys::FcntlLock(fd, F_OFD_SETLK, &fl) == 0) return RangeLock::Granted;
  // A conflict may come back as either errno, so both count as Held.
  return errno == EAGAIN || errno == EACCES ? RangeLock::Held : RangeLock::Failed;
}

bool WaitLockRange(int fd, int64_t offset, int64_t length, bool exclusive) {
  struct flock fl = RangeOf(exclusive ? F_WRLCK : F_RDLCK, offset, length);
  return sys::FcntlLock(fd, F_OFD_SETLKW, &fl) == 0;
}

bool UnlockRange(int fd, int64_t offset, int64_t length) {
  struct flock fl = RangeOf(F_UNLCK, offset, length);
  return sys::FcntlLock(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace host
