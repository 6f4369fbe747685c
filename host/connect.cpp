#include "host/connect.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/signals.h"
#include "host/syscalls.h"

namespace host {

int ConnectStream(const sockaddr* address, socklen_t length, int timeoutMs, std::string* why) {
  int fd = sys::Socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  int r = sys::Connect(fd, address, length);
  if (r != 0 && errno != EINPROGRESS) {
    *why = std::strerror(errno);
    sys::Close(fd);
    return -1;
  }
  if (r != 0) {
    // The handshake goes on without us; wait for its end, a signal that ends the door, or
    // the time-out. The wait is the network's, so it is measured on the real clock.
    using Steady = std::chrono::steady_clock;
    const Steady::time_point until = Steady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (TerminateSignalled() || HangupSignalled()) {
        *why = "stopped by a signal";
        sys::Close(fd);
        return -1;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
      if (left <= 0) {
        *why = "no answer within " + std::to_string(timeoutMs / 1000) + " seconds";
        sys::Close(fd);
        return -1;
      }
      pollfd p{fd, POLLOUT, 0};
      int n = sys::Poll(&p, 1, static_cast<int>(left));
      if (n > 0) break;
      if (n < 0 && errno != EINTR) {
        *why = std::strerror(errno);
        sys::Close(fd);
        return -1;
      }
    }
    int error = 0;
    socklen_t len = sizeof error;
    if (sys::Getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) {
      *why = std::strerror(error);
      sys::Close(fd);
      return -1;
    }
  }
  // Reads are MSG_DONTWAIT and writes wait in poll(); the descriptor itself blocks, as a
  // socket handed over by a BBS does.
  sys::Fcntl(fd, F_SETFL, sys::Fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace host
