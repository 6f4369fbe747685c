// Starting the sysop's shell when the system refuses a step: each refusal, made by name
// through the call table, ends in the one failure the door knows (-1), and the door is left
// as it was: no descriptor of the attempt left open, the signals it blocked unblocked, the
// child signal's handler its own again.
#include "host/childprogram.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "host/syscalls.h"

namespace {

struct RestoreCalls {
  ~RestoreCalls() { host::RestoreSystemCalls(); }
};

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

struct Refusal {
  const char* What;
  std::function<void()> Replace;
};

TEST(RunInteractive, ARefusedStepEndsInMinusOneAndLeavesTheDoorAsItWas) {
  RestoreCalls restore;
  int pipes = 0;
  const Refusal refusals[] = {
      {"the first pipe",
       [] {
         host::ReplaceSystemCall<host::sys::Pipe2Call>("pipe2", [](int*, int) {
           errno = EMFILE;
           return -1;
         });
       }},
      {"the second pipe",
       [&] {
         pipes = 0;
         host::ReplaceSystemCall<host::sys::Pipe2Call>("pipe2", [&](int* fds, int flags) {
           if (++pipes == 2) {
             errno = EMFILE;
             return -1;
           }
           return ::pipe2(fds, flags);
         });
       }},
      {"the fork",
       [] {
         host::ReplaceSystemCall<host::sys::ForkCall>("fork", [] {
           errno = EAGAIN;
           return pid_t{-1};
         });
       }},
      // Made in the child: the replacement goes with it across the fork, and the child's
      // report of the failure is what the door sees.
      {"the program's start",
       [] {
         host::ReplaceSystemCall<host::sys::ExecvpCall>("execvp", [](const char*, char* const*) {
           errno = ENOEXEC;
           return -1;
         });
       }},
  };
  ASSERT_EQ(host::RunInteractive("/bin/true", -1, -1), 0);  // what each refusal spoils
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.What);
    struct sigaction before{}, after{};
    sigaction(SIGCHLD, nullptr, &before);
    sigset_t maskBefore, maskAfter;
    sigprocmask(SIG_BLOCK, nullptr, &maskBefore);
    const int open = OpenDescriptors();
    r.Replace();
    EXPECT_EQ(host::RunInteractive("/bin/true", -1, -1), -1);
    host::RestoreSystemCalls();
    EXPECT_EQ(OpenDescriptors(), open);
    sigaction(SIGCHLD, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    sigprocmask(SIG_BLOCK, nullptr, &maskAfter);
    for (int sig : {SIGCHLD, SIGHUP, SIGTERM, SIGINT, SIGQUIT})
      EXPECT_EQ(sigismember(&maskAfter, sig), sigismember(&maskBefore, sig)) << strsignal(sig);
  }
  EXPECT_EQ(host::RunInteractive("/bin/true", -1, -1), 0);
}

}  // namespace
