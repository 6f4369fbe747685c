#include "editor/editfile.h"

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "host/filelock.h"
#include "host/fileopen.h"
#include "host/syscalls.h"
#include "host/textfile.h"

namespace editor {

std::string DatPath(const std::string& directory) { return host::FindCaseBlind(directory + "/duskmoor.dat"); }

namespace {

std::string Reason() { return std::strerror(errno); }

// The calls on names in a folder held open (or AT_FDCWD). Nothing the editor opens is
// handed on to a program it starts.
int OpenIn(int dir, const std::string& name, int flags, mode_t mode) {
  return host::sys::OpenAt(dir, name.c_str(), flags | O_CLOEXEC, mode);
}
int RenameIn(int fromDir, const std::string& from, int toDir, const std::string& to, unsigned flags) {
  return host::sys::RenameAt(fromDir, from.c_str(), toDir, to.c_str(), flags);
}
int UnlinkIn(int dir, const std::string& name) { return host::sys::UnlinkAt(dir, name.c_str(), 0); }
int MkdirIn(int dir, const std::string& name, mode_t mode) { return host::sys::MkdirAt(dir, name.c_str(), mode); }
int RemoveDirIn(int dir, const std::string& name) { return host::sys::UnlinkAt(dir, name.c_str(), AT_REMOVEDIR); }

constexpr const char* kNotAFile = "It Is No Plain File";

// Reads up to n bytes at offset, going on after short reads; the count read, or -1.
ssize_t ReadFull(int fd, uint8_t* buf, size_t n, off_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = host::sys::Pread(fd, buf + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFull(int fd, const uint8_t* buf, size_t n, off_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = host::sys::Pwrite(fd, buf + done, n - done, offset + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    if (w == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& p : parts) path += "/" + p;
  return path.empty() ? "/" : path;
}

FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

constexpr const char* kTmp = "duskmoor.tmp";
constexpr const char* kReplaced = "duskmoor.dat Was Replaced Since The Editor Opened It";
constexpr const char* kChangedMeanwhile = "duskmoor.dat Was Replaced While It Was Being Packed";

// Where a name leads, looked at one component at a time as the kernel walks it, so that
// every symbolic link on the way is seen with its owner.
struct Resolved {
  int Error = 0;          // errno of the look that failed; ENOENT: nothing there
  std::string Dir, Name;  // the real folder of what is there (no links in it) and its name
  struct stat Found{};    // what is there, not followed
  FileId Entry;           // what is at the name itself
  bool LinkRefused = false;
  uid_t LinkOwner = 0;    // of the first link the rule does not follow
};

// Links the sysop's own folder holds on its way (he chose to work there) are taken as they
// are; from the name on, a link is followed only when root owns it or it has the owner of
// the file finally reached. A link someone else planted could otherwise turn root's pack
// against any file of the system.
Resolved Resolve(const std::string& path) {
  Resolved r;
  char* real = host::sys::Realpath(DirectoryOf(path).c_str(), nullptr);
  if (!real) {
    r.Error = errno;
    return r;
  }
  std::vector<std::string> dir = Components(real);
  free(real);
  std::deque<std::string> todo{BaseName(path)};
  std::vector<uid_t> linkOwners;
  bool first = true;
  for (int links = 0; !todo.empty();) {
    const std::string part = todo.front();
    todo.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!dir.empty()) dir.pop_back();
      continue;
    }
    const std::string at = Joined(dir) + (dir.empty() ? "" : "/") + part;
    struct stat st{};
    if (host::sys::Lstat(at.c_str(), &st) != 0) {
      r.Error = errno;
      return r;
    }
    if (first) r.Entry = IdOf(st);
    first = false;
    if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      ssize_t n = host::sys::Readlink(at.c_str(), target, sizeof target);
      if (n <= 0 || static_cast<size_t>(n) >= sizeof target || ++links > 40) {
        r.Error = n < 0 ? errno : n == 0 ? ENOENT : ELOOP;
        return r;
      }
      linkOwners.push_back(st.st_uid);
      const std::string to(target, static_cast<size_t>(n));
      if (to.front() == '/') dir.clear();
      const std::vector<std::string> parts = Components(to);
      todo.insert(todo.begin(), parts.begin(), parts.end());
      continue;
    }
    if (!todo.empty()) {
      if (!S_ISDIR(st.st_mode)) {
        r.Error = ENOTDIR;
        return r;
      }
      dir.push_back(part);
      continue;
    }
    r.Dir = Joined(dir);
    r.Name = part;
    r.Found = st;
  }
  if (r.Name.empty()) {
    r.Error = EISDIR;  // it ended in a folder ("." or "..")
    return r;
  }
  for (uid_t owner : linkOwners) {
    if (owner != 0 && owner != r.Found.st_uid) {
      r.LinkRefused = true;
      r.LinkOwner = owner;
      break;
    }
  }
  return r;
}

std::string LinkRefusal(const Resolved& r) {
  return "duskmoor.dat: Link Of User " + std::to_string(r.LinkOwner) + " To A File Of User " +
         std::to_string(r.Found.st_uid) + ", Not Followed.";
}

// The folder, opened from the root down without following a link anywhere: a folder on the
// way replaced by a link since it was looked at makes it fail.
int OpenFolder(const std::string& dir) {
  const std::vector<std::string> parts = Components(dir);
  // Only the folder itself needs reading (fsync); those on the way may allow only passing.
  int fd = OpenIn(AT_FDCWD, "/", (parts.empty() ? O_RDONLY : O_PATH) | O_DIRECTORY, 0);
  for (size_t i = 0; fd >= 0 && i < parts.size(); ++i) {
    const int mode = i + 1 == parts.size() ? O_RDONLY : O_PATH;
    int next = OpenIn(fd, parts[i], mode | O_DIRECTORY | O_NOFOLLOW, 0);
    const int err = errno;
    host::sys::Close(fd);
    errno = err;
    fd = next;
  }
  return fd;
}

}  // namespace

OpenResult DuskmoorFile::Open(const std::string& path) {
  Close();
  error_.clear();
  const Resolved r = Resolve(path);
  if (r.Error == ENOENT) return OpenResult::NotFound;  // a link leading nowhere too
  if (r.Error != 0) {
    errno = r.Error;
    error_ = r.Error == ENOTDIR || r.Error == EISDIR ? kNotAFile : Reason();
    return OpenResult::Failed;
  }
  // A FIFO or a device is not even opened.
  if (!S_ISREG(r.Found.st_mode)) {
    error_ = kNotAFile;
    return OpenResult::Failed;
  }
  if (r.LinkRefused) {
    error_ = LinkRefusal(r);
    return OpenResult::LinkRefused;
  }
  int dir = OpenFolder(r.Dir);
  if (dir < 0) {
    error_ = errno == ELOOP || errno == ENOTDIR ? kReplaced : Reason();
    return OpenResult::Failed;
  }
  int fd = OpenIn(dir, r.Name, O_RDWR | O_NOFOLLOW | host::kOpenByNameFlags, 0);
  if (fd < 0) {
    const int err = errno;
    host::sys::Close(dir);
    if (err == ENOENT) return OpenResult::NotFound;
    errno = err;
    error_ = err == ELOOP ? kReplaced : Reason();
    return OpenResult::Failed;
  }
  struct stat st{};
  if (!host::AcceptOpened(fd, host::NameRule::MayBeLink) || host::sys::Fstat(fd, &st) != 0) {
    host::sys::Close(fd);
    host::sys::Close(dir);
    error_ = kNotAFile;
    return OpenResult::Failed;
  }
  // The owner the rule was checked against is the owner of what was opened.
  if (IdOf(st) != IdOf(r.Found)) {
    host::sys::Close(fd);
    host::sys::Close(dir);
    error_ = kReplaced;
    return OpenResult::Failed;
  }
  if (host::TryLockRange(fd, kDoorRunningLockOffset, kDoorRunningLockLength, true) == host::RangeLock::Held) {
    host::sys::Close(fd);
    host::sys::Close(dir);
    return OpenResult::NodeRunning;
  }
  // Any other refusal means this system cannot lock the file at all; then the warning
  // screen is the only guard, as it always was.
  fd_ = fd;
  dir_ = dir;
  name_ = r.Name;
  path_ = path;
  entry_ = r.Entry;
  file_ = IdOf(st);
  return OpenResult::Ok;
}

void DuskmoorFile::Close() {
  if (fd_ >= 0) host::sys::Close(fd_);
  if (dir_ >= 0) host::sys::Close(dir_);
  fd_ = dir_ = -1;
}

std::string DuskmoorFile::StillTheSame(bool* missing) const {
  *missing = false;
  struct stat st{};
  if (host::sys::Lstat(path_.c_str(), &st) != 0) {
    *missing = errno == ENOENT;
    return Reason();
  }
  if (IdOf(st) != entry_) return kReplaced;
  const Resolved r = Resolve(path_);
  if (r.Error != 0) {
    *missing = r.Error == ENOENT;
    errno = r.Error;
    return Reason();
  }
  if (r.LinkRefused) return LinkRefusal(r);
  if (IdOf(r.Found) != file_) return kReplaced;
  // And in the folder it was opened in, under the same name.
  if (host::sys::Fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    *missing = errno == ENOENT;
    return Reason();
  }
  return IdOf(st) == file_ ? "" : kReplaced;
}

int64_t DuskmoorFile::RecordCount() const {
  struct stat st{};
  if (fd_ < 0 || host::sys::Fstat(fd_, &st) != 0) return 0;
  return st.st_size / static_cast<off_t>(DuskmoorRecord::Size);
}

bool DuskmoorFile::ReadRecord(int64_t n, DuskmoorRecord& rec) {
  if (fd_ < 0) return false;
  DuskmoorRecord got;
  ssize_t r = ReadFull(fd_, got.Bytes.data(), DuskmoorRecord::Size,
                       static_cast<off_t>(n * static_cast<int64_t>(DuskmoorRecord::Size)));
  if (r != static_cast<ssize_t>(DuskmoorRecord::Size)) {
    error_ = r < 0 ? Reason() : "short record";
    return false;
  }
  rec = got;
  return true;
}

int64_t DuskmoorFile::ReadRecords(int64_t n, int64_t count, uint8_t* buf) {
  if (fd_ < 0) return -1;
  const int64_t size = static_cast<int64_t>(DuskmoorRecord::Size);
  ssize_t r = ReadFull(fd_, buf, static_cast<size_t>(count * size), static_cast<off_t>(n * size));
  if (r < 0) {
    error_ = Reason();
    return -1;
  }
  return static_cast<int64_t>(r) / size;
}

bool DuskmoorFile::WriteRecord(int64_t n, const DuskmoorRecord& rec) {
  if (fd_ < 0) return false;
  if (!WriteFull(fd_, rec.Bytes.data(), DuskmoorRecord::Size,
                 static_cast<off_t>(n * static_cast<int64_t>(DuskmoorRecord::Size)))) {
    error_ = Reason();
    return false;
  }
  return true;
}

namespace {

constexpr const char* kTmpReplaced = "duskmoor.tmp Was Replaced While It Was Being Packed";

// A folder of the pack's own beside duskmoor.dat, made by it with room for its owner only:
// what is in it no one else can change, so a file checked there stays the file checked.
class Staging {
 public:
  explicit Staging(int dir) : dir_(dir) {}
  ~Staging() { Remove(); }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // False, with errno set, when no such folder could be made.
  bool Make() {
    for (int i = 0; i < 100; ++i) {
      const std::string name = "duskmoor.pack." + std::to_string(host::sys::Getpid()) + (i > 0 ? "." + std::to_string(i) : "");
      if (MkdirIn(dir_, name, 0700) != 0) {
        if (errno == EEXIST) continue;
        return false;
      }
      int fd = OpenIn(dir_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
      struct stat st{};
      // The folder opened must be the one made: someone else's, put at the name meanwhile,
      // has another owner. The umask may have taken the owner's own rights.
      if (fd < 0 || host::sys::Fstat(fd, &st) != 0 || st.st_uid != host::sys::Geteuid() || host::sys::Fchmod(fd, 0700) != 0) {
        if (fd >= 0) host::sys::Close(fd);
        errno = EPERM;
        return false;
      }
      fd_ = fd;
      name_ = name;
      id_ = IdOf(st);
      return true;
    }
    errno = EEXIST;
    return false;
  }
  int Fd() const { return fd_; }
  // Removes the folder, when it is still at its name (it is empty by then).
  void Remove() {
    if (fd_ < 0) return;
    struct stat st{};
    if (host::sys::Fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(st) == id_) RemoveDirIn(dir_, name_);
    host::sys::Close(fd_);
    fd_ = -1;
  }

 private:
  int dir_;
  int fd_ = -1;
  std::string name_;
  FileId id_;
};

bool IsFile(int dir, const char* name, const FileId& id) {
  struct stat st{};
  return host::sys::Fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && IdOf(st) == id;
}

}  // namespace

PackResult PackDuskmoorFile(DuskmoorFile& file, const StopCheck& stop) {
  PackResult result;
  if (!file.IsOpen()) {
    result.Message = "duskmoor.dat Is Not Open";
    return result;
  }
  bool missing = false;
  std::string changed = file.StillTheSame(&missing);
  if (missing) {
    result.Result = PackResult::NotFound;
    return result;
  }
  if (!changed.empty()) {
    result.Message = changed;
    return result;
  }
  const int in = file.fd_, dir = file.dir_;
  const std::string& name = file.name_;
  struct stat st{};
  if (host::sys::Fstat(in, &st) != 0) {
    result.Message = "Could Not Open duskmoor.dat: " + Reason();
    return result;
  }
  const mode_t mode = st.st_mode & 07777;

  int out = -1;
  auto fail = [&](const std::string& what) {
    result.Message = what + ": " + Reason();
    if (out >= 0) host::sys::Close(out);
    UnlinkIn(dir, kTmp);
    result.Kept = result.Dropped = 0;
    return result;
  };

  // A pack killed part way leaves a duskmoor.tmp behind, and anyone who can write the
  // folder can put a link there: the name goes, never what it leads to, and the file is
  // made new under it or not at all.
  struct stat there{};
  if (UnlinkIn(dir, kTmp) != 0 && errno != ENOENT && host::sys::Fstatat(dir, kTmp, &there, AT_SYMLINK_NOFOLLOW) == 0)
    return fail("Could Not Remove The Old duskmoor.tmp");
  // Counted once a hard link planted at duskmoor.tmp is gone.
  if (host::sys::Fstat(in, &st) != 0 || st.st_nlink > 1) {
    result.Message = "duskmoor.dat Has A Second Name (A Hard Link) A Pack Would Cut Off; Link It Symbolically";
    return result;
  }
  out = OpenIn(dir, kTmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | host::kOpenByNameFlags, 0600);
  if (out < 0) {
    // Not ours: whatever came to be at the name is not removed by us.
    result.Message = std::string("Could Not Create duskmoor.tmp: ") + Reason();
    return result;
  }
  if (!host::AcceptOpened(out, host::NameRule::OwnNameOnly)) return fail("Could Not Create duskmoor.tmp");
  // The doors run as the BBS's user: a file that came to belong to whoever ran the pack
  // would lock every node out. Where the owner cannot be given, the pack does not go on.
  if (host::sys::Fchown(out, st.st_uid, st.st_gid) != 0) {
    const int refused = errno;
    struct stat made{};
    if (host::sys::Fstat(out, &made) != 0 || made.st_uid != st.st_uid || made.st_gid != st.st_gid) {
      errno = refused;
      return fail("Could Not Give duskmoor.tmp The Owner And Group Of duskmoor.dat");
    }
  }
  // After the owner: a change of owner clears the set-id bits. Any umask is overridden.
  if (host::sys::Fchmod(out, mode) != 0) return fail("Could Not Give duskmoor.tmp The Permissions Of duskmoor.dat");

  // A block at a time; the records kept are moved together within it and written at once.
  const size_t size = DuskmoorRecord::Size;
  std::vector<uint8_t> block(static_cast<size_t>(DuskmoorFile::kBlockRecords) * size);
  off_t readAt = 0, writeAt = 0;
  for (;;) {
    if (stop && stop()) {
      fail("Stopped");
      result.Result = PackResult::Stopped;
      result.Message = "The Pack Was Stopped";
      return result;
    }
    ssize_t r = ReadFull(in, block.data(), block.size(), readAt);
    if (r < 0) return fail("Could Not Read duskmoor.dat");
    // A short tail is no record: the door never counts it either.
    const size_t got = static_cast<size_t>(r) / size;
    size_t kept = 0;
    for (size_t i = 0; i < got; ++i) {
      const uint8_t* at = block.data() + i * size;
      DuskmoorRecord rec;
      std::memcpy(rec.Bytes.data(), at, size);
      if (rec.MarkedForDeletion() != 0) {
        ++result.Dropped;
        continue;
      }
      if (kept != i) std::memmove(block.data() + kept * size, at, size);
      ++kept;
    }
    if (kept > 0 && !WriteFull(out, block.data(), kept * size, writeAt)) return fail("Could Not Write duskmoor.tmp");
    writeAt += static_cast<off_t>(kept * size);
    result.Kept += static_cast<int64_t>(kept);
    readAt += static_cast<off_t>(got * size);
    if (static_cast<size_t>(r) < block.size()) break;
  }
  if (host::sys::Fsync(out) != 0) return fail("Could Not Flush duskmoor.tmp To Disk");
  // The file written is known from here on by a descriptor held open until the names have
  // changed: a name can be swapped by anyone who may write the folder, and a closed file's
  // inode could be freed and its number given to whatever is put in its place.
  struct stat written{};
  const int hold = host::sys::Fcntl(out, F_DUPFD_CLOEXEC, 0);
  if (hold < 0 || host::sys::Fstat(hold, &written) != 0) {
    if (hold >= 0) host::sys::Close(hold);
    return fail("Could Not Close duskmoor.tmp");
  }
  const FileId ours = IdOf(written);
  int closing = out;
  out = -1;
  if (host::sys::Close(closing) != 0) {
    const int err = errno;
    host::sys::Close(hold);
    errno = err;
    return fail("Could Not Close duskmoor.tmp");
  }

  // duskmoor.tmp goes into the pack's own folder, and there it is checked to be the file
  // written: between that check and the exchange of names no one else can change it.
  Staging staging(dir);
  auto refuse = [&](const std::string& message) {
    UnlinkIn(staging.Fd(), kTmp);  // the name only: it may be something else's link
    staging.Remove();
    host::sys::Close(hold);
    result.Message = message;
    result.Kept = result.Dropped = 0;
    return result;
  };
  if (!staging.Make()) {
    const int err = errno;
    host::sys::Close(hold);
    errno = err;
    return fail("Could Not Make A Folder To Pack In");
  }
  if (RenameIn(dir, kTmp, staging.Fd(), kTmp, 0) != 0) {
    if (errno == ENOENT) return refuse(kTmpReplaced);
    const int err = errno;
    UnlinkIn(dir, kTmp);
    errno = err;
    return refuse("Could Not Rename duskmoor.tmp To duskmoor.dat: " + Reason());
  }
  if (!IsFile(staging.Fd(), kTmp, ours)) return refuse(kTmpReplaced);

  // The copy took a while: look again right before the names change.
  changed = file.StillTheSame(&missing);
  if (missing || !changed.empty()) return refuse(missing ? "duskmoor.dat Was Removed While It Was Being Packed" : changed);
  // Something may still come to be at duskmoor.dat between that look and the exchange. So
  // the two names are exchanged, and what came out is checked to be the file opened; if it
  // is not, it goes back where it was and the new file goes. Nothing is written through a
  // name here: the worst a change at the last moment can do is have the pack refused.
  bool exchanged = RenameIn(staging.Fd(), kTmp, dir, name, RENAME_EXCHANGE) == 0;
  if (!exchanged && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
    // A file system that cannot exchange names: the plain rename right after the look.
    if (RenameIn(staging.Fd(), kTmp, dir, name, 0) != 0)
      return refuse("Could Not Rename duskmoor.tmp To duskmoor.dat: " + Reason());
  } else if (!exchanged) {
    return refuse("Could Not Rename duskmoor.tmp To duskmoor.dat: " + Reason());
  } else if (!IsFile(staging.Fd(), kTmp, file.file_)) {
    RenameIn(staging.Fd(), kTmp, dir, name, RENAME_EXCHANGE);
    return refuse(kChangedMeanwhile);
  } else {
    UnlinkIn(staging.Fd(), kTmp);  // the old file's name
  }
  staging.Remove();
  host::sys::Close(hold);

  result.Result = PackResult::Done;
  if (host::sys::Fsync(dir) != 0) result.Message = "The Directory Could Not Be Flushed To Disk: " + Reason();
  return result;
}

PackResult PackDuskmoorFile(const std::string& directory) {
  PackResult result;
  DuskmoorFile file;
  switch (file.Open(DatPath(directory))) {
    case OpenResult::Ok:
      return PackDuskmoorFile(file, {});
    case OpenResult::NotFound:
      result.Result = PackResult::NotFound;
      return result;
    case OpenResult::NodeRunning:
      result.Message = "A Node Is Running Duskmoor Right Now";
      return result;
    case OpenResult::LinkRefused:
      result.Message = file.Error();
      return result;
    case OpenResult::Failed:
      result.Message = "Could Not Open duskmoor.dat: " + file.Error();
      return result;
  }
  return result;
}

}  // namespace editor
