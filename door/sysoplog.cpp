#include "door/sysoplog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/fdio.h"
#include "host/signals.h"
#include "host/textfile.h"
#include "host/visible.h"

namespace {

// How long a line waits for a standard error that takes nothing (a full pipe or terminal
// nobody reads) before it is dropped; not at all once the run is ending on a signal.
constexpr int kStderrWaitMs = 1000;

// The one writer of standard error. A terminal or pipe there is written on a non-blocking
// descriptor of its own (the BBS's stays as it is), a socket without waiting, so a reader
// that has stopped can never hold the door.
void WriteStderr(const std::string& bytes) {
  struct stat st{};
  const bool known = fstat(2, &st) == 0;
  const bool socket = known && S_ISSOCK(st.st_mode);
  int fd = 2;
  if (known && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    fd = open("/proc/self/fd/2", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = 2;
  }
  size_t done = 0;
  int waitedMs = 0;
  while (done < bytes.size()) {
    ssize_t n = socket ? send(fd, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL)
                       : write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    const bool ending = host::HangupSignalled() || host::TerminateSignalled();
    if (n < 0 && errno == EINTR && !ending) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !ending && waitedMs < kStderrWaitMs) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 50);
      waitedMs += 50;
      continue;
    }
    break;  // nobody reads it any more: the line is dropped
  }
  if (fd != 2) close(fd);
}

const char kMark[] = "\xe2\x96\xa0 ";  // the start-up mark, a small filled square, in UTF-8

}  // namespace

bool DoorLogLine(const std::string& line) { return host::AppendLine("duskmoor.log", host::VisibleText(line)); }

void DoorStderrLine(const std::string& text, bool endLine) {
  std::string line = kMark + host::VisibleText(text);
  if (endLine) {
    // A terminal on stderr in raw mode (the caller's, with --stdio) does not turn LF into CR LF.
    termios t{};
    bool raw = host::IsTerminal(2) && tcgetattr(2, &t) == 0 && !((t.c_oflag & OPOST) && (t.c_oflag & ONLCR));
    line += raw ? "\r\n" : "\n";
  }
  WriteStderr(line);
}

size_t DoorStderrEcho(uint8_t key) {
  const std::string shown = host::VisibleText(std::string(1, static_cast<char>(key)));
  WriteStderr(shown);
  return shown.size();
}

void DoorStderrErase(size_t columns) {
  std::string erase;
  for (size_t i = 0; i < columns; ++i) erase += "\b \b";
  WriteStderr(erase);
}

void DoorStderrEndLine() { WriteStderr("\r\n"); }
