#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/childprogram.h"
#include "host/signals.h"
#include "host/seams.h"
#include "host/syscalls.h"

namespace {

std::string TempPath(const std::string& name) {
  return (testing::TempDir().empty() ? std::string("/tmp/") : testing::TempDir()) + name + std::to_string(getpid());
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(RunInteractive, RunsWithAnEmptyCommandLineAndNoneOfOurDescriptors) {
  std::string script = TempPath("child_script");
  std::string marker = TempPath("child_marker");
  int secret[2];
  ASSERT_EQ(pipe(secret), 0);  // not close-on-exec: the child must still not get it
  {
    std::ofstream f(script);
    f << "#!/bin/sh\n"
         "echo \"args=$#\" > " << marker << "\n"
         "if [ -e /proc/$$/fd/" << secret[1] << " ]; then echo leak >> " << marker << "; fi\n"
         "read line\n"
         "echo \"stdin=$line\" >> " << marker << "\n"
         "echo to-stdout\n"
         "exit 7\n";
  }
  chmod(script.c_str(), 0700);
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(write(in[1], "hello\n", 6), 6);
  close(in[1]);
  EXPECT_EQ(host::RunInteractive(script, in[0], out[1]), 7);
  close(out[1]);
  char buf[64] = {};
  ssize_t n = read(out[0], buf, sizeof buf - 1);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "to-stdout\n");
  EXPECT_EQ(ReadFile(marker), "args=0\nstdin=hello\n");
  for (int fd : {in[0], out[0], secret[0], secret[1]}) close(fd);
  unlink(script.c_str());
  unlink(marker.c_str());
}

// The script sends the signal to us itself, so it comes while the wait is on.
std::string SignallingScript(const std::string& name, const std::string& sig, const std::string& onHup,
                             const std::string& marker) {
  std::string script = TempPath(name);
  std::ofstream f(script);
  f << "#!/bin/sh\n"
       "echo \"$$ $(cut -d' ' -f5 /proc/$$/stat)\" > " << marker << "\n"
       "trap '" << onHup << "' HUP\n"
       "kill -" << sig << " $PPID\n"
       "i=0\n"
       "while [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
       "echo deaf >> " << marker << "\n";
  f.close();
  chmod(script.c_str(), 0700);
  return script;
}

TEST(RunInteractive, AHangUpOrTerminationIsPassedToTheProgramsGroupAndEndsTheWait) {
  host::InstallDoorSignals();
  for (const char* sig : {"HUP", "TERM", "INT", "QUIT"}) {
    SCOPED_TRACE(sig);
    host::Seam.Hangup = false;
    host::Seam.Terminate = false;
    std::string marker = TempPath("hup_marker");
    std::string script = SignallingScript("hup_script", sig, "echo heard >> " + marker + "; exit 0", marker);
    EXPECT_EQ(host::RunInteractive(script, -1, -1), 0);  // it left from its trap
    EXPECT_TRUE(host::HangupSignalled() || host::TerminateSignalled());
    std::string said = ReadFile(marker);
    EXPECT_NE(said.find("heard\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("deaf"), std::string::npos) << said;
    // In a group of its own: the process is its group's leader, and the group is not ours.
    long pid = 0, group = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "%ld %ld", &pid, &group), 2) << said;
    EXPECT_EQ(pid, group);
    EXPECT_NE(group, static_cast<long>(getpgrp()));
    unlink(script.c_str());
    unlink(marker.c_str());
  }
}

TEST(RunInteractive, AProgramThatIgnoresTheHangUpIsLeftAfterAMoment) {
  host::InstallDoorSignals();
  host::Seam.Hangup = false;
  host::Seam.Terminate = false;
  std::string marker = TempPath("deaf_marker");
  std::string script = SignallingScript("deaf_script", "HUP", "", marker);
  EXPECT_EQ(host::RunInteractive(script, -1, -1), -1);
  EXPECT_TRUE(host::HangupSignalled());
  std::string said = ReadFile(marker);
  EXPECT_EQ(said.find("deaf"), std::string::npos) << "the wait lasted until the program's end";
  long pid = 0;
  if (std::sscanf(said.c_str(), "%ld", &pid) == 1 && pid > 0) kill(static_cast<pid_t>(-pid), SIGKILL);
  unlink(script.c_str());
  unlink(marker.c_str());
}

TEST(RunInteractive, AProgramThatCannotStartReportsMinusOne) {
  EXPECT_EQ(host::RunInteractive("/nonexistent/command-interpreter", -1, -1), -1);
  EXPECT_EQ(host::RunInteractive("", -1, -1), -1);
  EXPECT_EQ(host::RunInteractive("/bin/true", -1, -1), 0);
}

// Starting the sysop's shell when the system refuses a step: each refusal, made by name
// through the call table, ends in the one failure the door knows (-1), and the door is left
// as it was: no descriptor of the attempt left open, the signals it blocked unblocked, the
// child signal's handler its own again.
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
