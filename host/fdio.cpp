#include "host/fdio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/fileopen.h"
#include "host/signals.h"

namespace host {

ReadOutcome ReadNow(int fd, uint8_t* buf, size_t cap, bool socket) {
  ReadOutcome out;
  if (fd < 0 || cap == 0) return out;
  for (;;) {
    ssize_t n = socket ? recv(fd, buf, cap, MSG_DONTWAIT) : read(fd, buf, cap);
    if (n > 0) {
      out.Count = static_cast<size_t>(n);
      return out;
    }
    if (n == 0) {
      out.Closed = true;  // end of input
      return out;
    }
    if (errno == EINTR) {
      if (HangupSignalled() || TerminateSignalled()) return out;
      continue;
    }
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
    ssize_t w = socket ? send(fd, data + out.Written, n - out.Written, MSG_NOSIGNAL | MSG_DONTWAIT)
                       : write(fd, data + out.Written, n - out.Written);
    if (w > 0) {
      out.Written += static_cast<size_t>(w);
      waitedMs = 0;  // progress: the budget starts again
      continue;
    }
    if (w < 0 && errno == EINTR) {
      if (HangupSignalled() || TerminateSignalled()) {
        out.Interrupted = true;
        return out;
      }
      continue;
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
      int r = poll(&p, 1, slice);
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
  return poll(&p, 1, ms) > 0;
}

bool IsOpenDescriptor(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

bool IsSocket(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsTerminal(int fd) { return fd >= 0 && isatty(fd) == 1; }

int GetStatusFlags(int fd) { return fcntl(fd, F_GETFL); }

void SetStatusFlags(int fd, int flags) {
  if (fd >= 0 && flags != -1) fcntl(fd, F_SETFL, flags);
}

bool SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool MakeRawTerminal(int fd, termios* saved) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  if (saved) *saved = t;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

void RestoreTerminal(int fd, const termios& saved) { tcsetattr(fd, TCSANOW, &saved); }

}  // namespace host

namespace host {

FileReadResult ReadWholeFile(const std::string& path, std::string* data) {
  ReadResult r = ReadTextFile(path, NameRule::MayBeLink, kSmallTextLimits, data);
  if (r == ReadResult::Ok) return FileReadResult::Ok;
  // Something that is there but no file (a directory, a FIFO, a device) is not read.
  return IsOpenFailure(r) && r != ReadResult::NotAFile ? FileReadResult::OpenFailed : FileReadResult::ReadFailed;
}

bool CanOpenForReading(const std::string& path) {
  int fd = OpenFile(path, O_RDONLY, 0, NameRule::MayBeLink);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace host
