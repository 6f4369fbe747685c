// Forked children that say in words what went wrong. The body runs in the child and returns
// "" when all went as expected, else what went wrong; the parent gets that text back, or a
// description of how the child died without saying anything.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace child {

struct Child {
  pid_t Pid = -1;
  int Report = -1;  // read end of the child's report pipe
};

// Forks and runs body in the child, which then ends with _exit (no destructors run there:
// the parent owns every fixture). An exception out of body is reported by its kind.
Child Start(const std::function<std::string()>& body);
// Waits for the child; its report, "" when it reported success.
std::string Finish(Child& c);
// True once the child has reported or ended; never waits.
bool Finished(const Child& c);
// Start and Finish in one.
inline std::string Run(const std::function<std::string()>& body) {
  Child c = Start(body);
  return Finish(c);
}

// Whether this system shows lock waits in /proc/locks; the tests that need them say so.
bool LockWaitsVisible();
// Whether some open file is waiting in the kernel (F_OFD_SETLKW / F_SETLKW) for a lock that
// overlaps bytes [start, start + length) of the file at path. Read from /proc/locks; false
// when that cannot be read.
// How /proc/locks names the file at `path` ("MAJOR:MINOR:INODE", the device in hex): the
// inode alone is not enough, another test's file system may reuse the number. Empty when
// nothing is there.
std::string ProcLocksId(const std::string& path);
// /proc/locks as one consistent listing, of the lines about the file named `id` (a
// ProcLocksId) or of all. The kernel hands it out a page at a time, and a listing that
// changes between pages (other tests lock and unlock all the time) can show one lock twice or
// miss one: it is read until two readings of those lines agree.
std::string ProcLocks(const std::string& id = "");
bool LockWaiterOn(const std::string& path, int64_t start, int64_t length);
// How many such waiters there are.
int LockWaitersOn(const std::string& path, int64_t start, int64_t length);
// Waits until a lock waiter shows on that range (true) or until done() says the other side
// has finished without ever waiting (false). Checks again every millisecond: bounded by
// those two events, not by a clock. False at once where lock waits cannot be seen.
bool AwaitLockWaiter(const std::string& path, int64_t start, int64_t length, const std::function<bool()>& done);

// Another node holding bytes of a file from before an operation begins, exclusively or (as a
// node that has read a record and is about to write it back) shared. It lets go only once
// the operation is seen waiting for those bytes in the kernel (or has returned without
// waiting, the fault), however long that takes; just before, it makes its change with
// `change(fd)` under an exclusive lock.
class OtherNodeHolds {
 public:
  OtherNodeHolds(const std::string& path, int64_t start, int64_t length, bool exclusive,
                 const std::function<void(int fd)>& change);
  ~OtherNodeHolds();
  OtherNodeHolds(const OtherNodeHolds&) = delete;
  OtherNodeHolds& operator=(const OtherNodeHolds&) = delete;
  bool Held() const { return held_; }
  // After the operation: "" when the other node saw it wait, else what went wrong.
  std::string Finish();

 private:
  int done_ = -1;  // closed by Finish: the operation has returned
  Child child_;
  bool held_ = false;
};

}  // namespace child
