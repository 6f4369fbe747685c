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
  // Opens `name` in the folder of `dir` (a descriptor from OpenAt with O_DIRECTORY, or
  // AT_FDCWD).
  virtual int OpenAt(int dir, const std::string& name, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buf, size_t n, off_t offset);
  virtual ssize_t Write(int fd, const void* buf, size_t n, off_t offset);
  virtual int Fsync(int fd);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Close(int fd);
  // renameat2(2) within one folder; flags 0 or RENAME_EXCHANGE.
  virtual int RenameAt(int dir, const std::string& from, const std::string& to, unsigned flags);
  virtual int UnlinkAt(int dir, const std::string& name);
};
FileOps& SystemFileOps();

// The paths of the add-on's files in `directory`; duskmoor.dat is found without regard to
// case, as the door finds it.
std::string DatPath(const std::string& directory);

enum class OpenResult { Ok, NotFound, NodeRunning, LinkRefused, Failed };

// Which file a name leads to, and through what.
struct FileId {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const FileId&) const = default;
};

class DuskmoorFile;
struct PackResult;
PackResult PackDuskmoorFile(DuskmoorFile& file);

class DuskmoorFile {
 public:
  explicit DuskmoorFile(FileOps& ops = SystemFileOps()) : ops_(ops) {}
  ~DuskmoorFile() { Close(); }
  DuskmoorFile(const DuskmoorFile&) = delete;
  DuskmoorFile& operator=(const DuskmoorFile&) = delete;

  // Opens the file read/write and takes the door-running range exclusively, keeping it for
  // as long as the file stays open, so no node can start the door meanwhile. A range held
  // by a running door gives NodeRunning and leaves the file closed and untouched.
  // A symbolic link at the name (or on the way from it to the file) is followed only when
  // root owns it or the file it leads to has the same owner, as the kernel's rule for links
  // in shared folders has it; else LinkRefused, and nothing is opened. The file is opened
  // in the folder it really lives in, without following anything there.
  OpenResult Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }  // what went wrong, for the screen

  int64_t RecordCount() const;
  bool ReadRecord(int64_t n, DuskmoorRecord& rec);
  bool WriteRecord(int64_t n, const DuskmoorRecord& rec);

 private:
  friend PackResult PackDuskmoorFile(DuskmoorFile& file);
  // Is the name still what it was at Open, leading to the very file opened? "" when it
  // is, else why not; *missing when nothing is there any more.
  std::string StillTheSame(bool* missing) const;

  FileOps& ops_;
  int fd_ = -1;
  int dir_ = -1;          // the folder the file really lives in
  std::string name_;      // its name there
  std::string path_;      // the name it was opened by
  FileId entry_;          // what was at path_ itself (a link, or the file)
  FileId file_;           // the file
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

// Copies every record of the open file not marked for deletion into duskmoor.tmp beside
// it, flushes it to disk and puts it in the file's place in one step, then flushes the
// folder. Whatever step fails, the file is either the old one or the new one, whole; a
// failed pack removes duskmoor.tmp again.
// Only the very file opened is replaced: when anything at its name, or at the name it was
// opened by, has changed since, the pack is refused and nothing changes. The new file
// takes the old one's place by an exchange of the two names, and the one exchanged out is
// checked to be the old file; if it is not, the exchange is undone. Where the file system
// cannot exchange names, a plain rename follows the last check.
// Whatever is at duskmoor.tmp beforehand is removed (the name, never what a link there
// leads to) and the file is made new, exclusively. The new file keeps the owner, group and
// permissions of the old; a pack that may not give it the owner or group fails.
// A duskmoor.dat that is a symbolic link stays one: the file it leads to is packed, with
// its duskmoor.tmp beside it. One with a second hard link is not packed: the new file
// could take only one of the two names.
PackResult PackDuskmoorFile(DuskmoorFile& file);
// Opens duskmoor.dat in `directory` and packs it.
PackResult PackDuskmoorFile(const std::string& directory, FileOps& ops = SystemFileOps());

}  // namespace editor
