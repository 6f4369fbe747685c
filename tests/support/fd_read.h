// Reading the test's end of a pipe, socket or terminal until the bytes it waits for arrive:
// the door's output comes when the door gets to it, so a test waits for it, bounded.
#pragma once
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace fdread {

using Clock = std::chrono::steady_clock;

inline int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The bound on a wait for output a working door is sure to send: far past anything a loaded
// machine takes, so only a door that hangs reaches it.
constexpr int kHangMs = 240000;

// Reads from fd into *seen until it holds needle, the other side closes, or ms pass.
inline bool ReadUntil(int fd, std::string* seen, const std::string& needle, int ms = kHangMs) {
  auto start = Clock::now();
  while (seen->find(needle) == std::string::npos) {
    int left = ms - static_cast<int>(MsSince(start));
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return seen->find(needle) != std::string::npos;
    seen->append(buf, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace fdread
