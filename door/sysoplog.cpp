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

// The start-up mark in plain ASCII: BBSes copy standard error into their logs and even into
// the caller's stream, where neither UTF-8 nor code page 437 reads the same everywhere.
const char kMark[] = "* ";

// What VisibleText leaves of text, with every byte above 7Eh shown as \xNN too.
std::string PlainAscii(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : host::VisibleText(text)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x7f) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

}  // namespace

bool DoorLogLine(const std::string& line) { return host::AppendLine("duskmoor.log", host::VisibleText(line)); }

void DoorStderrLine(const std::string& text, bool endLine) {
  std::string line = kMark + PlainAscii(text);
  if (endLine) {
    // A terminal in cooked mode turns LF into CR LF itself. Anything else gets CR LF: a
    // terminal in raw mode (the caller's, with --stdio) and a BBS that copies standard error
    // into the caller's stream need the CR, and a log still reads one line.
    termios t{};
    const bool cooked = host::IsTerminal(2) && tcgetattr(2, &t) == 0 && (t.c_oflag & OPOST) && (t.c_oflag & ONLCR);
    line += cooked ? "\n" : "\r\n";
  }
  WriteStderr(line);
}

size_t DoorStderrEcho(uint8_t key) {
  const std::string shown = PlainAscii(std::string(1, static_cast<char>(key)));
  WriteStderr(shown);
  return shown.size();
}

void DoorStderrErase(size_t columns) {
  std::string erase;
  for (size_t i = 0; i < columns; ++i) erase += "\b \b";
  WriteStderr(erase);
}

void DoorStderrEndLine() { WriteStderr("\r\n"); }
