// The one place the programs make their system calls. Each call has a name in a table and a
// plain wrapper here; everything outside host/ goes through the host functions built on
// these, never the system itself. Two things follow from having one place:
//  - A call interrupted by a signal (EINTR) is dealt with here, by one rule. Calls that do
//    not wait (files, descriptors, terminal modes) are made again. Reads, writes and opens
//    (a device's may wait) are made again unless the signal was a hang-up or a termination,
//    so the run winds down instead of going on. Waits (poll, a lock that waits, nanosleep) always come
//    back: the signal may be the very thing their caller waits for (a resize, the wake-up
//    of a lock wait).
//  - A test can put its own function in place of any call by its name, to make the call
//    fail as a full disk or a broken line would, and the product's own error path runs.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>  // renameat2 and its flags
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <typeinfo>

namespace host::sys {

// The form of each call in the table, as a replacement must have it.
using OpenCall = int(int dir, const char* path, int flags, mode_t mode);  // "openat"; open() is openat(AT_FDCWD)
using CloseCall = int(int fd);
using ReadCall = ssize_t(int fd, void* buf, size_t n);
using WriteCall = ssize_t(int fd, const void* buf, size_t n);
using PreadCall = ssize_t(int fd, void* buf, size_t n, off_t at);
using PwriteCall = ssize_t(int fd, const void* buf, size_t n, off_t at);
using RecvCall = ssize_t(int fd, void* buf, size_t n, int flags);
using SendCall = ssize_t(int fd, const void* buf, size_t n, int flags);
using FstatCall = int(int fd, struct stat* st);
using FstatatCall = int(int dir, const char* path, struct stat* st, int flags);  // stat() and lstat() too
using FtruncateCall = int(int fd, off_t length);
using FsyncCall = int(int fd);
using FchownCall = int(int fd, uid_t owner, gid_t group);
using FchmodCall = int(int fd, mode_t mode);
using FcntlCall = int(int fd, int cmd, void* arg);  // an int argument travels as the pointer's value
using PollCall = int(pollfd* fds, nfds_t count, int ms);
using SocketCall = int(int domain, int type, int protocol);
using ConnectCall = int(int fd, const sockaddr* address, socklen_t length);
using GetsockoptCall = int(int fd, int level, int name, void* value, socklen_t* length);
using IoctlCall = int(int fd, unsigned long request, void* arg);
using TcgetattrCall = int(int fd, termios* t);
using TcsetattrCall = int(int fd, int when, const termios* t);
using TcflushCall = int(int fd, int queue);
using IsattyCall = int(int fd);
using RenameatCall = int(int fromDir, const char* from, int toDir, const char* to, unsigned flags);  // renameat2
using UnlinkatCall = int(int dir, const char* path, int flags);
using MkdiratCall = int(int dir, const char* path, mode_t mode);
using ReadlinkCall = ssize_t(const char* path, char* buf, size_t size);
using RealpathCall = char*(const char* path, char* resolved);
using ChdirCall = int(const char* path);
using GetpidCall = pid_t();
using NanosleepCall = int(const timespec* wanted, timespec* left);
using ClockGettimeCall = int(clockid_t clock, timespec* now);
using SigactionCall = int(int signal, const struct sigaction* action, struct sigaction* old);
using SetitimerCall = int(int which, const itimerval* value, itimerval* old);
using MmapCall = void*(void* at, size_t length, int protection, int flags, int fd, off_t offset);
using MunmapCall = int(void* at, size_t length);
using Getdents64Call = ssize_t(int fd, void* buffer, size_t length);
using AccessCall = int(const char* path, int mode);
using TcgetpgrpCall = pid_t(int fd);
using GetpgrpCall = pid_t();
using FlockCall = int(int fd, int operation);
using GeteuidCall = uid_t();
using GetcwdCall = char*(char* buf, size_t size);
using TcgetsidCall = pid_t(int fd);
using GetsidCall = pid_t(pid_t pid);
using TtynameCall = int(int fd, char* buf, size_t size);  // "ttyname_r"
using Pipe2Call = int(int* fds, int flags);  // fds: two of them
using ForkCall = pid_t();
using SetpgidCall = int(pid_t pid, pid_t group);
using Dup2Call = int(int from, int to);
using CloseRangeCall = int(unsigned first, unsigned last, int flags);
using ExecvpCall = int(const char* file, char* const* argv);
using WaitpidCall = pid_t(pid_t pid, int* status, int options);
using KillCall = int(pid_t pid, int signal);
using PpollCall = int(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask);
using SigprocmaskCall = int(int how, const sigset_t* set, sigset_t* old);
using TcsetpgrpCall = int(int fd, pid_t group);

// The wrappers. Each returns what the system call returns, errno as it left it.
int Open(const char* path, int flags, mode_t mode = 0);
int OpenAt(int dir, const char* path, int flags, mode_t mode = 0);
int Close(int fd);  // never made again: the descriptor is gone whatever it returned
ssize_t Read(int fd, void* buf, size_t n);
ssize_t Write(int fd, const void* buf, size_t n);
ssize_t Pread(int fd, void* buf, size_t n, off_t at);
ssize_t Pwrite(int fd, const void* buf, size_t n, off_t at);
ssize_t Recv(int fd, void* buf, size_t n, int flags);
ssize_t Send(int fd, const void* buf, size_t n, int flags);
int Fstat(int fd, struct stat* st);
int Fstatat(int dir, const char* path, struct stat* st, int flags);
int Stat(const char* path, struct stat* st);
int Lstat(const char* path, struct stat* st);
int Ftruncate(int fd, off_t length);
int Fsync(int fd);
int Fchown(int fd, uid_t owner, gid_t group);
int Fchmod(int fd, mode_t mode);
// fcntl for the commands that take an int (or nothing) and for those that take a lock.
// F_OFD_SETLKW waits, and so comes back on any signal; every other command is made again.
int Fcntl(int fd, int cmd, long arg = 0);
int FcntlLock(int fd, int cmd, struct flock* lock);
int Poll(pollfd* fds, nfds_t count, int ms);
int Socket(int domain, int type, int protocol);
int Connect(int fd, const sockaddr* address, socklen_t length);  // a signal ends a blocking connect: not made again
int Getsockopt(int fd, int level, int name, void* value, socklen_t* length);
int Ioctl(int fd, unsigned long request, void* arg);
int Tcgetattr(int fd, termios* t);
int Tcsetattr(int fd, int when, const termios* t);
int Tcflush(int fd, int queue);
int Isatty(int fd);
int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int UnlinkAt(int dir, const char* path, int flags);
int MkdirAt(int dir, const char* path, mode_t mode);
ssize_t Readlink(const char* path, char* buf, size_t size);
char* Realpath(const char* path, char* resolved);  // resolved null: malloc'd, for free()
int Chdir(const char* path);
pid_t Getpid();
int Nanosleep(const timespec* wanted, timespec* left);  // a wait: comes back on any signal
int ClockGettime(clockid_t clock, timespec* now);
int Sigaction(int signal, const struct sigaction* action, struct sigaction* old);
int Setitimer(int which, const itimerval* value, itimerval* old);
void* Mmap(void* at, size_t length, int protection, int flags, int fd, off_t offset);
int Munmap(void* at, size_t length);
ssize_t Getdents64(int fd, void* buffer, size_t length);
int Access(const char* path, int mode);
pid_t Tcgetpgrp(int fd);
pid_t Getpgrp();
int Flock(int fd, int operation);  // LOCK_NB: made again on a signal; a waiting one comes back
uid_t Geteuid();
char* Getcwd(char* buf, size_t size);
pid_t Tcgetsid(int fd);
pid_t Getsid(pid_t pid);
int TtynameR(int fd, char* buf, size_t size);

// Starting a child program. Between fork and exec the child may make only calls that are
// safe in a signal handler: these wrappers allocate nothing and take no lock, they look at a
// replacement and make the call, so the child uses them too (a test's replacement of a call
// the child makes must itself be that plain).
int Pipe2(int fds[2], int flags);
pid_t Fork();
int Setpgid(pid_t pid, pid_t group);
int Dup2(int from, int to);
int CloseRange(unsigned first, unsigned last, int flags);
int Execvp(const char* file, char* const* argv);  // comes back only when it failed
[[noreturn]] void ExitChild(int status);          // _exit: the system's own, never replaced
// With WNOHANG it does not wait and is made again on a signal; a waiting one comes back.
pid_t Waitpid(pid_t pid, int* status, int options);
int Kill(pid_t pid, int signal);
int Ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask);  // a wait
int Sigprocmask(int how, const sigset_t* set, sigset_t* old);
int Tcsetpgrp(int fd, pid_t group);

// For tests: the replacement of calls by name.
struct CallSlot;
const CallSlot* FindCall(std::string_view name, const std::type_info& form);
void SetCall(const CallSlot* slot, void* function);  // a std::function<Form>*, copied

}  // namespace host::sys

namespace host {

// Puts `with` in place of the system call `name` ("pwrite", "openat", ...) until
// RestoreSystemCalls(); an empty `with` puts the system's own back. Throws
// std::invalid_argument for a name not in the table or a Form that is not that call's.
template <class Form>
void ReplaceSystemCall(std::string_view name, std::function<Form> with) {
  sys::SetCall(sys::FindCall(name, typeid(Form)), with ? &with : nullptr);
}
// Every call back to the system's own.
void RestoreSystemCalls();

}  // namespace host
