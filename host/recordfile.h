// Files of fixed-size records shared between the nodes of a BBS: every record is read and
// written whole, with one pread/pwrite at its offset, and byte ranges are locked with the
// open-file-description locks of host/filelock.h, as dmedit locks them too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

enum class OpenStatus {
  Ok,
  NotFound,  // no such file
  Denied,    // refused (permissions, or the file is busy): worth a few retries
  Failed,    // anything else: no regular file at the name (a FIFO, a device), an I/O error
};

// Memory for one block of a scan, mapped for the scan alone and given back to the system
// when it ends: a block this large freed to the heap would stay resident for the rest of the
// run.
class RecordBlock {
 public:
  explicit RecordBlock(size_t bytes);
  ~RecordBlock();
  RecordBlock(const RecordBlock&) = delete;
  RecordBlock& operator=(const RecordBlock&) = delete;
  uint8_t* Data() { return data_; }
  size_t Size() const { return size_; }  // 0 when no memory could be had

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;  // whole pages
};

// While one lives, a block that ends is kept for the next scan instead of given back: two
// searches one after the other (entry) map and fill one block, where mapping it afresh cost
// more than searching a small realm. The kept block is given back when the last one ends.
class RecordBlockReuse {
 public:
  RecordBlockReuse();
  ~RecordBlockReuse();
  RecordBlockReuse(const RecordBlockReuse&) = delete;
  RecordBlockReuse& operator=(const RecordBlockReuse&) = delete;
};

enum class LockResult {
  Granted,
  Stopped,   // WaitMayGoOn() said no while the lock was held by another open file
  TimedOut,  // another open file held it for longer than RecordFile::LockWaitBoundMs()
  Failed,    // refused for another reason (ENOLCK) kLockRetries times, or no file open
};

class RecordFile {
 public:
  explicit RecordFile(size_t recordSize) : record_size_(recordSize) {}
  ~RecordFile() { Close(); }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens an existing regular file read/write, its name found without regard to case; a
  // link at the name is followed. Never blocks, whatever is at the name.
  OpenStatus Open(const std::string& path);
  // Opens the file, creating it empty under exactly `path` when nothing of that name
  // (in any case) exists.
  OpenStatus OpenOrCreate(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }  // as opened (case as found on disk)
  // The errno of the last open or write that failed (a short write counts as ENOSPC), and
  // the name that open tried (case as found on disk).
  int LastError() const { return last_error_; }
  const std::string& TriedPath() const { return tried_path_; }
  // True while Path() still names the file that is open: false once another file has been
  // renamed over that name (or it was removed), so a writer would be writing into a file no
  // one else will ever read.
  bool IsStillNamed() const;
  size_t RecordSize() const { return record_size_; }

  // Whole records in the file; a short tail is not counted. -1 when not open.
  int64_t RecordCount() const;
  // One pread of record n into buf (RecordSize() bytes). Returns the bytes read; a short
  // or failed read leaves the rest of buf as it was.
  size_t ReadRecord(int64_t n, uint8_t* buf) const;
  // One pwrite of the whole record at its offset; true only when all of it was written.
  bool WriteRecord(int64_t n, const uint8_t* buf);
  // Records n to n + count - 1 in as few preads as the system allows (a scan reads a file in
  // large blocks, not record by record). Returns the whole records read; the rest of buf is
  // left as it was.
  int64_t ReadRecords(int64_t n, int64_t count, uint8_t* buf) const;
  // count records from n in one pwrite; true only when all of them were written.
  bool WriteRecords(int64_t n, int64_t count, const uint8_t* buf);

  // Byte-range locks. Waits in the kernel until granted, but never for good: a wait looks at
  // WaitMayGoOn() whenever a signal interrupts it and at least every kLockWakeMs, and gives
  // up after LockWaitBoundMs(). Every node's own hold lasts one read-change-write, a few
  // milliseconds; a lock kept for seconds is a stuck node or a local user holding the file,
  // which no one may use to freeze the nodes. Any other refusal is retried up to
  // kLockRetries times, 10 ms apart, so a system that cannot lock at all (ENOLCK) slows us
  // down but never hangs the caller.
  static constexpr int kLockRetries = 50;
  static constexpr int kLockWaitBoundMs = 5000;
  static constexpr int kLockWakeMs = 200;
  // The bound in force: kLockWaitBoundMs unless DM_LOCK_WAIT_MS (read once) or
  // Seam.LockWaitBoundMs (host/seams.h) says otherwise; 0 waits until granted or stopped.
  // Only the tests set either, so a test whose other node holds a lock on purpose lets go on
  // an event rather than racing the bound on a loaded machine.
  static int LockWaitBoundMs();
  LockResult LockRange(int64_t offset, int64_t length, bool exclusive);
  // One attempt without waiting; false when another open file holds a conflicting lock.
  bool TryLockRange(int64_t offset, int64_t length, bool exclusive);
  bool UnlockRange(int64_t offset, int64_t length);
  LockResult LockRecordRegion(int64_t n, bool exclusive) {
    return LockRange(n * static_cast<int64_t>(record_size_), static_cast<int64_t>(record_size_), exclusive);
  }
  bool UnlockRecordRegion(int64_t n) {
    return UnlockRange(n * static_cast<int64_t>(record_size_), static_cast<int64_t>(record_size_));
  }
  // One lock over records n to n + count - 1; waits as LockRange does.
  LockResult LockRecords(int64_t n, int64_t count, bool exclusive) {
    return LockRange(n * static_cast<int64_t>(record_size_), count * static_cast<int64_t>(record_size_), exclusive);
  }
  bool UnlockRecords(int64_t n, int64_t count) {
    return UnlockRange(n * static_cast<int64_t>(record_size_), count * static_cast<int64_t>(record_size_));
  }

 private:
  OpenStatus OpenPath(const std::string& path, bool create);
  size_t record_size_;
  int fd_ = -1;
  std::string path_;
  int last_error_ = 0;
  std::string tried_path_;
};

}  // namespace host
