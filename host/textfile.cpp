#include "host/textfile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/folder.h"
#include "host/syscalls.h"

namespace host {

namespace {
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = sys::Write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Present(const std::string& path) {
  struct stat st{};
  return sys::Lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name matches `name` without regard to case, or empty.
std::string MatchIn(const std::string& dir, const std::string& name) {
  FolderReader folder(dir);
  while (const char* entry = folder.Next())
    if (strcasecmp(entry, name.c_str()) == 0) return entry;
  return "";
}

std::string LineEndOfText(const std::string& data) {
  size_t lf = data.find('\n');
  if (lf == std::string::npos) return "\r\n";
  // The first LF alone decides: "a\r\nb\n" counts as CR LF. Testing lf > 0 keeps an LF at the very
  // start from looking before the data.
  return lf > 0 && data[lf - 1] == '\r' ? "\r\n" : "\n";
}

// A final line end adds no empty line: "a\r\nb\n" and "a\nb" both give "a" and "b". One CR before
// an LF is dropped; 0x1a is skipped only as the last byte and is plain text elsewhere.
std::vector<std::string> SplitLines(const std::string& data) {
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
}  // namespace

namespace {
// What FindCaseBlind found: the name, whether something was there, and, when it was the
// name itself, its lstat(2) (else lookErr is that look's errno).
struct Found {
  std::string Path;
  bool Present = false;
  bool Looked = false;  // st is the lstat of Path
  int LookErr = 0;
  struct stat St{};
};

Found FindCaseBlindLooking(const std::string& path) {
  Found f;
  if (sys::Lstat(path.c_str(), &f.St) == 0) {
    f.Path = path;
    f.Present = f.Looked = true;
    return f;
  }
  f.LookErr = errno;
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string match = MatchIn(dir, name);
  if (match.empty()) {
    f.Path = path;
    return f;
  }
  f.Path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + match;
  f.Present = true;
  return f;
}

// Nothing at the name nor under any case of it, as the open would find too.
bool SurelyMissing(const Found& f) { return !f.Present && (f.LookErr == ENOENT || f.LookErr == ENOTDIR); }

int OpenFound(const Found& f, int flags, mode_t mode, NameRule rule, struct stat* opened = nullptr) {
  return f.Looked ? OpenFileLooked(f.Path, flags, mode, rule, f.St, nullptr, opened)
                  : OpenFile(f.Path, flags, mode, rule, nullptr, opened);
}

ReadResult ReadFound(const Found& f, NameRule rule, const TextLimits& limits, std::string* data) {
  if (SurelyMissing(f)) {
    data->clear();
    return ReadResult::NotFound;
  }
  return f.Looked ? ReadTextFileLooked(f.Path, rule, limits, f.St, data) : ReadTextFile(f.Path, rule, limits, data);
}
}  // namespace

std::string FindCaseBlind(const std::string& path) { return FindCaseBlindLooking(path).Path; }

ReadResult ReadTextFileCaseBlind(const std::string& path, NameRule rule, const TextLimits& limits, std::string* data) {
  return ReadFound(FindCaseBlindLooking(path), rule, limits, data);
}

std::string FindCaseBlindPath(const std::string& path) {
  if (Present(path)) return path;
  std::string done = !path.empty() && path[0] == '/' ? "/" : "";
  // At the top of each round `done` holds the part already matched, empty or ending in "/", and
  // `at` is where the next component starts in `path`. Empty components, "." and ".." are copied
  // without a lookup.
  size_t at = done.size();
  for (;;) {
    size_t slash = path.find('/', at);
    std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (!part.empty() && part != "." && part != ".." && !Present(done + part)) {
      std::string match = MatchIn(done.empty() ? "." : done, part);
      if (match.empty()) return done + path.substr(at);  // nothing beyond it can be found either
      part = match;
    }
    done += part;
    if (slash == std::string::npos) return done;
    done += '/';
    at = slash + 1;
  }
}

bool AppendLine(const std::string& path, const std::string& line, bool create) {
  int fd = OpenFound(FindCaseBlindLooking(path), O_WRONLY | O_APPEND | (create ? O_CREAT : 0), kLogFileMode,
                     NameRule::OwnNameOnly);
  if (fd < 0) return false;
  // One write, so lines of two nodes never interleave.
  bool ok = WriteAll(fd, line + "\r\n");
  return sys::Close(fd) == 0 && ok;
}

namespace {
// The file AppendLineKeptOpen keeps: the name it was asked for, which was that file's own,
// and which file that was. The descriptor holds the file, so no other can take its number.
struct KeptLineFile {
  std::string Path;
  int Fd = -1;
  dev_t Dev = 0;
  ino_t Ino = 0;
};
KeptLineFile kept_line_file;
}  // namespace

bool AppendLineKeptOpen(const std::string& path, const std::string& line, bool create) {
  KeptLineFile& kept = kept_line_file;
  if (kept.Fd >= 0 && kept.Path == path) {
    struct stat st{};
    if (sys::Lstat(path.c_str(), &st) == 0 && st.st_dev == kept.Dev && st.st_ino == kept.Ino &&
        S_ISREG(st.st_mode) && st.st_nlink == 1)
      return WriteAll(kept.Fd, line + "\r\n");
  }
  CloseKeptLineFile();
  const Found f = FindCaseBlindLooking(path);
  struct stat opened{};
  int fd = OpenFound(f, O_WRONLY | O_APPEND | (create ? O_CREAT : 0), kLogFileMode, NameRule::OwnNameOnly, &opened);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, line + "\r\n");
  // Under another case the exact name may appear later, and an open would take that one.
  if (f.Path != path) return sys::Close(fd) == 0 && ok;
  kept = {path, fd, opened.st_dev, opened.st_ino};
  return ok;
}

void CloseKeptLineFile() {
  if (kept_line_file.Fd >= 0) sys::Close(kept_line_file.Fd);
  kept_line_file = {};
}

std::optional<TextLines> ReadTextLines(const std::string& path, NameRule rule, const TextLimits& limits) {
  std::string data;
  if (ReadFound(FindCaseBlindLooking(path), rule, limits, &data) != ReadResult::Ok) return std::nullopt;
  TextLines text;
  text.LineEnd = LineEndOfText(data);
  text.Lines = SplitLines(data);
  return text;
}

std::optional<std::vector<std::string>> ReadLines(const std::string& path, NameRule rule, const TextLimits& limits) {
  auto text = ReadTextLines(path, rule, limits);
  if (!text) return std::nullopt;
  return std::move(text->Lines);
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  return WriteLines(path, lines, "\r\n");
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines, const std::string& lineEnd) {
  int fd = OpenFound(FindCaseBlindLooking(path), O_WRONLY | O_CREAT | O_TRUNC, 0644, NameRule::OwnNameOnly);
  if (fd < 0) return false;
  std::string data;
  for (const auto& l : lines) {
    data += l;
    data += lineEnd;
  }
  bool ok = WriteAll(fd, data);
  return sys::Close(fd) == 0 && ok;
}

std::string LineEndOf(const std::string& path) {
  auto text = ReadTextLines(path, NameRule::MayBeLink);
  return text ? text->LineEnd : "\r\n";
}

std::string BesideLinkedFile(const std::string& path, const std::string& name) {
  struct stat st{};
  if (sys::Lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
  char* real = sys::Realpath(path.c_str(), nullptr);
  if (!real) return name;
  std::string file = real;
  free(real);
  return file.substr(0, file.rfind('/') + 1) + name;
}

int64_t FileSize(const std::string& path) {
  struct stat st{};
  if (sys::Stat(FindCaseBlind(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileExists(const std::string& path) {
  const Found f = FindCaseBlindLooking(path);
  // A name only the listing gave is looked at still: it may have gone since.
  return f.Looked || (f.Present && Present(f.Path));
}

bool TruncateFile(const std::string& path) {
  int fd = OpenFile(FindCaseBlind(path), O_WRONLY | O_CREAT | O_TRUNC, 0644, NameRule::OwnNameOnly);
  if (fd < 0) return false;
  return sys::Close(fd) == 0;
}

bool CreateIfMissing(const std::string& path) {
  const Found f = FindCaseBlindLooking(path);
  if (f.Looked || (f.Present && Present(f.Path))) return false;
  int fd = OpenFile(f.Path, O_WRONLY | O_CREAT | O_EXCL, kLogFileMode, NameRule::OwnNameOnly);
  if (fd < 0) return false;
  return sys::Close(fd) == 0;
}

bool EmptyIfLarger(const std::string& path, int64_t bytes) {
  const Found f = FindCaseBlindLooking(path);
  // A plain file the look found small enough needs no open: the open's fstat would say so too.
  if (f.Looked && S_ISREG(f.St.st_mode) && f.St.st_size <= bytes) return false;
  int fd = OpenFound(f, O_WRONLY, 0, NameRule::OwnNameOnly);
  if (fd < 0) return false;
  struct stat st{};
  bool emptied = false;
  if (sys::Fstat(fd, &st) == 0 && st.st_size > bytes) {
    emptied = sys::Ftruncate(fd, 0) == 0;
  }
  sys::Close(fd);
  return emptied;
}

}  // namespace host
