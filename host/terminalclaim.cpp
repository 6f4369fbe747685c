#include "host/terminalclaim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

namespace host {

namespace {

bool IsDevTty(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(5, 0); }

// Opens path as the terminal device want, or -1 when something else is there.
int OpenAs(const std::string& path, dev_t want, bool nonBlocking) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
  if (fd < 0) return -1;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != want || !isatty(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// A descriptor of its own for the device: through a descriptor that names it (fd itself, or
// a standard one where fd is /dev/tty), else the node in /dev that carries its number.
int Reopen(int fd, dev_t dev, bool nonBlocking) {
  for (int candidate : {fd, 0, 1, 2}) {
    struct stat st{};
    if (fstat(candidate, &st) != 0 || !S_ISCHR(st.st_mode) || IsDevTty(st) || st.st_rdev != dev) continue;
    int own = OpenAs("/proc/self/fd/" + std::to_string(candidate), dev, nonBlocking);
    if (own >= 0) return own;
    char name[256];
    if (ttyname_r(candidate, name, sizeof name) == 0 && (own = OpenAs(name, dev, nonBlocking)) >= 0) return own;
  }
  for (const char* dir : {"/dev/pts", "/dev"}) {
    DIR* d = opendir(dir);
    if (!d) continue;
    int own = -1;
    for (dirent* e; own < 0 && (e = readdir(d)) != nullptr;) {
      const std::string path = std::string(dir) + "/" + e->d_name;
      struct stat st{};
      // Only the one node that is this device is opened: opening another could raise a
      // modem line's DTR.
      if (lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && !IsDevTty(st) && st.st_rdev == dev)
        own = OpenAs(path, dev, nonBlocking);
    }
    closedir(d);
    if (own >= 0) return own;
  }
  return -1;
}

}  // namespace

dev_t TerminalDeviceOf(int fd) {
  struct stat st{};
  if (fd < 0 || !isatty(fd) || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
  if (!IsDevTty(st)) return st.st_rdev;
  unsigned dev = 0;
  if (ioctl(fd, TIOCGDEV, &dev) != 0) return 0;
  // The kernel's encoding of the number, which is the C library's for every real terminal.
  return makedev((dev >> 8) & 0xfff, (dev & 0xff) | ((dev >> 12) & 0xfff00));
}

int ClaimTerminal(int fd, ClaimResult* why) {
  auto refuse = [&](ClaimResult r, int own) {
    if (own >= 0) close(own);
    if (why) *why = r;
    return -1;
  };
  const dev_t dev = TerminalDeviceOf(fd);
  if (dev == 0) return refuse(ClaimResult::NotATerminal, -1);
  int own = Reopen(fd, dev, true);
  if (own < 0) return refuse(ClaimResult::NotReopened, -1);
  // A terminal that is not our controlling one has no foreground for us: someone else's.
  const pid_t front = tcgetpgrp(own);
  if (front < 0 || front != getpgrp()) return refuse(ClaimResult::Background, own);
  // Locked on the device's own inode, which every path to it shares; the kernel lets go at
  // the last close, however the door ends.
  if (flock(own, LOCK_EX | LOCK_NB) != 0) return refuse(ClaimResult::InUse, own);
  if (why) *why = ClaimResult::Taken;
  return own;
}

int OpenTerminalAgain(int fd) {
  const dev_t dev = TerminalDeviceOf(fd);
  return dev == 0 ? -1 : Reopen(fd, dev, false);
}

}  // namespace host
