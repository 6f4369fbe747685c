// For tests that stand in for a system call by name: the system's own calls, for a
// replacement to hand on what it does not act on, and a replacement that lasts as long as
// the object holding it (a test that makes one per case in a loop leaves none behind
// that points at a case already gone).
#pragma once
#include <fcntl.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include "host/syscalls.h"

namespace system_call {

// The system's own, as the call table makes them when nothing is in their place.
inline int OpenAt(int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); }
inline int Close(int fd) { return ::close(fd); }
inline ssize_t Pread(int fd, void* buf, size_t n, off_t at) { return ::pread(fd, buf, n, at); }
inline ssize_t Pwrite(int fd, const void* buf, size_t n, off_t at) { return ::pwrite(fd, buf, n, at); }
inline int Fsync(int fd) { return ::fsync(fd); }
inline int Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
inline int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return ::renameat2(fromDir, from, toDir, to, flags);
}
inline int Tcgetattr(int fd, termios* t) { return ::tcgetattr(fd, t); }
inline int Tcsetattr(int fd, int when, const termios* t) { return ::tcsetattr(fd, when, t); }
inline int Ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

// The last part of a path as a call was given it ("duskmoor.tmp" for "dir/duskmoor.tmp").
inline std::string_view LastName(const char* path) {
  std::string_view p(path ? path : "");
  size_t slash = p.find_last_of('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// `with` in the place of the call `name` from now until this goes; then the system's own.
template <class Form>
class Replaced {
 public:
  Replaced(std::string name, std::function<Form> with) : name_(std::move(name)) {
    host::ReplaceSystemCall<Form>(name_, std::move(with));
  }
  ~Replaced() { host::ReplaceSystemCall<Form>(name_, std::function<Form>()); }
  Replaced(const Replaced&) = delete;
  Replaced& operator=(const Replaced&) = delete;

 private:
  std::string name_;
};

}  // namespace system_call
