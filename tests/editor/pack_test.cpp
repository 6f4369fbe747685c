#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "editor/editfile.h"
#include "editor_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/system_calls.h"

using editor::PackDuskmoorFile;
using editor::PackResult;
using editor::RunEnd;

namespace {

// Real system calls, except that the chosen step of the pack fails with the chosen error.
class FailingCalls {
 public:
  enum Step { None, CreateTmp, ReadDat, WriteTmp, FsyncTmp, CloseTmp, RenameTmp, FsyncDir };
  FailingCalls(Step step, int error) : step_(step), error_(error) {}

 private:
  int OpenAt(int dir, const char* path, int flags, mode_t mode) {
    // Only an open that may create the file counts, so any other open of duskmoor.tmp neither
    // fails nor changes tmp_fd_.
    const bool tmp = system_call::LastName(path) == "duskmoor.tmp" && (flags & O_CREAT);
    if (step_ == CreateTmp && tmp) return Fail();
    // The real open comes first because the later calls get only a number: the descriptors noted
    // below are how they tell which file they are working on.
    int fd = system_call::OpenAt(dir, path, flags, mode);
    if (tmp) tmp_fd_ = fd;
    if (system_call::LastName(path) == "duskmoor.dat") dat_fd_ = fd;
    // The door folder, not the pack's own folder made in it.
    if ((flags & O_DIRECTORY) && system_call::LastName(path).rfind("duskmoor.", 0) != 0) dir_fd_ = fd;
    return fd;
  }
  ssize_t Read(int fd, void* buf, size_t n, off_t offset) {
    // Fail in the middle of the copy, after the first record went through.
    if (step_ == ReadDat && fd == dat_fd_ && offset > 0) return Fail();
    return system_call::Pread(fd, buf, n, offset);
  }
  ssize_t Write(int fd, const void* buf, size_t n, off_t offset) {
    if (step_ == WriteTmp && fd == tmp_fd_) {
      // Half of what is written reaches the disk, then half of the rest, until the device fills.
      ssize_t part = system_call::Pwrite(fd, buf, n / 2, offset);
      // The halving ends at zero. If the caller goes on with the rest, 8 bytes pass as 4, 2 and 1,
      // then a request for 1 byte writes 0 and the chosen error comes back. A caller that took a
      // short write for a full one would miss this.
      if (part > 0) return part;
      return Fail();
    }
    return system_call::Pwrite(fd, buf, n, offset);
  }
  int Fsync(int fd) {
    // One call serves two steps, told apart by descriptor: the scratch file before the rename, or
    // the folder that holds the database.
    if ((step_ == FsyncTmp && fd == tmp_fd_) || (step_ == FsyncDir && fd == dir_fd_)) return Fail();
    return system_call::Fsync(fd);
  }
  int Close(int fd) {
    if (fd == tmp_fd_) {
      tmp_fd_ = -1;  // the number may come back for another file
      if (step_ == CloseTmp) {
        // The descriptor is really closed before the failure is reported, so a failing case leaks
        // nothing into the next one.
        system_call::Close(fd);
        return Fail();
      }
    }
    return system_call::Close(fd);
  }
  int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    // Nothing is moved, so duskmoor.tmp is still there and the pack has to remove it itself.
    if (step_ == RenameTmp && system_call::LastName(from) == "duskmoor.tmp") return Fail();
    return system_call::RenameAt(fromDir, from, toDir, to, flags);
  }
  // Fails the way a system call does: errno set, -1 returned.
  int Fail() {
    errno = error_;
    return -1;
  }

  Step step_;
  int error_;
  // -1 means not opened yet. A later open of the same name replaces the number.
  int tmp_fd_ = -1, dat_fd_ = -1, dir_fd_ = -1;
  // The replacements are declared after the fields their lambdas use. Members are destroyed in
  // reverse order, so the fields outlive them. The lambdas hold this, so the object must stay
  // where it was built.
  system_call::Replaced<host::sys::OpenCall> open_{
      "openat", [this](int d, const char* p, int f, mode_t m) { return OpenAt(d, p, f, m); }};
  system_call::Replaced<host::sys::PreadCall> read_{
      "pread", [this](int fd, void* b, size_t n, off_t at) { return Read(fd, b, n, at); }};
  system_call::Replaced<host::sys::PwriteCall> write_{
      "pwrite", [this](int fd, const void* b, size_t n, off_t at) { return Write(fd, b, n, at); }};
  system_call::Replaced<host::sys::FsyncCall> fsync_{"fsync", [this](int fd) { return Fsync(fd); }};
  system_call::Replaced<host::sys::CloseCall> close_{"close", [this](int fd) { return Close(fd); }};
  system_call::Replaced<host::sys::RenameatCall> rename_{
      "renameat2",
      [this](int fd, const char* f, int td, const char* t, unsigned fl) { return RenameAt(fd, f, td, t, fl); }};
};

class PackTest : public EditorTest {
 protected:
  // Writes records 0 to 4, each with its own name and number so that a swapped pair shows up in
  // the bytes. The values in marked are indexes into five_ and must lie in 0 to 4. five_ keeps the
  // marked records too, for comparing after the pack.
  void WriteFive(std::initializer_list<int> marked) {
    five_.clear();
    for (int i = 0; i < 5; ++i) five_.push_back(Record("PLAYER " + std::to_string(i), i));
    for (int m : marked) five_[static_cast<size_t>(m)].SetMarkedForDeletion(1);
    WriteRecords(five_);
  }
  std::vector<DuskmoorRecord> five_;
};

}  // namespace

TEST_F(PackTest, DropsMarkedRecordsKeepingTheRestInOrder) {
  WriteFive({0, 3});
  PackResult r = PackDuskmoorFile(Dir());
  EXPECT_EQ(r.Result, PackResult::Done);
  EXPECT_EQ(r.Kept, 3);
  EXPECT_EQ(r.Dropped, 2);
  std::vector<DuskmoorRecord> after = ReadRecords();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].Bytes, five_[1].Bytes);
  EXPECT_EQ(after[1].Bytes, five_[2].Bytes);
  EXPECT_EQ(after[2].Bytes, five_[4].Bytes);
  EXPECT_FALSE(Exists(Tmp()));
}

TEST_F(PackTest, NothingMarkedKeepsTheFileByteForByte) {
  WriteFive({});
  std::string before = Bytes(Dat());
  PackResult r = PackDuskmoorFile(Dir());
  EXPECT_EQ(r.Result, PackResult::Done);
  EXPECT_EQ(r.Kept, 5);
  EXPECT_EQ(Bytes(Dat()), before);
  EXPECT_FALSE(Exists(Tmp()));
}

// A short last record (a node cut off mid-append) and a larger duskmoor.tmp left over from
// an earlier pack: the new file holds exactly the whole unmarked records, nothing of the
// tail and nothing of the old scratch file.
TEST_F(PackTest, ShortTailAndALargerStaleTmpLeaveExactlyTheKeptRecords) {
  WriteFive({1});
  {
    // The block closes both streams before the pack, so their bytes are in the files by then.
    std::ofstream dat(Dat(), std::ios::binary | std::ios::app);
    dat << std::string(100, 'T');
    std::ofstream tmp(Tmp(), std::ios::binary | std::ios::trunc);
    // Eight records' worth against the four that are kept: without emptying the old scratch file,
    // the result would be four records too long.
    tmp << std::string(8 * DuskmoorRecord::Size, 'x');
  }
  PackResult r = PackDuskmoorFile(Dir());
  EXPECT_EQ(r.Result, PackResult::Done) << r.Message;
  // 4 kept and 1 dropped make the five whole records; the 100 stray bytes count in neither.
  EXPECT_EQ(r.Kept, 4);
  EXPECT_EQ(r.Dropped, 1);
  std::string expected;
  for (int i : {0, 2, 3, 4})
    expected.append(reinterpret_cast<const char*>(five_[static_cast<size_t>(i)].Bytes.data()), DuskmoorRecord::Size);
  EXPECT_EQ(Bytes(Dat()), expected);
  EXPECT_FALSE(Exists(Tmp()));
}

TEST_F(PackTest, AnyNonZeroMarkCountsAsMarked) {
  WriteFive({});
  five_[2].SetMarkedForDeletion(7);
  WriteRecords(five_);
  EXPECT_EQ(PackDuskmoorFile(Dir()).Dropped, 1);
  EXPECT_EQ(ReadRecords().size(), 4u);
}

TEST_F(PackTest, KeepsThePermissionsOfTheOldFile) {
  WriteFive({1});
  ASSERT_EQ(chmod(Dat().c_str(), 0640), 0);
  // Under this umask a file created with 0640 comes out as 0600, so passing the old mode at
  // creation would not be enough to pass.
  mode_t old = umask(0077);
  PackResult r = PackDuskmoorFile(Dir());
  // Put back before the assertion, which leaves the test on failure; the umask belongs to the
  // whole process.
  umask(old);
  ASSERT_EQ(r.Result, PackResult::Done);
  struct stat st{};
  ASSERT_EQ(stat(Dat().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(PackTest, FindsTheFileWhateverTheCaseOfItsName) {
  WriteFive({4});
  ASSERT_EQ(rename(Dat().c_str(), (Dir() + "/DUSKMOOR.DAT").c_str()), 0);
  EXPECT_EQ(PackDuskmoorFile(Dir()).Result, PackResult::Done);
  // The new file must take the name that was found, not appear as a second, lower-case file beside
  // it.
  EXPECT_FALSE(Exists(Dat()));
  EXPECT_EQ(Bytes(Dir() + "/DUSKMOOR.DAT").size(), 4 * DuskmoorRecord::Size);
}

TEST_F(PackTest, MissingFileCreatesNoTmp) {
  PackResult r = PackDuskmoorFile(Dir());
  EXPECT_EQ(r.Result, PackResult::NotFound);
  EXPECT_FALSE(Exists(Tmp()));
}

TEST_F(PackTest, AnyFailedStepLeavesTheOldFileWholeAndNoTmp) {
  struct Case {
    FailingCalls::Step Step;
    int Error;
    const char* Message;
  };
  const Case cases[] = {
      {FailingCalls::CreateTmp, EACCES, "Could Not Create duskmoor.tmp: Permission denied"},
      {FailingCalls::ReadDat, EIO, "Could Not Read duskmoor.dat: Input/output error"},
      {FailingCalls::WriteTmp, ENOSPC, "Could Not Write duskmoor.tmp: No space left on device"},
      {FailingCalls::FsyncTmp, EIO, "Could Not Flush duskmoor.tmp To Disk: Input/output error"},
      {FailingCalls::CloseTmp, EIO, "Could Not Close duskmoor.tmp: Input/output error"},
      {FailingCalls::RenameTmp, EXDEV, "Could Not Rename duskmoor.tmp To duskmoor.dat: Invalid cross-device link"},
  };
  for (const Case& c : cases) {
    WriteFive({1, 2});
    std::string before = Bytes(Dat());
    // Built after the setup, so that writing the five records is not disturbed, and destroyed at
    // the end of each round, so that the next case starts with the real calls.
    FailingCalls failing(c.Step, c.Error);
    PackResult r = PackDuskmoorFile(Dir());
    EXPECT_EQ(r.Result, PackResult::Failed) << c.Message;
    EXPECT_EQ(r.Message, c.Message);
    EXPECT_EQ(Bytes(Dat()), before) << c.Message;
    EXPECT_FALSE(Exists(Tmp())) << c.Message;
  }
}

TEST_F(PackTest, AnUnflushedDirectoryStillLeavesTheNewFileWhole) {
  WriteFive({0});
  FailingCalls failing(FailingCalls::FsyncDir, EIO);
  PackResult r = PackDuskmoorFile(Dir());
  // The new file is already in place when the folder is flushed, so this failure is a message
  // beside Done, not a failed pack.
  EXPECT_EQ(r.Result, PackResult::Done);
  EXPECT_EQ(r.Message, "The Directory Could Not Be Flushed To Disk: Input/output error");
  EXPECT_EQ(ReadRecords().size(), 4u);
}

TEST_F(PackTest, ReadOnlyDirectoryFailsThePackAndKeepsTheFile) {
  WriteFive({1});
  std::string before = Bytes(Dat());
  // The editor opens the file to write records; only the folder is closed to it.
  ASSERT_EQ(chmod(Dat().c_str(), 0666), 0);
  // Without write permission on the folder no entry can be created in it, though duskmoor.dat
  // itself stays writable.
  ASSERT_EQ(chmod(Dir().c_str(), 0555), 0);
  // Root writes anywhere: the pack runs in a child that gives up root first.
  std::string report = child::Run([&]() -> std::string {
    // The group goes first: once the user id is given up, the process may no longer change its
    // group. Neither can be taken back, hence the child. Its findings return as text, where an
    // empty string means that all went as expected.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return "could not give up root";
    PackResult r = PackDuskmoorFile(Dir());
    if (r.Result != PackResult::Failed) return "the pack did not fail";
    if (r.Message != "Could Not Create duskmoor.tmp: Permission denied") return "the pack failed with: " + r.Message;
    return "";
  });
  // Makes the folder writable again before the checks.
  chmod(Dir().c_str(), 0700);
  EXPECT_EQ(report, "");
  EXPECT_EQ(Bytes(Dat()), before);
  EXPECT_FALSE(Exists(Tmp()));
}

TEST_F(PackTest, AFailedPackIsReportedOnScreenAndEndsTheRun) {
  WriteFive({});
  FailingCalls failing(FailingCalls::RenameTmp, EIO);
  // The last y answers the pack question; the earlier keys find record 2 and mark it.
  EXPECT_EQ(Run("player 2\ryZyQy"), RunEnd::PackFailed);
  // The mark itself was saved before the pack was tried.
  std::vector<DuskmoorRecord> after = ReadRecords();
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(after[2].MarkedForDeletion(), 1);
  EXPECT_EQ(after[0].Bytes, five_[0].Bytes);
  EXPECT_FALSE(Exists(Tmp()));
  EXPECT_TRUE(Shows(console_.Screen, "Packing/Deleting All Marked Users... Please Wait..."));
  EXPECT_TRUE(Shows(console_.Screen, "The Pack Failed!"));
  EXPECT_TRUE(Shows(console_.Screen, "Could Not Rename duskmoor.tmp To duskmoor.dat: Input/output error"));
  EXPECT_TRUE(Shows(console_.Screen, "duskmoor.dat Was Left As It Was; Nothing Was Deleted."));
  EXPECT_FALSE(Shows(console_.Screen, "Thank-You"));
}

TEST_F(PackTest, FileGoneBeforeThePackSaysNotFound) {
  WriteFive({});
  const std::string path = Dat();
  // The mark is saved, then the file is taken away before the pack.
  system_call::Replaced<host::sys::PwriteCall> vanishing("pwrite", [&](int fd, const void* buf, size_t n, off_t at) {
    ssize_t w = system_call::Pwrite(fd, buf, n, at);
    // Only the name goes away: the editor's open descriptor keeps working, so the loss shows when
    // the pack looks the file up. After a further write the unlink simply fails, which does no
    // harm.
    unlink(path.c_str());
    return w;
  });
  EXPECT_EQ(Run("player 0\ryZyQy"), RunEnd::PackMissing);
  // Counted back from the cursor, so the check does not depend on how far down the screen the
  // message lands.
  EXPECT_EQ(RowOf(console_.Screen, console_.Screen.CursorRow - 1), "Duskmoor.dat not found!");
  EXPECT_FALSE(Exists(Tmp()));
}

TEST_F(PackTest, PackRunThroughTheFormShowsDone) {
  WriteFive({});
  EXPECT_EQ(Run("player 4\ryZyQy"), RunEnd::Farewell);
  EXPECT_EQ(ReadRecords().size(), 4u);
  // The last screen before the farewell was not kept: look at the key read of the pack answer.
  const host::TextScreen& asking = keys_.Shots.back();
  EXPECT_TRUE(Shows(asking, "Pack The Database Now? y/N? :"));
}

// A door on another node holds its shared lock on the door-running range.
class RunningDoor {
 public:
  // Returns only after the child has reported, so Locked() is settled from the start. The ready
  // pipe carries one byte, y or n. The release_ pipe never carries any: closing its write end is
  // the signal to leave.
  explicit RunningDoor(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // Without this the child would hold the write end open itself, its read would never see the
      // end, and the destructor would wait forever.
      close(release_[1]);
      // Opened anew in the child, because this kind of lock belongs to the open file: a descriptor
      // inherited from the parent would share the parent's locks instead of meeting them.
      int fd = open(path.c_str(), O_RDWR);
      struct flock fl{};
      fl.l_type = F_RDLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = static_cast<off_t>(kDoorRunningLockOffset);
      fl.l_len = static_cast<off_t>(kDoorRunningLockLength);
      // F_OFD_SETLK does not wait; a conflicting lock makes it fail at once, and the child reports
      // n.
      char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(2);
      char c;
      while (read(release_[0], &c, 1) > 0) {
      }
      // _exit skips the exit handlers and buffered output that the child copied from the test
      // process.
      _exit(0);
    }
    // With the parent's copy closed, a child that dies early ends the read below instead of
    // blocking it.
    close(ready[1]);
    close(release_[0]);
    char ok = 'n';
    if (read(ready[0], &ok, 1) != 1) ok = 'n';
    close(ready[0]);
    locked_ = ok == 'y';
  }
  ~RunningDoor() {
    if (pid_ <= 0) return;
    // Closing comes before waiting, since the child leaves only on this. Its exit drops the lock,
    // so the range is free when the destructor returns.
    close(release_[1]);
    int status;
    waitpid(pid_, &status, 0);
  }
  bool Locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool locked_ = false;
};

TEST_F(PackTest, ARunningNodeKeepsTheEditorOff) {
  WriteFive({1});
  std::string before = Bytes(Dat());
  struct stat st{};
  ASSERT_EQ(stat(Dat().c_str(), &st), 0);
  {
    RunningDoor door(Dat());
    ASSERT_TRUE(door.Locked());
    EXPECT_EQ(Run("player\ryZyQ"), RunEnd::NodeRunning);
  }
  EXPECT_EQ(Row(2), "A Node Is Running Duskmoor Right Now! Run The Editor When No One Is On.");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(3), "");
  EXPECT_TRUE(keys_.Shots.empty());  // not a single key was asked for
  EXPECT_EQ(Bytes(Dat()), before);
  struct stat now{};
  ASSERT_EQ(stat(Dat().c_str(), &now), 0);
  // Both parts of the time are compared, so even rewriting the same bytes would be noticed.
  EXPECT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
  EXPECT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
}

TEST_F(PackTest, WhileTheEditorRunsNoDoorGetsItsLock) {
  WriteFive({});
  editor::DuskmoorFile file;
  ASSERT_EQ(file.Open(Dat()), editor::OpenResult::Ok);
  {
    // This door must be gone before file.Close(): the forked child holds a copy of the editor's
    // open descriptor, which could keep a lock alive.
    RunningDoor door(Dat());
    EXPECT_FALSE(door.Locked());
  }
  file.Close();
  RunningDoor door(Dat());
  EXPECT_TRUE(door.Locked());
}
