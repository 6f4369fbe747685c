#include "editor/editfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/fileopen.h"
#include "host/textfile.h"

namespace editor {

int FileOps::Open(const std::string& path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}
ssize_t FileOps::Read(int fd, void* buf, size_t n, off_t offset) { return ::pread(fd, buf, n, offset); }
ssize_t FileOps::Write(int fd, const void* buf, size_t n, off_t offset) { return ::pwrite(fd, buf, n, offset); }
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()); }
int FileOps::Unlink(const std::string& path) { return ::unlink(path.c_str()); }

FileOps& SystemFileOps() {
  static FileOps ops;
  return ops;
}

std::string DatPath(const std::string& directory) { return host::FindCaseBlind(directory + "/duskmoor.dat"); }
std::string TmpPath(const std::string& directory) { return directory + "/duskmoor.tmp"; }

namespace {

std::string Reason() { return std::strerror(errno); }

constexpr const char* kNotAFile = "It Is No Plain File";

// Reads up to n bytes at offset, going on after short reads; the count read, or -1.
ssize_t ReadFull(FileOps& ops, int fd, uint8_t* buf, size_t n, off_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ops.Read(fd, buf + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFull(FileOps& ops, int fd, const uint8_t* buf, size_t n, off_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ops.Write(fd, buf + done, n - done, offset + static_cast<off_t>(done));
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

}  // namespace

OpenResult DuskmoorFile::Open(const std::string& path) {
  Close();
  error_.clear();
  // A link is followed (one realm linked into several node folders); a FIFO or a device is
  // not even opened.
  if (!host::NothingElseAt(path, host::NameRule::MayBeLink)) {
    error_ = kNotAFile;
    return OpenResult::Failed;
  }
  int fd = ops_.Open(path, O_RDWR | host::kOpenByNameFlags, 0);
  if (fd < 0) {
    if (errno == ENOENT) return OpenResult::NotFound;
    error_ = Reason();
    return OpenResult::Failed;
  }
  if (!host::AcceptOpened(fd, host::NameRule::MayBeLink)) {
    ops_.Close(fd);
    error_ = kNotAFile;
    return OpenResult::Failed;
  }
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(kDoorRunningLockOffset);
  fl.l_len = static_cast<off_t>(kDoorRunningLockLength);
  fl.l_pid = 0;
  if (fcntl(fd, F_OFD_SETLK, &fl) != 0 && (errno == EAGAIN || errno == EACCES)) {
    ops_.Close(fd);
    return OpenResult::NodeRunning;
  }
  // Any other refusal means this system cannot lock the file at all; then the warning
  // screen is the only guard, as it always was.
  fd_ = fd;
  return OpenResult::Ok;
}

void DuskmoorFile::Close() {
  if (fd_ >= 0) ops_.Close(fd_);
  fd_ = -1;
}

int64_t DuskmoorFile::RecordCount() const {
  struct stat st{};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return 0;
  return st.st_size / static_cast<off_t>(DuskmoorRecord::Size);
}

bool DuskmoorFile::ReadRecord(int64_t n, DuskmoorRecord& rec) {
  if (fd_ < 0) return false;
  DuskmoorRecord got;
  ssize_t r = ReadFull(ops_, fd_, got.Bytes.data(), DuskmoorRecord::Size,
                       static_cast<off_t>(n * static_cast<int64_t>(DuskmoorRecord::Size)));
  if (r != static_cast<ssize_t>(DuskmoorRecord::Size)) {
    error_ = r < 0 ? Reason() : "short record";
    return false;
  }
  rec = got;
  return true;
}

bool DuskmoorFile::WriteRecord(int64_t n, const DuskmoorRecord& rec) {
  if (fd_ < 0) return false;
  if (!WriteFull(ops_, fd_, rec.Bytes.data(), DuskmoorRecord::Size,
                 static_cast<off_t>(n * static_cast<int64_t>(DuskmoorRecord::Size)))) {
    error_ = Reason();
    return false;
  }
  return true;
}

PackResult PackDuskmoorFile(const std::string& directory, FileOps& ops) {
  PackResult result;
  // A link at duskmoor.dat stays a link: the file it leads to is the one packed, in place.
  std::string dat = DatPath(directory);
  if (char* real = realpath(dat.c_str(), nullptr)) {
    dat = real;
    free(real);
  }
  const std::string tmp = DirectoryOf(dat) + "/duskmoor.tmp";

  int in = -1;
  if (!host::NothingElseAt(dat, host::NameRule::MayBeLink))
    errno = ELOOP;
  else  // resolved already: a link found at the name now was put there meanwhile
    in = ops.Open(dat, O_RDONLY | O_NOFOLLOW | host::kOpenByNameFlags, 0);
  if (in < 0) {
    if (errno == ENOENT) {
      result.Result = PackResult::NotFound;
      return result;
    }
    result.Message = "Could Not Open duskmoor.dat: " + (errno == ELOOP ? std::string(kNotAFile) : Reason());
    return result;
  }
  struct stat st{};
  if (!host::AcceptOpened(in, host::NameRule::MayBeLink) || fstat(in, &st) != 0) {
    result.Message = std::string("Could Not Open duskmoor.dat: ") + kNotAFile;
    ops.Close(in);
    return result;
  }
  const mode_t mode = st.st_mode & 07777;

  int out = -1;
  auto fail = [&](const std::string& what) {
    result.Message = what + ": " + Reason();
    if (out >= 0) ops.Close(out);
    ops.Close(in);
    ops.Unlink(tmp);
    result.Kept = result.Dropped = 0;
    return result;
  };

  // A pack killed part way leaves a duskmoor.tmp behind, and anyone who can write the
  // folder can put a link there: the name goes, never what it leads to, and the file is
  // made new under it or not at all.
  struct stat there{};
  if (ops.Unlink(tmp) != 0 && errno != ENOENT && lstat(tmp.c_str(), &there) == 0)
    return fail("Could Not Remove The Old duskmoor.tmp");
  // Counted once a hard link planted at duskmoor.tmp is gone.
  if (fstat(in, &st) != 0 || st.st_nlink > 1) {
    result.Message = "duskmoor.dat Has A Second Name (A Hard Link) A Pack Would Cut Off; Link It Symbolically";
    ops.Close(in);
    return result;
  }
  out = ops.Open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | host::kOpenByNameFlags, 0600);
  if (out < 0) {
    // Not ours: whatever came to be at the name is not removed by us.
    result.Message = "Could Not Create duskmoor.tmp: " + Reason();
    ops.Close(in);
    return result;
  }
  if (!host::AcceptOpened(out, host::NameRule::OwnNameOnly)) return fail("Could Not Create duskmoor.tmp");
  // The doors run as the BBS's user: a file that came to belong to whoever ran the pack
  // would lock every node out. Where the owner cannot be given, the pack does not go on.
  if (ops.Fchown(out, st.st_uid, st.st_gid) != 0) {
    const int refused = errno;
    struct stat made{};
    if (fstat(out, &made) != 0 || made.st_uid != st.st_uid || made.st_gid != st.st_gid) {
      errno = refused;
      return fail("Could Not Give duskmoor.tmp The Owner And Group Of duskmoor.dat");
    }
  }
  // After the owner: a change of owner clears the set-id bits. Any umask is overridden.
  if (fchmod(out, mode) != 0) return fail("Could Not Give duskmoor.tmp The Permissions Of duskmoor.dat");

  off_t readAt = 0, writeAt = 0;
  for (;;) {
    DuskmoorRecord rec;
    ssize_t r = ReadFull(ops, in, rec.Bytes.data(), DuskmoorRecord::Size, readAt);
    if (r < 0) return fail("Could Not Read duskmoor.dat");
    // A short tail is no record: the door never counts it either.
    if (r < static_cast<ssize_t>(DuskmoorRecord::Size)) break;
    readAt += r;
    if (rec.MarkedForDeletion() != 0) {
      ++result.Dropped;
      continue;
    }
    if (!WriteFull(ops, out, rec.Bytes.data(), DuskmoorRecord::Size, writeAt))
      return fail("Could Not Write duskmoor.tmp");
    writeAt += static_cast<off_t>(DuskmoorRecord::Size);
    ++result.Kept;
  }
  if (ops.Fsync(out) != 0) return fail("Could Not Flush duskmoor.tmp To Disk");
  int closing = out;
  out = -1;
  if (ops.Close(closing) != 0) return fail("Could Not Close duskmoor.tmp");
  if (ops.Rename(tmp, dat) != 0) return fail("Could Not Rename duskmoor.tmp To duskmoor.dat");
  ops.Close(in);

  result.Result = PackResult::Done;
  int dir = ops.Open(DirectoryOf(dat), O_RDONLY | O_DIRECTORY, 0);
  if (dir < 0 || ops.Fsync(dir) != 0) result.Message = "The Directory Could Not Be Flushed To Disk: " + Reason();
  if (dir >= 0) ops.Close(dir);
  return result;
}

}  // namespace editor
