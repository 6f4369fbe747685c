/*
 * Answers questions about paths and users through the sys wrappers, keeping no state of its own.
 * LookAt asks lstat first, for the name itself, then stat, for what it leads to, and access last;
 * StatAt makes the stat call alone. Both fill their common fields through Reached, and a failed
 * lstat or stat ends the look early with errno in Error and the later fields at their defaults.
 */
#include "host/pathfacts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/folder.h"
#include "host/syscalls.h"
#include "host/textfile.h"

namespace host {

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return sys::Realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string OwnerName(uint32_t uid) {
  // A large site's passwd file is well under this; anything bigger is not read.
  constexpr TextLimits kPasswdLimits{size_t{1} << 24, 1 << 20, 4096};
  const std::string fallback = "user " + std::to_string(uid);
  auto lines = ReadLines("/etc/passwd", NameRule::MayBeLink, kPasswdLimits);
  if (!lines) return fallback;
  const std::string id = std::to_string(uid);
  for (const std::string& line : *lines) {
    // name:password:uid:...
    const size_t a = line.find(':');
    // A failed find is passed on as npos, since npos + 1 would wrap to 0 and search from the start
    // again.
    const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    const size_t c = b == std::string::npos ? b : line.find(':', b + 1);
    if (c == std::string::npos || a == 0) continue;
    // For "bbs:x:1000:" a is 3, b is 5 and c is 10, so the four characters from 6 are compared as
    // text; the whole field must match, so 100 does not find 1000.
    if (line.compare(b + 1, c - b - 1, id) == 0) return line.substr(0, a);
  }
  return fallback;
}

namespace {
// What a stat(2) that reached the file tells, the same for every look.
void Reached(const struct stat& st, PathFacts* f) {
  f->Reached = true;
  f->IsRegular = S_ISREG(st.st_mode);
  f->IsFolder = S_ISDIR(st.st_mode);
  f->IsCharDevice = S_ISCHR(st.st_mode);
  f->Owner = st.st_uid;
  f->ModifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}
}  // namespace

PathFacts LookAt(const std::string& path) {
  PathFacts f;
  struct stat lst{}, st{};
  if (sys::Lstat(path.c_str(), &lst) != 0) {
    f.Error = errno;
    return f;
  }
  f.Exists = true;
  f.IsLink = S_ISLNK(lst.st_mode);
  // A dangling link fails here, leaving Exists and IsLink true but Reached false.
  if (sys::Stat(path.c_str(), &st) != 0) {
    f.Error = errno;
    return f;
  }
  Reached(st, &f);
  f.OwnedByOther = st.st_uid != sys::Geteuid();
  f.Readable = sys::Access(path.c_str(), R_OK) == 0;
  f.Writable = sys::Access(path.c_str(), W_OK) == 0;
  if (!f.Writable) f.WriteError = errno;
  return f;
}

PathFacts StatAt(const std::string& path) {
  PathFacts f;
  struct stat st{};
  if (sys::Stat(path.c_str(), &st) != 0) {
    f.Error = errno;
    return f;
  }
  f.Exists = true;
  Reached(st, &f);
  return f;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  FolderReader reader(folder.empty() ? "." : folder);
  // A BBS's node folder holds a handful of files; a huge one is not ours to walk.
  constexpr size_t kMostNames = 4096;
  while (const char* name = reader.Next()) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names.push_back(name);
    if (names.size() >= kMostNames) break;
  }
  return names;
}

// A new entry needs both write and search permission on the folder.
bool MayCreateIn(const std::string& folder) { return sys::Access(folder.c_str(), W_OK | X_OK) == 0; }

bool ChangeFolder(const std::string& path) { return sys::Chdir(path.c_str()) == 0; }

}  // namespace host
