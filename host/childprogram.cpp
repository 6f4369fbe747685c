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

namespace host {

namespace {
void NoteChild(int) {}

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}
}  // namespace

int RunInteractive(const std::string& program, int inFd, int outFd) {
  if (program.empty()) return -1;
  int report[2], go[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  if (pipe2(go, O_CLOEXEC) != 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }

  // A hang-up or termination while the child runs must be seen at once, not when it exits:
  // these stay blocked except inside the wait below, so none slips past between its looks.
  struct sigaction noteChild{}, oldChld{}, ignore{}, oldInt{}, oldQuit{};
  noteChild.sa_handler = NoteChild;
  sigemptyset(&noteChild.sa_mask);
  sigaction(SIGCHLD, &noteChild, &oldChld);
  sigset_t watched, unblocked;
  sigemptyset(&watched);
  for (int sig : {SIGCHLD, SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&watched, sig);
  sigprocmask(SIG_BLOCK, &watched, &unblocked);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);

  const pid_t ourGroup = getpgrp();
  pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so a hang-up can be passed to the child and whatever it starts.
    setpgid(0, 0);
    char how = 'o';
    while (read(go[0], &how, 1) < 0 && errno == EINTR) {
    }
    if (how == 'j') setpgid(0, ourGroup);  // the terminal could not be handed over
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
      sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDWR);
    // Move the chosen descriptors out of the way first, so 0-2 can be filled in any order.
    int in = fcntl(inFd >= 0 ? inFd : null, F_DUPFD, 10);
    int out = fcntl(outFd >= 0 ? outFd : null, F_DUPFD, 10);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
    // Nothing else of ours (the caller's line above all) reaches the child.
    int w = report[1];
    if (w > 3) close_range(3, static_cast<unsigned>(w - 1), 0);
    close_range(static_cast<unsigned>(w + 1), ~0U, 0);
    const char* argv[] = {program.c_str(), nullptr};
    execvp(program.c_str(), const_cast<char* const*>(argv));
    int e = errno;
    ssize_t ignored = write(w, &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  close(go[0]);
  close(report[1]);
  bool ownGroup = pid > 0;
  if (pid > 0) {
    setpgid(pid, pid);
    // The child's group takes the terminal, so its interrupt and quit keys reach it alone.
    if (inFd >= 0 && isatty(inFd) && tcgetpgrp(inFd) == ourGroup) {
      struct sigaction oldTtou{};
      sigaction(SIGTTOU, &ignore, &oldTtou);
      ownGroup = tcsetpgrp(inFd, pid) == 0;
      sigaction(SIGTTOU, &oldTtou, nullptr);
    }
    // Else it stays in ours, and like system() we ignore those keys while it runs.
    if (!ownGroup) {
      sigaction(SIGINT, &ignore, &oldInt);
      sigaction(SIGQUIT, &ignore, &oldQuit);
    }
    ssize_t said = write(go[1], ownGroup ? "o" : "j", 1);
    (void)said;
  }
  close(go[1]);

  int status = -1;
  if (pid > 0) {
    int e = 0;
    ssize_t n;
    do n = read(report[0], &e, sizeof e);
    while (n < 0 && errno == EINTR);
    int ws = 0;
    bool reaped = false, passedOn = false;
    int64_t giveUpAt = 0;
    for (;;) {
      pid_t r = waitpid(pid, &ws, WNOHANG);
      if (r == pid) {
        reaped = true;
        break;
      }
      if (r < 0 && errno != EINTR) break;
      if (!passedOn && (HangupSignalled() || TerminateSignalled())) {
        // The line or the door is going: the child hears the hang-up and has a moment.
        const pid_t target = ownGroup ? -pid : pid;
        kill(target, SIGHUP);
        kill(target, SIGCONT);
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
      ppoll(nullptr, 0, timeout, &unblocked);
    }
    if (!reaped) status = -1;
    else if (n > 0) status = -1;
    else if (WIFEXITED(ws)) status = WEXITSTATUS(ws);
    else if (WIFSIGNALED(ws)) status = 128 + WTERMSIG(ws);
  }
  close(report[0]);
  // A job-control shell may leave its own process group in front; take the terminal back.
  if (inFd >= 0 && isatty(inFd)) {
    struct sigaction oldTtou{};
    sigaction(SIGTTOU, &ignore, &oldTtou);
    tcsetpgrp(inFd, getpgrp());
    sigaction(SIGTTOU, &oldTtou, nullptr);
  }
  if (!ownGroup && pid > 0) {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
  }
  sigprocmask(SIG_SETMASK, &unblocked, nullptr);
  sigaction(SIGCHLD, &oldChld, nullptr);
  return status;
}

}  // namespace host
