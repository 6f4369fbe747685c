#include "host/textfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

std::string FindCaseBlind(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) return path;
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return path;
  std::string found = path;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

bool AppendLine(const std::string& path, const std::string& line, bool create) {
  int fd = open(FindCaseBlind(path).c_str(), O_WRONLY | O_APPEND | (create ? O_CREAT : 0) | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // One write, so lines of two nodes never interleave.
  bool ok = WriteAll(fd, line + "\r\n");
  return close(fd) == 0 && ok;
}

std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  int fd = open(FindCaseBlind(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    } else if (c == 0x1a && i + 1 == data.size()) {
      // DOS end-of-file mark
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) {
    if (cur.back() == '\r') cur.pop_back();
    lines.push_back(cur);
  }
  return lines;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  return WriteLines(path, lines, "\r\n");
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines, const std::string& lineEnd) {
  int fd = open(FindCaseBlind(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string data;
  for (const auto& l : lines) {
    data += l;
    data += lineEnd;
  }
  bool ok = WriteAll(fd, data);
  return close(fd) == 0 && ok;
}

std::string LineEndOf(const std::string& path) {
  int fd = open(FindCaseBlind(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "\r\n";
  bool bare = false;
  char buf[512];
  char prev = 0;
  for (bool done = false; !done;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') {
        bare = prev != '\r';
        done = true;
        break;
      }
      prev = buf[i];
    }
  }
  close(fd);
  return bare ? "\n" : "\r\n";
}

int64_t FileSize(const std::string& path) {
  struct stat st{};
  if (stat(FindCaseBlind(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileExists(const std::string& path) { return FileSize(path) >= 0; }

bool TruncateFile(const std::string& path) {
  int fd = open(FindCaseBlind(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  return close(fd) == 0;
}

}  // namespace host
