// The editor's own access to duskmoor.dat: open it, see whether a node is running the door,
// read and write single records, and pack the file. The system calls go through the host's
// table of them, so tests can make any one of them fail.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "records/records.h"

namespace editor {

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
// Asked between the blocks of a long pass over the file: true ends it there.
using StopCheck = std::function<bool()>;
PackResult PackDuskmoorFile(DuskmoorFile& file, const StopCheck& stop);

class DuskmoorFile {
 public:
  DuskmoorFile() = default;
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
  // Records n to n + count - 1 into buf, in as few reads as the system allows. The whole
  // records read (fewer at the end of the file), or -1 when reading failed (Error() says why).
  int64_t ReadRecords(int64_t n, int64_t count, uint8_t* buf);

  // A pass over the whole file holds this many records at a time.
  static constexpr int64_t kBlockRecords = (int64_t{256} << 10) / static_cast<int64_t>(DuskmoorRecord::Size);

 private:
  friend PackResult PackDuskmoorFile(DuskmoorFile& file, const StopCheck& stop);
  // Is the name still what it was at Open, leading to the very file opened? "" when it
  // is, else why not; *missing when nothing is there any more.
  std::string StillTheSame(bool* missing) const;

  int fd_ = -1;
  int dir_ = -1;          // the folder the file really lives in
  std::string name_;      // its name there
  std::string path_;      // the name it was opened by
  FileId entry_;          // what was at path_ itself (a link, or the file)
  FileId file_;           // the file
  std::string error_;
};

struct PackResult {
  enum Outcome { Done, NotFound, Failed, Stopped } Result = Failed;
  int64_t Kept = 0;
  int64_t Dropped = 0;
  // Failed: the step that failed and why. Done: a note when the new file is in place but
  // its directory entry could not be flushed to disk.
  std::string Message;
};

// Copies every record of the open file not marked for deletion into duskmoor.tmp beside
// it, flushes it to disk and puts it in the file's place in one step, then flushes the
// folder. Whatever step fails, the file is either the old one or the new one, whole; a
// failed pack removes duskmoor.tmp again. The copy goes a block at a time; when stop()
// says so between two blocks, the pack ends as Stopped and the file stays as it was.
// Only the very file opened is replaced: when anything at its name, or at the name it was
// opened by, has changed since, the pack is refused and nothing changes. What takes its
// place is only ever the very file the pack wrote: before the names change, duskmoor.tmp is
// moved into a folder of the pack's own that no one else may change, and checked there,
// by its descriptor, to be that file; if it is not, the pack is refused. From that folder
// the new file takes the old one's place by an exchange of the two names, and the one
// exchanged out is checked to be the old file; if it is not, the exchange is undone. Where
// the file system cannot exchange names, a plain rename follows the last check.
// Whatever is at duskmoor.tmp beforehand is removed (the name, never what a link there
// leads to) and the file is made new, exclusively. The new file keeps the owner, group and
// permissions of the old; a pack that may not give it the owner or group fails.
// A duskmoor.dat that is a symbolic link stays one: the file it leads to is packed, with
// its duskmoor.tmp beside it. One with a second hard link is not packed: the new file
// could take only one of the two names.
PackResult PackDuskmoorFile(DuskmoorFile& file, const StopCheck& stop = {});
// Opens duskmoor.dat in `directory` and packs it.
PackResult PackDuskmoorFile(const std::string& directory);

}  // namespace editor
