#include "editor/editfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  int fd = ops_.Open(path, O_RDWR, 0);
  if (fd < 0) {
    if (errno == ENOENT) return OpenResult::NotFound;
    error_ = Reason();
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
  const std::string dat = DatPath(directory);
  const std::string tmp = TmpPath(directory);

  int in = ops.Open(dat, O_RDONLY, 0);
  if (in < 0) {
    if (errno == ENOENT) {
      result.Result = PackResult::NotFound;
      return result;
    }
    result.Message = "Could Not Open duskmoor.dat: " + Reason();
    return result;
  }
  struct stat st{};
  mode_t mode = 0644;
  if (fstat(in, &st) == 0) mode = st.st_mode & 07777;

  int out = ops.Open(tmp, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (out < 0) {
    result.Message = "Could Not Create duskmoor.tmp: " + Reason();
    ops.Close(in);
    return result;
  }
  // The new file keeps the old one's permissions whatever the umask.
  fchmod(out, mode);

  auto fail = [&](const std::string& what) {
    result.Message = what + ": " + Reason();
    if (out >= 0) ops.Close(out);
    ops.Close(in);
    ops.Unlink(tmp);
    result.Kept = result.Dropped = 0;
    return result;
  };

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
