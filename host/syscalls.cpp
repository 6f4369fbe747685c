/*
 * Sends each system call here, except _exit, through a slot: Make runs the replacement the slot
 * holds, or the system's function when it holds none. To fill a slot, FindCall matches name and
 * type, and SetCall then passes an untyped pointer to the slot's own SetFrom, which casts it back.
 * On the calling side each wrapper settles what a signal does by putting Make inside Again, inside
 * AgainUnlessEnding, or inside neither. The slots are plain globals without a lock, so a
 * replacement must be set or removed while no other thread is making calls.
 */
#include "host/syscalls.h"

#include <stdlib.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "host/signals.h"

namespace host::sys {

// One table row with the form's type erased, so that calls of different signatures fit in one
// array. Form is what makes the casts behind Set valid: a row may only be given a function whose
// type was compared with it first, as FindCall does.
struct CallSlot {
  std::string_view Name;
  const std::type_info& Form;
  void* Replacement;            // a std::function<Form>*
  void (*Set)(void*, void*);    // copies a std::function<Form> into it (empty: the system's own)
};

namespace {

// A pointer, not the function itself: a door never replaces a call, and a slot that needs no
// constructor or destructor costs it no start-up work, no exit handler and no written page.
template <class Form>
struct Replaced {
  // Owned by the slot: SetFrom allocates and deletes it. Null means the system's call.
  std::function<Form>* With = nullptr;
};

// Instantiated once for each form, which is how the types lost in CallSlot come back. The slot
// keeps its own copy, so the caller's function may go out of scope afterwards. The old copy is
// deleted before the new one is made: a replacement must not replace itself while it runs, nor may
// function point at the copy already in the slot.
template <class Form>
void SetFrom(void* slot, void* function) {
  auto* r = static_cast<Replaced<Form>*>(slot);
  delete r->With;
  r->With = function ? new std::function<Form>(*static_cast<std::function<Form>*>(function)) : nullptr;
}

// A further call needs its form in the header, a variable here, a row in the table and a wrapper.
// Without the row, neither FindCall nor RestoreSystemCalls would reach the variable.
Replaced<OpenCall> openat_r;
Replaced<CloseCall> close_r;
Replaced<ReadCall> read_r;
Replaced<WriteCall> write_r;
Replaced<PreadCall> pread_r;
Replaced<PwriteCall> pwrite_r;
Replaced<RecvCall> recv_r;
Replaced<SendCall> send_r;
Replaced<FstatCall> fstat_r;
Replaced<FstatatCall> fstatat_r;
Replaced<FtruncateCall> ftruncate_r;
Replaced<FsyncCall> fsync_r;
Replaced<FchownCall> fchown_r;
Replaced<FchmodCall> fchmod_r;
Replaced<FcntlCall> fcntl_r;
Replaced<PollCall> poll_r;
Replaced<SocketCall> socket_r;
Replaced<ConnectCall> connect_r;
Replaced<GetsockoptCall> getsockopt_r;
Replaced<IoctlCall> ioctl_r;
Replaced<TcgetattrCall> tcgetattr_r;
Replaced<TcsetattrCall> tcsetattr_r;
Replaced<TcflushCall> tcflush_r;
Replaced<IsattyCall> isatty_r;
Replaced<RenameatCall> renameat2_r;
Replaced<UnlinkatCall> unlinkat_r;
Replaced<MkdiratCall> mkdirat_r;
Replaced<ReadlinkCall> readlink_r;
Replaced<RealpathCall> realpath_r;
Replaced<ChdirCall> chdir_r;
Replaced<GetpidCall> getpid_r;
Replaced<NanosleepCall> nanosleep_r;
Replaced<ClockGettimeCall> clock_gettime_r;
Replaced<SigactionCall> sigaction_r;
Replaced<SetitimerCall> setitimer_r;
Replaced<MmapCall> mmap_r;
Replaced<MunmapCall> munmap_r;
Replaced<Getdents64Call> getdents64_r;
Replaced<AccessCall> access_r;
Replaced<TcgetpgrpCall> tcgetpgrp_r;
Replaced<GetpgrpCall> getpgrp_r;
Replaced<FlockCall> flock_r;
Replaced<GeteuidCall> geteuid_r;
Replaced<GetcwdCall> getcwd_r;
Replaced<TcgetsidCall> tcgetsid_r;
Replaced<GetsidCall> getsid_r;
Replaced<TtynameCall> ttyname_r_r;
Replaced<Pipe2Call> pipe2_r;
Replaced<ForkCall> fork_r;
Replaced<SetpgidCall> setpgid_r;
Replaced<Dup2Call> dup2_r;
Replaced<CloseRangeCall> close_range_r;
Replaced<ExecvpCall> execvp_r;
Replaced<WaitpidCall> waitpid_r;
Replaced<KillCall> kill_r;
Replaced<PpollCall> ppoll_r;
Replaced<SigprocmaskCall> sigprocmask_r;
Replaced<TcsetpgrpCall> tcsetpgrp_r;

// The name gives both the string a test asks for and the variable, by adding _r; hence ttyname_r
// is kept in ttyname_r_r. The form is used for the type check and for SetFrom alike, so the two
// cannot disagree.
#define DM_CALL(name, form) CallSlot{#name, typeid(form), &name##_r, &SetFrom<form>}
// The rows are const, yet replacing works: each row points at a variable outside the table, and
// only that variable changes.
const CallSlot table[] = {
    DM_CALL(openat, OpenCall),         DM_CALL(close, CloseCall),
    DM_CALL(read, ReadCall),           DM_CALL(write, WriteCall),
    DM_CALL(pread, PreadCall),         DM_CALL(pwrite, PwriteCall),
    DM_CALL(recv, RecvCall),           DM_CALL(send, SendCall),
    DM_CALL(fstat, FstatCall),         DM_CALL(fstatat, FstatatCall),
    DM_CALL(ftruncate, FtruncateCall), DM_CALL(fsync, FsyncCall),
    DM_CALL(fchown, FchownCall),       DM_CALL(fchmod, FchmodCall),
    DM_CALL(fcntl, FcntlCall),         DM_CALL(poll, PollCall),
    DM_CALL(socket, SocketCall),       DM_CALL(connect, ConnectCall),
    DM_CALL(getsockopt, GetsockoptCall), DM_CALL(ioctl, IoctlCall),
    DM_CALL(tcgetattr, TcgetattrCall), DM_CALL(tcsetattr, TcsetattrCall),
    DM_CALL(tcflush, TcflushCall),     DM_CALL(isatty, IsattyCall),
    DM_CALL(renameat2, RenameatCall),  DM_CALL(unlinkat, UnlinkatCall),
    DM_CALL(mkdirat, MkdiratCall),     DM_CALL(readlink, ReadlinkCall),
    DM_CALL(realpath, RealpathCall),   DM_CALL(chdir, ChdirCall),
    DM_CALL(getpid, GetpidCall),       DM_CALL(geteuid, GeteuidCall),
    DM_CALL(nanosleep, NanosleepCall), DM_CALL(clock_gettime, ClockGettimeCall),
    DM_CALL(sigaction, SigactionCall), DM_CALL(setitimer, SetitimerCall),
    DM_CALL(mmap, MmapCall),           DM_CALL(munmap, MunmapCall),
    DM_CALL(getdents64, Getdents64Call), DM_CALL(access, AccessCall),
    DM_CALL(tcgetpgrp, TcgetpgrpCall), DM_CALL(getpgrp, GetpgrpCall),
    DM_CALL(flock, FlockCall),         DM_CALL(getcwd, GetcwdCall),
    DM_CALL(tcgetsid, TcgetsidCall),   DM_CALL(getsid, GetsidCall),
    DM_CALL(ttyname_r, TtynameCall),   DM_CALL(pipe2, Pipe2Call),
    DM_CALL(fork, ForkCall),           DM_CALL(setpgid, SetpgidCall),
    DM_CALL(dup2, Dup2Call),           DM_CALL(close_range, CloseRangeCall),
    DM_CALL(execvp, ExecvpCall),       DM_CALL(waitpid, WaitpidCall),
    DM_CALL(kill, KillCall),           DM_CALL(ppoll, PpollCall),
    DM_CALL(sigprocmask, SigprocmaskCall), DM_CALL(tcsetpgrp, TcsetpgrpCall),
};
#undef DM_CALL

// The replacement when a test set one, else the system's call.
template <class Form, class System, class... Args>
auto Make(const Replaced<Form>& r, System system, Args... args) {
  // Either branch leaves errno as the call set it, and a replacement must set it too when it
  // reports failure, because the loops below read it.
  return r.With ? (*r.With)(args...) : system(args...);
}

// Calls that do not wait: a signal that came in between is no reason to fail.
template <class F>
auto Again(F call) {
  // The first call is made unconditionally, and errno counts only after a -1. A replacement that
  // answers -1 with EINTR every time would keep this loop going for ever; one that imitates a
  // signal has to give another answer later.
  auto r = call();
  while (r == -1 && errno == EINTR) r = call();
  return r;
}

// Reads and writes on a line: made again unless the run is ending on a signal.
template <class F>
auto AgainUnlessEnding(F call) {
  // The flags are looked at only after an interrupted call, so a read begun when the run is
  // already ending still fetches data that is waiting. If SIGTERM interrupts a blocked read, its
  // handler has set the flag, the loop stops, and the caller gets -1 with EINTR.
  auto r = call();
  while (r == -1 && errno == EINTR && !HangupSignalled() && !TerminateSignalled()) r = call();
  return r;
}

}  // namespace

// The returned row stays valid for the whole run, as the table is static. Parameter names play no
// part in the comparison, but const does: "read" asked for with WriteCall throws, whereas
// CloseCall and IsattyCall are both int(int) and pass for each other.
const CallSlot* FindCall(std::string_view name, const std::type_info& form) {
  for (const CallSlot& c : table) {
    if (c.Name != name) continue;
    if (c.Form != form) throw std::invalid_argument("system call " + std::string(name) + " has another form");
    return &c;
  }
  throw std::invalid_argument("no system call " + std::string(name) + " in the table");
}

// A null function empties the slot, which brings the system's call back.
void SetCall(const CallSlot* slot, void* function) { slot->Set(slot->Replacement, function); }

// A device's open may wait (for carrier, say): it ends with the run like a read.
int OpenAt(int dir, const char* path, int flags, mode_t mode) {
  // The mode is passed every time; the system uses it only when the flags can create a file.
  return AgainUnlessEnding([&] { return Make(openat_r, ::openat, dir, path, flags, mode); });
}
// Shares the "openat" slot, so a replacement sees this call with dir equal to AT_FDCWD.
int Open(const char* path, int flags, mode_t mode) { return OpenAt(AT_FDCWD, path, flags, mode); }
// Repeating it after a signal could close an unrelated descriptor that had been given the same
// number meanwhile.
int Close(int fd) { return Make(close_r, ::close, fd); }
ssize_t Read(int fd, void* buf, size_t n) {
  return AgainUnlessEnding([&] { return Make(read_r, ::read, fd, buf, n); });
}
ssize_t Write(int fd, const void* buf, size_t n) {
  // A signal that comes after some bytes were taken yields their count and not EINTR, so a repeat
  // sends nothing twice. The count can be short: callers that need everything written must loop,
  // as WriteAll does.
  return AgainUnlessEnding([&] { return Make(write_r, ::write, fd, buf, n); });
}
ssize_t Pread(int fd, void* buf, size_t n, off_t at) {
  return Again([&] { return Make(pread_r, ::pread, fd, buf, n, at); });
}
ssize_t Pwrite(int fd, const void* buf, size_t n, off_t at) {
  // Unlike Write, this goes on when the run is ending, so a hang-up does not break off a file
  // update. The explicit offset makes a repeat land in the same place.
  return Again([&] { return Make(pwrite_r, ::pwrite, fd, buf, n, at); });
}
ssize_t Recv(int fd, void* buf, size_t n, int flags) {
  return AgainUnlessEnding([&] { return Make(recv_r, ::recv, fd, buf, n, flags); });
}
ssize_t Send(int fd, const void* buf, size_t n, int flags) {
  return AgainUnlessEnding([&] { return Make(send_r, ::send, fd, buf, n, flags); });
}
int Fstat(int fd, struct stat* st) {
  return Again([&] { return Make(fstat_r, [](int f, struct stat* s) { return ::fstat(f, s); }, fd, st); });
}
int Fstatat(int dir, const char* path, struct stat* st, int flags) {
  return Again([&] {
    return Make(fstatat_r, [](int d, const char* p, struct stat* s, int fl) { return ::fstatat(d, p, s, fl); }, dir,
                path, st, flags);
  });
}
// Stat and Lstat share the "fstatat" slot. They differ in the flag alone: Stat follows a link at
// the end of the path, Lstat describes the link itself.
int Stat(const char* path, struct stat* st) { return Fstatat(AT_FDCWD, path, st, 0); }
int Lstat(const char* path, struct stat* st) { return Fstatat(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW); }
int Ftruncate(int fd, off_t length) {
  return Again([&] { return Make(ftruncate_r, ::ftruncate, fd, length); });
}
int Fsync(int fd) { return Again([&] { return Make(fsync_r, ::fsync, fd); }); }
int Fchown(int fd, uid_t owner, gid_t group) {
  return Again([&] { return Make(fchown_r, ::fchown, fd, owner, group); });
}
int Fchmod(int fd, mode_t mode) { return Again([&] { return Make(fchmod_r, ::fchmod, fd, mode); }); }

namespace {
int SystemFcntl(int fd, int cmd, void* arg) { return ::fcntl(fd, cmd, arg); }
// Fcntl and FcntlLock both end here, so the command decides, not the wrapper: F_SETLKW can return
// -1 with EINTR to its caller, while F_SETLK or F_GETFL is repeated.
int FcntlOnce(int fd, int cmd, void* arg) {
  // F_OFD_SETLKW waits for the lock: a signal brings it back to its caller.
  if (cmd == F_OFD_SETLKW || cmd == F_SETLKW) return Make(fcntl_r, SystemFcntl, fd, cmd, arg);
  return Again([&] { return Make(fcntl_r, SystemFcntl, fd, cmd, arg); });
}
}  // namespace

int Fcntl(int fd, int cmd, long arg) {
  // The number becomes the pointer's value: a replacement must cast it back for commands such as
  // F_SETFL and must not follow it.
  return FcntlOnce(fd, cmd, reinterpret_cast<void*>(static_cast<intptr_t>(arg)));
}
int FcntlLock(int fd, int cmd, struct flock* lock) { return FcntlOnce(fd, cmd, lock); }
// After EINTR the caller must work out how much of ms is left; calling again with the same value
// would start the full wait over.
int Poll(pollfd* fds, nfds_t count, int ms) { return Make(poll_r, ::poll, fds, count, ms); }
int Socket(int domain, int type, int protocol) { return Make(socket_r, ::socket, domain, type, protocol); }
int Connect(int fd, const sockaddr* address, socklen_t length) {
  // After a signal the attempt carries on in the system. Its outcome is found by polling for
  // writability and then reading SO_ERROR with Getsockopt.
  return Make(connect_r, ::connect, fd, address, length);
}
int Getsockopt(int fd, int level, int name, void* value, socklen_t* length) {
  return Make(getsockopt_r, ::getsockopt, fd, level, name, value, length);
}
int Ioctl(int fd, unsigned long request, void* arg) {
  // Suits requests that return at once: the repeat does not look at the hang-up and termination
  // flags.
  return Again([&] {
    return Make(ioctl_r, [](int f, unsigned long q, void* a) { return ::ioctl(f, q, a); }, fd, request, arg);
  });
}
int Tcgetattr(int fd, termios* t) { return Again([&] { return Make(tcgetattr_r, ::tcgetattr, fd, t); }); }
int Tcsetattr(int fd, int when, const termios* t) {
  return Again([&] { return Make(tcsetattr_r, ::tcsetattr, fd, when, t); });
}
int Tcflush(int fd, int queue) { return Again([&] { return Make(tcflush_r, ::tcflush, fd, queue); }); }
// Answers 1 or 0 and never -1, so the EINTR loops would have nothing to test.
int Isatty(int fd) { return Make(isatty_r, ::isatty, fd); }
int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return Again([&] { return Make(renameat2_r, ::renameat2, fromDir, from, toDir, to, flags); });
}
int UnlinkAt(int dir, const char* path, int flags) {
  return Again([&] { return Make(unlinkat_r, ::unlinkat, dir, path, flags); });
}
int MkdirAt(int dir, const char* path, mode_t mode) {
  return Again([&] { return Make(mkdirat_r, ::mkdirat, dir, path, mode); });
}
ssize_t Readlink(const char* path, char* buf, size_t size) {
  // The system adds no terminator: the count is the length, and a count equal to size may mean a
  // target cut short.
  return Make(readlink_r, ::readlink, path, buf, size);
}
char* Realpath(const char* path, char* resolved) { return Make(realpath_r, ::realpath, path, resolved); }
int Chdir(const char* path) { return Make(chdir_r, ::chdir, path); }
pid_t Getpid() { return Make(getpid_r, ::getpid); }
uid_t Geteuid() { return Make(geteuid_r, ::geteuid); }
// When a signal cuts the sleep short, left receives the remaining time, which the caller can pass
// as the next wanted.
int Nanosleep(const timespec* wanted, timespec* left) { return Make(nanosleep_r, ::nanosleep, wanted, left); }
int ClockGettime(clockid_t clock, timespec* now) { return Make(clock_gettime_r, ::clock_gettime, clock, now); }
int Sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
  return Make(sigaction_r, [](int s, const struct sigaction* a, struct sigaction* o) { return ::sigaction(s, a, o); },
              signal, action, old);
}
int Setitimer(int which, const itimerval* value, itimerval* old) {
  return Make(setitimer_r, [](int w, const itimerval* v, itimerval* o) { return ::setitimer(w, v, o); }, which, value,
              old);
}
void* Mmap(void* at, size_t length, int protection, int flags, int fd, off_t offset) {
  // Failure is MAP_FAILED, not null.
  return Make(mmap_r, ::mmap, at, length, protection, flags, fd, offset);
}
int Munmap(void* at, size_t length) { return Make(munmap_r, ::munmap, at, length); }
ssize_t Getdents64(int fd, void* buffer, size_t length) {
  return Again([&] { return Make(getdents64_r, ::getdents64, fd, buffer, length); });
}
// The system judges by the real user and group here, not the effective ones.
int Access(const char* path, int mode) { return Again([&] { return Make(access_r, ::access, path, mode); }); }
pid_t Tcgetpgrp(int fd) { return Make(tcgetpgrp_r, ::tcgetpgrp, fd); }
pid_t Getpgrp() { return Make(getpgrp_r, ::getpgrp); }
int Flock(int fd, int operation) {
  // LOCK_EX alone is 2 and has no LOCK_NB bit (4), so it may wait and is made once; LOCK_EX |
  // LOCK_NB is 6 and is repeated.
  if (!(operation & LOCK_NB)) return Make(flock_r, ::flock, fd, operation);
  return Again([&] { return Make(flock_r, ::flock, fd, operation); });
}

// Null with ERANGE means the buffer was too small, which CurrentFolder relies on to grow it.
char* Getcwd(char* buf, size_t size) { return Make(getcwd_r, ::getcwd, buf, size); }
pid_t Tcgetsid(int fd) { return Make(tcgetsid_r, ::tcgetsid, fd); }
pid_t Getsid(pid_t pid) { return Make(getsid_r, ::getsid, pid); }
// Returns the error number itself instead of -1, so callers must check for nonzero and not read
// errno.
int TtynameR(int fd, char* buf, size_t size) { return Make(ttyname_r_r, ::ttyname_r, fd, buf, size); }

int Pipe2(int fds[2], int flags) {
  return Make(pipe2_r, [](int* f, int fl) { return ::pipe2(f, fl); }, fds, flags);
}
// The child gets a copy of the slots, so replacements set before the fork are in force there too.
pid_t Fork() { return Make(fork_r, ::fork); }
int Setpgid(pid_t pid, pid_t group) { return Make(setpgid_r, ::setpgid, pid, group); }
// With from equal to to, the system changes nothing, and a close-on-exec flag stays set.
int Dup2(int from, int to) { return Again([&] { return Make(dup2_r, ::dup2, from, to); }); }
int CloseRange(unsigned first, unsigned last, int flags) {
  // The range includes last.
  return Make(close_range_r, ::close_range, first, last, flags);
}
int Execvp(const char* file, char* const* argv) { return Make(execvp_r, ::execvp, file, argv); }
// _exit skips exit handlers and the flushing of stdio buffers, which in a forked child are copies
// of the parent's and would be written twice.
void ExitChild(int status) { ::_exit(status); }
pid_t Waitpid(pid_t pid, int* status, int options) {
  if (!(options & WNOHANG)) return Make(waitpid_r, ::waitpid, pid, status, options);
  // Here 0 means that no matching child has changed state yet; status is then not filled in.
  return Again([&] { return Make(waitpid_r, ::waitpid, pid, status, options); });
}
int Kill(pid_t pid, int signal) { return Make(kill_r, ::kill, pid, signal); }
int Ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  // The mask is in force only during the wait and is swapped in atomically, so a signal blocked
  // beforehand with Sigprocmask cannot slip by between a check and the wait.
  return Make(ppoll_r, ::ppoll, fds, count, timeout, mask);
}
int Sigprocmask(int how, const sigset_t* set, sigset_t* old) {
  return Make(sigprocmask_r, ::sigprocmask, how, set, old);
}
// From a background process group this raises SIGTTOU, which stops the group unless the signal is
// ignored or blocked; InstallDoorSignals ignores it.
int Tcsetpgrp(int fd, pid_t group) { return Again([&] { return Make(tcsetpgrp_r, ::tcsetpgrp, fd, group); }); }

}  // namespace host::sys

namespace host {

void RestoreSystemCalls() {
  // Walks the whole table, whatever was replaced; for an empty slot the delete acts on null and
  // does nothing.
  for (const sys::CallSlot& c : sys::table) sys::SetCall(&c, nullptr);
}

}  // namespace host
