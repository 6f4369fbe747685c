// The editor's own access to duskmoor.dat: open it, see whether a node is running the door,
// read and write single records, and pack the file. The system calls go through FileOps so
// tests can make any one of them fail.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/records.h"

namespace editor {

class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buf, size_t n, off_t offset);
  virtual ssize_t Write(int fd, const void* buf, size_t n, off_t offset);
  virtual int Fsync(int fd);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Close(int fd);
  virtual int Rename(const std::string& from, const std::string& to);
  virtual int Unlink(const std::string& path);
};
FileOps& SystemFileOps();

// The paths of the add-on's files in `directory`; duskmoor.dat is found without regard to
// case, as the door finds it.
std::string DatPath(const std::string& directory);
std::string TmpPath(const std::string& directory);

enum class OpenResult { Ok, NotFound, NodeRunning, Failed };

class DuskmoorFile {
 public:
  explicit DuskmoorFile(FileOps& ops = SystemFileOps()) : ops_(ops) {}
  ~DuskmoorFile() { Close(); }
  DuskmoorFile(const DuskmoorFile&) = delete;
  DuskmoorFile& operator=(const DuskmoorFile&) = delete;

  // Opens the file read/write and takes the door-running range exclusively, keeping it for
  // as long as the file stays open, so no node can start the door meanwhile. A range held
  // by a running door gives NodeRunning and leaves the file closed and untouched.
  OpenResult Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }  // what went wrong, for the screen

  int64_t RecordCount() const;
  bool ReadRecord(int64_t n, DuskmoorRecord& rec);
  bool WriteRecord(int64_t n, const DuskmoorRecord& rec);

 private:
  FileOps& ops_;
  int fd_ = -1;
  std::string error_;
};

struct PackResult {
  enum Outcome { Done, NotFound, Failed } Result = Failed;
  int64_t Kept = 0;
  int64_t Dropped = 0;
  // Failed: the step that failed and why. Done: a note when the new file is in place but
  // its directory entry could not be flushed to disk.
  std::string Message;
};

// Copies every record not marked for deletion into duskmoor.tmp, flushes it to disk and
// renames it over duskmoor.dat in one step, then flushes the directory. Whatever step
// fails, duskmoor.dat is either the old file or the new one, whole; a failed pack removes
// duskmoor.tmp again.
// Whatever is at duskmoor.tmp beforehand is removed (the name, never what a link there
// leads to) and the file is made new, exclusively. The new duskmoor.dat keeps the owner,
// group and permissions of the old; a pack that may not give it the owner or group fails.
// A duskmoor.dat that is a symbolic link stays one: the file it leads to is packed, with
// its duskmoor.tmp beside it. One with a second hard link is not packed: the new file
// could take only one of the two names.
PackResult PackDuskmoorFile(const std::string& directory, FileOps& ops = SystemFileOps());

}  // namespace editor
