// What the kernel shows of a running door under /proc, and the door's output without its
// cursor and colour sequences: what the whole-process tests look at.
#pragma once
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace procview {

// The last name of the file a descriptor of this process is open on, in capitals (the game
// finds names without regard to case); "" when /proc will not say.
inline std::string UpperFileNameOf(int fd) {
  char target[4096];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
  if (n <= 0) return "";
  std::string name(target, static_cast<size_t>(n));
  name = name.substr(name.rfind('/') + 1);
  for (char& ch : name)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return name;
}

// The directory ctest gives the built programs in, or "" outside ctest.
inline std::string BinaryDir() {
  const char* d = std::getenv("DM_BINARY_DIR");
  return d ? d : "";
}

inline std::string ReadProcFile(pid_t pid, const std::string& file) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + file;
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// The system call a sleeping process is in (its number on this machine), or -1.
inline long SleepingIn(pid_t pid) {
  const std::string text = ReadProcFile(pid, "syscall");
  return text.empty() || text[0] < '0' || text[0] > '9' ? -1 : std::atol(text.c_str());
}

// A counter of /proc/<pid>/status or /proc/<pid>/io ("name:" then a number); -1 if absent.
inline int64_t ProcCounter(pid_t pid, const std::string& file, const std::string& name) {
  const std::string text = ReadProcFile(pid, file);
  const size_t at = text.find(name + ":");
  return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + name.size() + 1);
}

// poll() as the door makes it: arm64 has only ppoll, 32-bit machines with 64-bit time
// ppoll_time64.
inline bool IsPollCall(long call) {
#ifdef SYS_poll
  if (call == SYS_poll) return true;
#endif
#ifdef SYS_ppoll_time64
  if (call == SYS_ppoll_time64) return true;
#endif
  return call == SYS_ppoll;
}

// The text without its ESC [ ... sequences.
inline std::string WithoutCsi(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7e)) ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

}  // namespace procview
