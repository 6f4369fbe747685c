#include "tests/support/emulation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace emulation {

std::string SessionIoctlIgnored() {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return "";
  std::string reason;
  if (grantpt(master) == 0 && unlockpt(master) == 0) {
    // A new session in a child, with the terminal as its controlling one: the session is
    // then known for certain, and the answer is compared with it.
    int report[2];
    if (pipe(report) == 0) {
      pid_t pid = fork();
      if (pid == 0) {
        close(report[0]);
        char verdict = 'k';
        setsid();
        int slave = open(ptsname(master), O_RDWR);
        pid_t sid = -12345;
        if (slave >= 0 && ioctl(slave, TIOCSCTTY, 0) == 0 && ioctl(slave, TIOCGSID, &sid) == 0 &&
            sid != getsid(0))
          verdict = sid == -12345 ? 'u' : 'w';
        (void)!write(report[1], &verdict, 1);
        _exit(0);
      }
      close(report[1]);
      char verdict = 0;
      if (pid > 0) {
        (void)!read(report[0], &verdict, 1);
        waitpid(pid, nullptr, 0);
      }
      close(report[0]);
      if (verdict == 'u') reason = "user-mode emulation: TIOCGSID returns without writing the session";
      if (verdict == 'w') reason = "user-mode emulation: TIOCGSID names another session than getsid()";
    }
  }
  close(master);
  return reason;
}

std::string ProcSyscallNumbersForeign() {
  int wake[2];
  if (pipe(wake) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    close(wake[1]);
    char c;
    (void)!read(wake[0], &c, 1);  // sleeps here until the parent closes its end
    _exit(0);
  }
  close(wake[0]);
  std::string reason;
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  // Until the child is seen asleep in its read; "running" while it is on its way there.
  for (int looks = 0; pid > 0 && looks < 100000; ++looks) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) break;
    char buf[64] = {};
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) break;
    if (buf[0] >= '0' && buf[0] <= '9') {
      long call = std::atol(buf);
      if (call != SYS_read)
        reason = "user-mode emulation: /proc/PID/syscall shows the host's call numbers (read() as " +
                 std::to_string(call) + ", not " + std::to_string(SYS_read) + ")";
      break;
    }
    poll(nullptr, 0, 1);
  }
  close(wake[1]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return reason;
}

}  // namespace emulation
