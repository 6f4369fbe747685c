/*
 * Switches, names and tests folders and writes out a whole text, through the host::sys wrappers so
 * that a test's replacement is reached too.
 */
#include "host/startupio.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/syscalls.h"

namespace host {

bool EnterFolder(const std::string& path, std::string* why) {
  if (sys::Chdir(path.c_str()) == 0) return true;
  if (why) *why = std::strerror(errno);
  return false;
}

std::string CurrentFolder() {
  // However long the name is: the buffer grows until it fits.
  for (std::string buf(4096, '\0');; buf.resize(buf.size() * 2)) {
    // c_str() ends the result at the terminator instead of at the buffer's full length.
    if (sys::Getcwd(buf.data(), buf.size())) return buf.c_str();
    if (errno != ERANGE) return "";
  }
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return sys::Stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = sys::Write(fd, text.data() + done, text.size() - done);
    // A count of 0 fails too: repeating it might never move done forward.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace host
