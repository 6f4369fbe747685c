#include "host/childprogram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "host/signals.h"
#include "host/syscalls.h"

namespace host {

namespace {
void NoteChild(int) {}

int64_t NowMs() {
  timespec t{};
  sys::ClockGettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}
}  // namespace

int RunInteractive(const std::string& program, int inFd, int outFd) {
  if (program.empty()) return -1;
  int report[2], go[2];
  if (sys::Pipe2(report, O_CLOEXEC) != 0) return -1;
  if (sys::Pipe2(go, O_CLOEXEC) != 0) {
    sys::Close(report[0]);
    sys::Close(report[1]);
    return -1;
  }

  // A hang-up or termination while the child runs must be seen at once, not when it exits:
  // these stay blocked except inside the wait below, so none slips past between its looks.
  struct sigaction noteChild{}, oldChld{}, ignore{}, oldInt{}, oldQuit{};
  noteChild.sa_handler = NoteChild;
  sigemptyset(&noteChild.sa_mask);
  sys::Sigaction(SIGCHLD, &noteChild, &oldChld);
  sigset_t watched, unblocked;
  sigemptyset(&watched);
  for (int sig : {SIGCHLD, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&watched, sig);
  sys::Sigprocmask(SIG_BLOCK, &watched, &unblocked);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);

  const pid_t ourGroup = sys::Getpgrp();
  pid_t pid = sys::Fork();
  if (pid == 0) {
    // From here to exec only calls safe in a signal handler: the sys:: wrappers (which
    // allocate nothing and take no lock) on what was made before the fork.
    // A group of its own, so a hang-up can be passed to the child and whatever it starts.
    sys::Setpgid(0, 0);
    char how = 'o';
    // Waits for the word even when the run is ending: it comes, or the pipe closes.
    while (sys::Read(go[0], &how, 1) < 0 && errno == EINTR) {
    }
    if (how == 'j') sys::Setpgid(0, ourGroup);  // the terminal could not be handed over
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
      sys::Sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sys::Sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = sys::Open("/dev/null", O_RDWR);
    // Move the chosen descriptors out of the way first, so 0-2 can be filled in any order.
    int in = sys::Fcntl(inFd >= 0 ? inFd : null, F_DUPFD, 10);
    int out = sys::Fcntl(outFd >= 0 ? outFd : null, F_DUPFD, 10);
    if (in < 0 || out < 0 || sys::Dup2(in, 0) < 0 || sys::Dup2(out, 1) < 0 || sys::Dup2(out, 2) < 0)
      sys::ExitChild(127);
    // Nothing else of ours (the caller's line above all) reaches the child.
    int w = report[1];
    if (w > 3) sys::CloseRange(3, static_cast<unsigned>(w - 1), 0);
    sys::CloseRange(static_cast<unsigned>(w + 1), ~0U, 0);
    const char* argv[] = {program.c_str(), nullptr};
    sys::Execvp(program.c_str(), const_cast<char* const*>(argv));
    int e = errno;
    ssize_t ignored = sys::Write(w, &e, sizeof e);
    (void)ignored;
    sys::ExitChild(127);
  }
  sys::Close(go[0]);
  sys::Close(report[1]);
  bool ownGroup = pid > 0;
  if (pid > 0) {
    sys::Setpgid(pid, pid);
    // The child's group takes the terminal, so its interrupt and quit keys reach it alone.
    if (inFd >= 0 && sys::Isatty(inFd) && sys::Tcgetpgrp(inFd) == ourGroup) {
      struct sigaction oldTtou{};
      sys::Sigaction(SIGTTOU, &ignore, &oldTtou);
      ownGroup = sys::Tcsetpgrp(inFd, pid) == 0;
      sys::Sigaction(SIGTTOU, &oldTtou, nullptr);
    }
    // Else it stays in ours, and like system() we ignore those keys while it runs.
    if (!ownGroup) {
      sys::Sigaction(SIGINT, &ignore, &oldInt);
      sys::Sigaction(SIGQUIT, &ignore, &oldQuit);
    }
    ssize_t said = sys::Write(go[1], ownGroup ? "o" : "j", 1);
    (void)said;
  }
  sys::Close(go[1]);

  int status = -1;
  if (pid > 0) {
    int e = 0;
    ssize_t n;
    // Read until exec or the child's end closes it, even when the run is ending.
    do n = sys::Read(report[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    int ws = 0;
    bool reaped = false, passedOn = false;
    int64_t giveUpAt = 0;
    for (;;) {
      pid_t r = sys::Waitpid(pid, &ws, WNOHANG);
      if (r == pid) {
        reaped = true;
        break;
      }
      if (r < 0 && errno != EINTR) break;
      if (!passedOn && (HangupSignalled() || TerminateSignalled())) {
        // The line or the door is going: the child hears the hang-up and has a moment.
        const pid_t target = ownGroup ? -pid : pid;
        sys::Kill(target, SIGHUP);
        sys::Kill(target, SIGCONT);
        passedOn = true;
        giveUpAt = NowMs() + kHangUpMomentMs;
      }
      timespec moment{}, *timeout = nullptr;
      if (passedOn) {
        int64_t left = giveUpAt - NowMs();
        if (left <= 0) break;  // the run ends without it
        moment = {static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000L};
        timeout = &moment;
      }
      sys::Ppoll(nullptr, 0, timeout, &unblocked);
    }
    if (!reaped) status = -1;
    else if (n > 0) status = -1;
    else if (WIFEXITED(ws)) status = WEXITSTATUS(ws);
    else if (WIFSIGNALED(ws)) status = 128 + WTERMSIG(ws);
  }
  sys::Close(report[0]);
  // A job-control shell may leave its own process group in front; take the terminal back.
  if (inFd >= 0 && sys::Isatty(inFd)) {
    struct sigaction oldTtou{};
    sys::Sigaction(SIGTTOU, &ignore, &oldTtou);
    sys::Tcsetpgrp(inFd, sys::Getpgrp());
    sys::Sigaction(SIGTTOU, &oldTtou, nullptr);
  }
  if (!ownGroup && pid > 0) {
    sys::Sigaction(SIGINT, &oldInt, nullptr);
    sys::Sigaction(SIGQUIT, &oldQuit, nullptr);
  }
  sys::Sigprocmask(SIG_SETMASK, &unblocked, nullptr);
  sys::Sigaction(SIGCHLD, &oldChld, nullptr);
  return status;
}

}  // namespace host
