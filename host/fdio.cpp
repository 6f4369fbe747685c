#include "host/fdio.h"

#include <cerrno>

#include "host/fileopen.h"
#include "host/signals.h"
#include "host/syscalls.h"

namespace host {

ReadOutcome ReadNow(int fd, uint8_t* buf, size_t cap, bool socket) {
  ReadOutcome out;
  if (fd < 0 || cap == 0) return out;
  for (;;) {
    ssize_t n = socket ? sys::Recv(fd, buf, cap, MSG_DONTWAIT) : sys::Read(fd, buf, cap);
    if (n > 0) {
      out.Count = static_cast<size_t>(n);
      return out;
    }
    if (n == 0) {
      out.Closed = true;  // end of input
      return out;
    }
    if (errno == EINTR) return out;  // the run is ending on a signal
    if (errno == EAGAIN || errno == EWOULDBLOCK) return out;
    out.Closed = true;  // EIO (pty master gone), ECONNRESET, EBADF...
    out.Error = errno;
    return out;
  }
}

WriteOutcome WriteBudgeted(int fd, const uint8_t* data, size_t n, int budgetMs, bool socket) {
  WriteOutcome out;
  if (fd < 0) {
    out.Broken = true;
    return out;
  }
  int waitedMs = 0;
  while (out.Written < n) {
    ssize_t w = socket ? sys::Send(fd, data + out.Written, n - out.Written, MSG_NOSIGNAL | MSG_DONTWAIT)
                       : sys::Write(fd, data + out.Written, n - out.Written);
    if (w > 0) {
      out.Written += static_cast<size_t>(w);
      waitedMs = 0;  // progress: the budget starts again
      continue;
    }
    if (w < 0 && errno == EINTR) {  // the run is ending on a signal
      out.Interrupted = true;
      return out;
    }
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (waitedMs >= budgetMs) {
        out.TimedOut = true;
        return out;
      }
      // The run is ending: do not wait on a far end that is not reading.
      if (HangupSignalled() || TerminateSignalled()) {
        out.Interrupted = true;
        return out;
      }
      // Wait in slices of at most a second so a signal that races the poll is still seen.
      int slice = budgetMs - waitedMs < 1000 ? budgetMs - waitedMs : 1000;
      pollfd p{fd, POLLOUT, 0};
      int r = sys::Poll(&p, 1, slice);
      if (r < 0 && errno == EINTR) {
        if (HangupSignalled() || TerminateSignalled()) {
          out.Interrupted = true;
          return out;
        }
        continue;
      }
      if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) {
        out.Broken = true;
        return out;
      }
      if (r == 0) waitedMs += slice;
      continue;
    }
    out.Broken = true;
    return out;
  }
  return out;
}

bool WaitForInput(int fd, int ms) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  return sys::Poll(&p, 1, ms) > 0;
}

bool IsOpenDescriptor(int fd) { return fd >= 0 && sys::Fcntl(fd, F_GETFD) != -1; }

bool IsSocket(int fd) {
  struct stat st {};
  return fd >= 0 && sys::Fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsTerminal(int fd) { return fd >= 0 && sys::Isatty(fd) == 1; }

int GetStatusFlags(int fd) { return sys::Fcntl(fd, F_GETFL); }

void SetStatusFlags(int fd, int flags) {
  if (fd >= 0 && flags != -1) sys::Fcntl(fd, F_SETFL, flags);
}

bool SetNonBlocking(int fd) {
  int flags = sys::Fcntl(fd, F_GETFL);
  return flags != -1 && sys::Fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool MakeRawTerminal(int fd, termios* saved) {
  termios t{};
  if (sys::Tcgetattr(fd, &t) != 0) return false;
  if (saved) *saved = t;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return sys::Tcsetattr(fd, TCSANOW, &t) == 0;
}

bool RestoreTerminal(int fd, const termios& saved) {
  return sys::Tcsetattr(fd, TCSANOW, &saved) == 0 || errno != EIO;
}

}  // namespace host

namespace host {

FileReadResult ReadWholeFile(const std::string& path, std::string* data) {
  // *data is emptied on every failure, so a partly read text never reaches the caller.
  ReadResult r = ReadTextFile(path, NameRule::MayBeLink, kSmallTextLimits, data);
  if (r == ReadResult::Ok) return FileReadResult::Ok;
  // Something that is there but no file (a directory, a FIFO, a device) is not read.
  return IsOpenFailure(r) && r != ReadResult::NotAFile ? FileReadResult::OpenFailed : FileReadResult::ReadFailed;
}

bool CanOpenForReading(const std::string& path) {
  int fd = OpenFile(path, O_RDONLY, 0, NameRule::MayBeLink);
  if (fd < 0) return false;
  sys::Close(fd);
  return true;
}

namespace {

// How long a line waits for a standard error that takes nothing (a full pipe or terminal
// nobody reads) before it is dropped; not at all once the run is ending on a signal.
constexpr int kStderrWaitMs = 1000;

}  // namespace

// A terminal or pipe there is written on a non-blocking descriptor of its own (the BBS's
// stays as it is), a socket without waiting, so a reader that has stopped can never hold
// the door.
void WriteStderr(const std::string& bytes) {
  struct stat st{};
  const bool known = sys::Fstat(2, &st) == 0;
  const bool socket = known && S_ISSOCK(st.st_mode);
  int fd = 2;
  if (known && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    fd = sys::Open("/proc/self/fd/2", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = 2;
  }
  size_t done = 0;
  int waitedMs = 0;
  while (done < bytes.size()) {
    ssize_t n = socket ? sys::Send(fd, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL)
                       : sys::Write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    const bool ending = HangupSignalled() || TerminateSignalled();
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !ending && waitedMs < kStderrWaitMs) {
      pollfd p{fd, POLLOUT, 0};
      sys::Poll(&p, 1, 50);
      waitedMs += 50;
      continue;
    }
    break;  // nobody reads it any more: the line is dropped
  }
  if (fd != 2) sys::Close(fd);
}

TerminalOutput TerminalOutputOf(int fd) {
  termios t{};
  if (!IsTerminal(fd) || sys::Tcgetattr(fd, &t) != 0) return TerminalOutput::NotATerminal;
  return (t.c_oflag & OPOST) && (t.c_oflag & ONLCR) ? TerminalOutput::AddsCarriageReturn : TerminalOutput::Raw;
}

void DiscardInput(int fd) {
  if (IsTerminal(fd)) sys::Tcflush(fd, TCIFLUSH);
}

void CloseDescriptor(int fd) {
  if (fd >= 0) sys::Close(fd);
}

}  // namespace host
