/*
 * Turns a failed open or read into a reason the sysop can read. WhyNotReadable tries the file
 * again and hands the errno of a failed open to WhyFailed, which looks at the name itself when
 * that number says too little. FileCause puts the absolute path in front.
 */
#include "host/filewhy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/syscalls.h"

namespace host {

// Works on the text, so links and ".." stay: "./a/../b" in /bbs gives "/bbs/a/../b". If the
// current folder cannot be had, the path comes back unchanged.
std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buf[4096];
  if (!sys::Getcwd(buf, sizeof buf)) return path;
  std::string p = path;
  while (p.rfind("./", 0) == 0) p.erase(0, 2);
  std::string cwd = buf;
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + p;
}

std::string WhyFailed(const std::string& path, int err) {
  if (err == EINVAL || err == 0) {
    struct stat st{};
    if (sys::Lstat(path.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        struct stat to{};
        if (sys::Stat(path.c_str(), &to) != 0) return "Is a symbolic link that leads nowhere";
        // The target's kind replaces the link's, so the checks below report a link to a directory
        // as a directory.
        if (!S_ISREG(to.st_mode)) st = to;
        else return "Is a symbolic link, where the file itself must be";
      }
      if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
      if (S_ISFIFO(st.st_mode)) return "Is a FIFO, not a file";
      if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "Is a device, not a file";
      if (S_ISSOCK(st.st_mode)) return "Is a socket, not a file";
      if (S_ISREG(st.st_mode) && st.st_nlink > 1) return "Has a second hard link, where it must have one name";
    }
  }
  // Also reached when the look above found nothing to name; an err of 0 would read as success, so
  // EIO stands in.
  return std::strerror(err == 0 ? EIO : err);
}

std::string WhyNotReadable(const std::string& path, NameRule rule, const TextLimits& limits) {
  OpenFailure why = OpenFailure::None;
  int fd = OpenFile(path, O_RDONLY, 0, rule, &why);
  if (fd < 0) return WhyFailed(path, errno);
  sys::Close(fd);
  std::string data;
  switch (ReadTextFile(path, rule, limits, &data)) {
    case ReadResult::Ok: return "";
    case ReadResult::TooLarge:
      return "Larger than the file can be (over " + std::to_string(limits.MaxBytes / 1024) + " KiB, " +
             std::to_string(limits.MaxLines) + " lines or " + std::to_string(limits.MaxLineBytes) +
             " bytes a line)";
    case ReadResult::ReadFailed: return std::strerror(EIO);
    default: return WhyFailed(path, errno);
  }
}

std::string FileCause(const std::string& path, const std::string& reason) {
  return AbsolutePath(path) + ": " + reason;
}

}  // namespace host
