/*
 * Runs test bodies in forked children and brings their verdict back as text through a pipe, with
 * lock waits observed through /proc/locks. Start forks and Finish drains the pipe, reaps the child
 * and turns a silent death into words. OtherNodeHolds builds on both: its child takes a lock,
 * tells the parent over a second pipe, and lets go once a waiter shows or the parent closes a
 * third pipe. Closing unused pipe ends matters throughout, since end of file is itself a signal
 * here.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>

#include "door/exit.h"

namespace child {

Child Start(const std::function<std::string()>& body) {
  Child c;
  int fds[2];
  if (pipe(fds) != 0) return c;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    // No exception may leave this block, or the child would unwind into its own copy of the test
    // runner.
    try {
      report = body();
    } catch (const ProgramEnd&) {
      report = "the program ended (ProgramEnd) inside the child's body";
    } catch (const std::exception& e) {
      report = std::string("exception in the child: ") + e.what();
    } catch (...) {
      report = "an unknown exception in the child";
    }
    size_t at = 0;
    // A pipe may take fewer bytes than offered, so the rest is sent in further rounds.
    while (at < report.size()) {
      ssize_t n = write(fds[1], report.data() + at, report.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    // Skips stdio flushing as well, so output buffered before the fork is not written twice.
    _exit(report.empty() ? 0 : 1);
  }
  // While the parent held this end open, the read in Finish would never meet end of file.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return c;
  }
  c.Pid = pid;
  c.Report = fds[0];
  return c;
}

std::string Finish(Child& c) {
  if (c.Pid < 0) return "the child could not be started";
  std::string report;
  char buf[512];
  // Drained before waitpid: a child whose report overfills the pipe blocks in write until someone
  // reads.
  for (ssize_t n; (n = read(c.Report, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    report.append(buf, static_cast<size_t>(n));
  }
  close(c.Report);
  int status = 0;
  while (waitpid(c.Pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Marks the child as reaped, so the destructor of OtherNodeHolds does not wait for it again.
  c.Pid = -1;
  if (WIFSIGNALED(status))
    return "the child was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")" + (report.empty() ? "" : " after reporting: " + report);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && report.empty())
    return "the child exited with code " + std::to_string(WEXITSTATUS(status)) + " without a report";
  return report;
}

bool Finished(const Child& c) {
  if (c.Pid < 0) return true;
  pollfd p{c.Report, POLLIN, 0};
  // A zero timeout makes this a mere look. A hang-up counts as well as data, so a child that ended
  // without a report is also seen.
  return poll(&p, 1, 0) > 0;
}

bool LockWaitsVisible() { return std::ifstream("/proc/locks").is_open(); }

std::string ProcLocksId(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return "";
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return id;
}

namespace {
std::string ReadProcLocksOnce() {
  std::string text;
  const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[16384];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}
}  // namespace

namespace {
// The lines of a listing about the file named `id` (all of them for ""), and the same lines
// without their ordinals, which shift whenever another file's lock comes or goes.
void LinesAbout(const std::string& listing, const std::string& id, std::string* lines, std::string* plain) {
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    // The blanks around the id keep inode 12 from matching inode 123.
    if (!id.empty() && line.find(" " + id + " ") == std::string::npos) continue;
    *lines += line + "\n";
    const size_t colon = line.find(':');
    *plain += (colon == std::string::npos ? line : line.substr(colon + 1)) + "\n";
  }
}
}  // namespace

std::string ProcLocks(const std::string& id) {
  std::string lines, plain;
  LinesAbout(ReadProcLocksOnce(), id, &lines, &plain);
  // The other tests' locks change all the time, one file's seldom: two readings of its lines
  // agree within a few tries even on a busy machine. The bound only keeps a listing that
  // never settles from holding the test up.
  for (int i = 0; i < 1000; ++i) {
    std::string again, againPlain;
    LinesAbout(ReadProcLocksOnce(), id, &again, &againPlain);
    // Compares the text without ordinals, since those may shift between two readings that agree on
    // this file's locks.
    if (againPlain == plain) break;
    lines = std::move(again);
    plain = std::move(againPlain);
  }
  return lines;
}

bool LockWaiterOn(const std::string& path, int64_t start, int64_t length) {
  return LockWaitersOn(path, start, length) > 0;
}

int LockWaitersOn(const std::string& path, int64_t start, int64_t length) {
  const std::string wanted = ProcLocksId(path);
  if (wanted.empty()) return 0;
  int waiters = 0;
  std::istringstream locks(ProcLocks(wanted));
  std::string line;
  while (std::getline(locks, line)) {
    // "12: -> OFDLCK  ADVISORY  READ  -1 fe:00:123456 186 371": a request blocked behind
    // the lock on the line above it; the range is inclusive, "EOF" for an open end.
    if (line.find("->") == std::string::npos) continue;
    std::istringstream in(line.substr(line.find("->") + 2));
    std::string kind, advisory, mode, pid, id, from, to;
    if (!(in >> kind >> advisory >> mode >> pid >> id >> from >> to)) continue;
    if (id != wanted) continue;
    int64_t lo = std::stoll(from);
    int64_t hi = to == "EOF" ? INT64_MAX : std::stoll(to);
    // The kernel's range includes its last byte, the caller's does not. For a waiter on 186 to
    // 371, start 371 with length 1 overlaps and start 372 does not.
    if (lo < start + length && hi >= start) ++waiters;
  }
  return waiters;
}

bool AwaitLockWaiter(const std::string& path, int64_t start, int64_t length, const std::function<bool()>& done) {
  if (!LockWaitsVisible()) return false;
  for (;;) {
    if (LockWaiterOn(path, start, length)) return true;
    if (done()) return false;
    poll(nullptr, 0, 1);
  }
}

OtherNodeHolds::OtherNodeHolds(const std::string& path, int64_t start, int64_t length, bool exclusive,
                               const std::function<void(int fd)>& change) {
  // The child writes to ready once it has the lock; the parent closes done when the operation has
  // returned.
  int ready[2], done[2];
  if (pipe(ready) != 0) return;
  if (pipe(done) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  child_ = Start([&]() -> std::string {
    close(ready[0]);
    // With its own copy of this end open, the child would never see the parent's close as a
    // hang-up.
    close(done[1]);
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return "the other node could not open " + path;
    struct flock fl{};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    // Does not wait: if the range is already locked the child ends at once, and the parent reads
    // end of file and leaves held_ false.
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) return "the other node could not take its lock";
    if (write(ready[1], "h", 1) != 1) return "the other node could not say it holds the record";
    bool waited = AwaitLockWaiter(path, start, length, [&] {
      pollfd p{done[0], POLLIN, 0};
      return poll(&p, 1, 0) > 0;
    });
    fl.l_type = F_WRLCK;
    if (!exclusive && fcntl(fd, F_OFD_SETLK, &fl) != 0)
      return "the other node could not turn its read lock into a write lock: the operation holds the record";
    change(fd);
    fl.l_type = F_UNLCK;
    fcntl(fd, F_OFD_SETLK, &fl);
    return waited ? "" : "the operation went ahead while the other node held the record";
  });
  // Must come before the read below, which would otherwise block forever if the child ended
  // without writing.
  close(ready[1]);
  close(done[0]);
  done_ = done[1];
  char c = 0;
  held_ = read(ready[0], &c, 1) == 1 && c == 'h';
  close(ready[0]);
}

OtherNodeHolds::~OtherNodeHolds() {
  if (child_.Pid >= 0) Finish();
}

std::string OtherNodeHolds::Finish() {
  // Closed before waiting, because a child that has seen no waiter ends only on this signal.
  if (done_ >= 0) close(done_);
  done_ = -1;
  return child::Finish(child_);
}

}  // namespace child
