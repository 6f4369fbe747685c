#include "host/terminalclaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "host/folder.h"
#include "host/lineidentity.h"
#include "host/syscalls.h"

namespace host {

namespace {

// Opens path as the terminal device want, or -1 when something else is there.
int OpenAs(const std::string& path, dev_t want, bool nonBlocking) {
  int fd = sys::Open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
  if (fd < 0) return -1;
  struct stat st{};
  if (sys::Fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != want || !sys::Isatty(fd)) {
    sys::Close(fd);
    return -1;
  }
  return fd;
}

// A descriptor of its own for the device: through a descriptor that names it (fd itself, or
// a standard one where fd is /dev/tty), else the node in /dev that carries its number.
int Reopen(int fd, dev_t dev, bool nonBlocking) {
  for (int candidate : {fd, 0, 1, 2}) {
    struct stat st{};
    if (sys::Fstat(candidate, &st) != 0 || !S_ISCHR(st.st_mode) || IsDevTty(st) || st.st_rdev != dev) continue;
    int own = OpenAs("/proc/self/fd/" + std::to_string(candidate), dev, nonBlocking);
    if (own >= 0) return own;
    char name[256];
    if (sys::TtynameR(candidate, name, sizeof name) == 0 && (own = OpenAs(name, dev, nonBlocking)) >= 0) return own;
  }
  for (const char* dir : {"/dev/pts", "/dev"}) {
    FolderReader folder(dir);
    int own = -1;
    for (const char* entry; own < 0 && (entry = folder.Next()) != nullptr;) {
      const std::string path = std::string(dir) + "/" + entry;
      struct stat st{};
      // Only the one node that is this device is opened: opening another could raise a
      // modem line's DTR.
      if (sys::Lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && !IsDevTty(st) && st.st_rdev == dev)
        own = OpenAs(path, dev, nonBlocking);
    }
    if (own >= 0) return own;
  }
  return -1;
}

// Our controlling terminal's device where the kernel will not name it for /dev/tty (user-mode
// emulators lack TIOCGDEV), as far as the console can use it: a terminal tells its
// foreground group only to a process it controls, and the console needs that group to be
// ours. A standard descriptor first, else the pseudo-terminals (opening one has no effect on
// its line, unlike a modem's; the multiplexer that makes new ones is left alone).
dev_t ControllingDevice() {
  const pid_t ours = sys::Getpgrp();
  for (int fd : {0, 1, 2}) {
    struct stat st{};
    if (sys::Isatty(fd) && sys::Fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && !IsDevTty(st) && sys::Tcgetpgrp(fd) == ours)
      return st.st_rdev;
  }
  FolderReader folder("/dev/pts");
  dev_t found = 0;
  for (const char* entry; found == 0 && (entry = folder.Next()) != nullptr;) {
    const std::string name = entry;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string path = "/dev/pts/" + name;
    struct stat st{};
    if (sys::Lstat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
    int fd = sys::Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (sys::Isatty(fd) && sys::Tcgetpgrp(fd) == ours) found = st.st_rdev;
    sys::Close(fd);
  }
  return found;
}

}  // namespace

dev_t TerminalToClaim(int fd) {
  struct stat st{};
  if (fd < 0 || !sys::Isatty(fd) || sys::Fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  // The node given is the one claimed, an alias such as /dev/console too, since that is what
  // can be reopened; only /dev/tty stands for the device the kernel names behind it.
  if (!IsDevTty(st)) return st.st_rdev;
  const dev_t dev = TerminalDeviceOf(fd);
  return dev != 0 ? dev : ControllingDevice();
}

int ClaimTerminal(int fd, ClaimResult* why) {
  auto refuse = [&](ClaimResult r, int own) {
    if (own >= 0) sys::Close(own);
    if (why) *why = r;
    return -1;
  };
  const dev_t dev = TerminalToClaim(fd);
  if (dev == 0) return refuse(ClaimResult::NotATerminal, -1);
  int own = Reopen(fd, dev, true);
  if (own < 0) return refuse(ClaimResult::NotReopened, -1);
  // A terminal that is not our controlling one has no foreground for us: someone else's.
  const pid_t front = sys::Tcgetpgrp(own);
  if (front < 0 || front != sys::Getpgrp()) return refuse(ClaimResult::Background, own);
  // Locked on the device's own inode, which every path to it shares; the kernel lets go at
  // the last close, however the door ends.
  if (sys::Flock(own, LOCK_EX | LOCK_NB) != 0) return refuse(ClaimResult::InUse, own);
  if (why) *why = ClaimResult::Taken;
  return own;
}

int OpenTerminalAgain(int fd) {
  const dev_t dev = TerminalToClaim(fd);
  return dev == 0 ? -1 : Reopen(fd, dev, false);
}

}  // namespace host
