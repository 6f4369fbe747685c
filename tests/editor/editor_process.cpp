/*
 * Runs a program in a child process on a new pseudo-terminal and plays the person sitting at it.
 * Keys go to the master side; what comes back is fed to a byte log and to a screen emulator.
 * Reading happens in WaitFor and Finish, so the screen stands still between calls to them. Finish
 * reaps the child and sets the flag that keeps the destructor from signalling a process id already
 * given back.
 */
#include "editor_process.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <gtest/gtest.h>

EditorProcess::EditorProcess(const std::string& program, const std::string& dir,
                             const std::function<std::string()>& beforeExec) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm", 1);
    if (beforeExec) {
      const std::string why = beforeExec();
      if (!why.empty()) {
        (void)!write(STDOUT_FILENO, why.data(), why.size());
        // 126 tells a refusal by beforeExec from 127, a failed chdir or exec.
        _exit(126);
      }
    }
    execl(program.c_str(), "dmedit", static_cast<char*>(nullptr));
    _exit(127);
  }
}

EditorProcess::~EditorProcess() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool EditorProcess::WaitFor(const std::string& text) {
  // Text already on the screen succeeds at once, without waiting for new output.
  while (!screen_.Has(text)) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return screen_.Has(text);
    output_.append(buf, static_cast<size_t>(n));
    screen_.Feed(std::string(buf, static_cast<size_t>(n)));
  }
  return true;
}

void EditorProcess::Type(const std::string& keys) {
  ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

int EditorProcess::Finish() {
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) {
      kill(pid_, SIGKILL);
      break;
    }
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    // On Linux the master's read fails once the child's side is closed, so an error here is the
    // normal end too.
    if (n <= 0) break;
    output_.append(buf, static_cast<size_t>(n));
    screen_.Feed(std::string(buf, static_cast<size_t>(n)));
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  ended_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool EditorProcess::TerminalMode(termios* mode) const {
  // The master keeps the terminal, and its mode, after the editor has gone.
  const char* name = ptsname(master_);
  if (!name) return false;
  // O_NOCTTY keeps this terminal from becoming the test's own controlling terminal.
  int fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = tcgetattr(fd, mode) == 0;
  close(fd);
  return ok;
}

std::string EditorProcess::ScreenText() const {
  std::string s;
  for (int r = 1; r <= 25; ++r) s += screen_.Row(r) + "\n";
  return s;
}
