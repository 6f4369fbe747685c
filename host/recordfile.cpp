#include "host/recordfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/filelock.h"
#include "host/fileopen.h"
#include "host/syscalls.h"
#include "host/seams.h"
#include "host/textfile.h"
#include "host/wait.h"

namespace host {

namespace {
OpenStatus StatusOf(OpenFailure why) {
  switch (why) {
    case OpenFailure::None: return OpenStatus::Ok;
    case OpenFailure::NotFound: return OpenStatus::NotFound;
    case OpenFailure::Denied: return OpenStatus::Denied;
    case OpenFailure::NotAFile:  // a FIFO, a device, a directory: no retry makes it a file
    case OpenFailure::Failed: break;
  }
  return OpenStatus::Failed;
}
}  // namespace

namespace {
int reuse_depth = 0;
uint8_t* kept_block = nullptr;
size_t kept_mapped = 0;

void GiveBackKept() {
  if (kept_block) sys::Munmap(kept_block, kept_mapped);
  kept_block = nullptr;
  kept_mapped = 0;
}
}  // namespace

RecordBlock::RecordBlock(size_t bytes) {
  if (bytes == 0) return;
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t mapped = (bytes + page - 1) / page * page;
  if (kept_block && kept_mapped >= mapped) {
    data_ = kept_block;
    mapped_ = kept_mapped;
    kept_block = nullptr;
    kept_mapped = 0;
  } else {
    void* p = sys::Mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) return;
    data_ = static_cast<uint8_t*>(p);
    mapped_ = mapped;
  }
  size_ = bytes;
}

RecordBlock::~RecordBlock() {
  if (!data_) return;
  if (reuse_depth > 0 && !kept_block) {
    kept_block = data_;
    kept_mapped = mapped_;
  } else {
    sys::Munmap(data_, mapped_);
  }
}

RecordBlockReuse::RecordBlockReuse() { ++reuse_depth; }

RecordBlockReuse::~RecordBlockReuse() {
  if (--reuse_depth == 0) GiveBackKept();
}

OpenStatus RecordFile::OpenPath(const std::string& path, bool create) {
  Close();
  std::string found = FindCaseBlind(path);
  tried_path_ = found;
  // A link is followed (one realm linked into several node folders); a missing file is
  // created under its own name only, never through a link that leads nowhere.
  OpenFailure why = OpenFailure::None;
  // Created for the BBS's user and group only: whoever may read the file may also lock it.
  int fd = OpenFile(found, O_RDWR | (create ? O_CREAT : 0), 0660, NameRule::MayBeLink, &why);
  if (fd < 0) {
    last_error_ = errno;
    return StatusOf(why);
  }
  fd_ = fd;
  path_ = found;
  return OpenStatus::Ok;
}

OpenStatus RecordFile::Open(const std::string& path) { return OpenPath(path, false); }
OpenStatus RecordFile::OpenOrCreate(const std::string& path) { return OpenPath(path, true); }

void RecordFile::Close() {
  if (fd_ >= 0) sys::Close(fd_);
  fd_ = -1;
}

bool RecordFile::IsStillNamed() const {
  if (fd_ < 0) return false;
  struct stat open_st{}, named_st{};
  if (sys::Fstat(fd_, &open_st) != 0 || sys::Stat(path_.c_str(), &named_st) != 0) return false;
  return open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino;
}

int64_t RecordFile::RecordCount() const {
  if (fd_ < 0) return -1;
  struct stat st{};
  if (sys::Fstat(fd_, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size) / static_cast<int64_t>(record_size_);
}

size_t RecordFile::ReadRecord(int64_t n, uint8_t* buf) const {
  if (fd_ < 0 || n < 0) return 0;
  ssize_t got = sys::Pread(fd_, buf, record_size_, static_cast<off_t>(n * static_cast<int64_t>(record_size_)));
  if (got <= 0) return 0;
  return static_cast<size_t>(got);
}

bool RecordFile::WriteRecord(int64_t n, const uint8_t* buf) {
  if (fd_ < 0 || n < 0) return false;
  const off_t at = static_cast<off_t>(n * static_cast<int64_t>(record_size_));
  struct stat st{};
  const bool size_known = sys::Fstat(fd_, &st) == 0;
  ssize_t put = sys::Pwrite(fd_, buf, record_size_, at);
  // A short write (disk full) is not retried piecewise: the record stays one write, and the
  // caller learns it did not reach the disk.
  if (put == static_cast<ssize_t>(record_size_)) return true;
  last_error_ = put < 0 ? errno : ENOSPC;
  // Past the old end, the part that did reach the disk is no record: cut it off again.
  // (Appends run under the append lock, so nobody else grew the file meanwhile.)
  if (put > 0 && size_known && at >= st.st_size) {
    sys::Ftruncate(fd_, st.st_size);
  }
  return false;
}

int64_t RecordFile::ReadRecords(int64_t n, int64_t count, uint8_t* buf) const {
  if (fd_ < 0 || n < 0 || count <= 0) return 0;
  const size_t want = static_cast<size_t>(count) * record_size_;
  const off_t at = static_cast<off_t>(n * static_cast<int64_t>(record_size_));
  size_t got = 0;
  while (got < want) {
    ssize_t r = sys::Pread(fd_, buf + got, want - got, at + static_cast<off_t>(got));
    if (r <= 0) break;  // the end of the file, or an error: what was read so far counts
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got / record_size_);
}

bool RecordFile::WriteRecords(int64_t n, int64_t count, const uint8_t* buf) {
  if (fd_ < 0 || n < 0 || count <= 0) return false;
  const size_t want = static_cast<size_t>(count) * record_size_;
  ssize_t put = sys::Pwrite(fd_, buf, want, static_cast<off_t>(n * static_cast<int64_t>(record_size_)));
  if (put == static_cast<ssize_t>(want)) return true;
  last_error_ = put < 0 ? errno : ENOSPC;
  return false;
}


namespace {
void OnWake(int) {}

int64_t MonotonicNowMs() {
  timespec ts{};
  sys::ClockGettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// While a lock wait lasts, SIGALRM brings the blocked fcntl back every few hundred
// milliseconds, so the wait sees the time limit and its bound, and a hang-up or termination
// that arrived just before it blocked. The signals that end a run bring it back at once.
class WakeTimer {
 public:
  explicit WakeTimer(int everyMs) {
    struct sigaction sa{};
    sa.sa_handler = OnWake;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the fcntl must return
    sys::Sigaction(SIGALRM, &sa, &old_action_);
    const suseconds_t us = static_cast<suseconds_t>(everyMs) * 1000;
    itimerval every{{0, us}, {0, us}};
    sys::Setitimer(ITIMER_REAL, &every, &old_timer_);
  }
  ~WakeTimer() {
    itimerval off{};
    sys::Setitimer(ITIMER_REAL, &off, nullptr);
    sys::Sigaction(SIGALRM, &old_action_, nullptr);
    if (old_timer_.it_value.tv_sec != 0 || old_timer_.it_value.tv_usec != 0)
      sys::Setitimer(ITIMER_REAL, &old_timer_, nullptr);
  }
  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;

 private:
  struct sigaction old_action_{};
  itimerval old_timer_{};
};
}  // namespace

namespace {
int BoundFromEnvironment() {
  const char* v = std::getenv("DM_LOCK_WAIT_MS");
  if (!v || !*v) return RecordFile::kLockWaitBoundMs;
  int ms = 0;
  for (const char* c = v; *c; ++c) {
    if (*c < '0' || *c > '9' || ms > 100000000) return RecordFile::kLockWaitBoundMs;
    ms = ms * 10 + (*c - '0');
  }
  return ms;
}
}  // namespace

int RecordFile::LockWaitBoundMs() {
  static const int from_environment = BoundFromEnvironment();
  return Seam.LockWaitBoundMs >= 0 ? Seam.LockWaitBoundMs : from_environment;
}


LockResult RecordFile::LockRange(int64_t offset, int64_t length, bool exclusive) {
  if (fd_ < 0) return LockResult::Failed;
  // Most locks are free: those need no timer.
  const RangeLock first = host::TryLockRange(fd_, offset, length, exclusive);
  if (first == RangeLock::Granted) return LockResult::Granted;
  int failures = first == RangeLock::Held ? 0 : 1;
  WakeTimer wake(kLockWakeMs);
  const int64_t since = MonotonicNowMs();
  const int bound = LockWaitBoundMs();
  for (;;) {
    if (!WaitMayGoOn()) return LockResult::Stopped;
    if (bound > 0 && MonotonicNowMs() - since >= bound) return LockResult::TimedOut;
    if (WaitLockRange(fd_, offset, length, exclusive)) return LockResult::Granted;
    if (errno == EINTR) continue;
    if (++failures >= kLockRetries) return LockResult::Failed;
    TheWaiter().SleepMs(10);
  }
}

bool RecordFile::TryLockRange(int64_t offset, int64_t length, bool exclusive) {
  if (fd_ < 0) return false;
  return host::TryLockRange(fd_, offset, length, exclusive) == RangeLock::Granted;
}

bool RecordFile::UnlockRange(int64_t offset, int64_t length) {
  if (fd_ < 0) return false;
  return host::UnlockRange(fd_, offset, length);
}

}  // namespace host
