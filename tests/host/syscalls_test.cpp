// The one table of system calls: a replaced call is what the product's code meets, EINTR is
// dealt with there by its one rule, and a reset gives back the system's own calls.
#include "host/syscalls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "host/fdio.h"
#include "host/filelock.h"
#include "host/recordfile.h"
#include "host/seams.h"
#include "host/signals.h"
#include "tests/support/temp_dir.h"

namespace {

struct RestoreCalls {
  ~RestoreCalls() {
    host::RestoreSystemCalls();
    host::Seam.Hangup = false;
    host::Seam.Terminate = false;
  }
};

// A record write the system interrupts once before it starts still reaches the disk whole,
// with no second write of it and no error for the caller.
TEST(SystemCalls, AnInterruptedRecordWriteIsMadeAgain) {
  RestoreCalls restore;
  TempDir dir;
  const std::string path = dir.Path() + "/records.dat";
  host::RecordFile f(4);
  ASSERT_EQ(f.OpenOrCreate(path), host::OpenStatus::Ok);
  int calls = 0;
  host::ReplaceSystemCall<host::sys::PwriteCall>("pwrite", [&](int fd, const void* buf, size_t n, off_t at) {
    if (++calls == 1) {
      errno = EINTR;
      return ssize_t{-1};
    }
    return ::pwrite(fd, buf, n, at);
  });
  const uint8_t record[4] = {'A', 'B', 'C', 'D'};
  EXPECT_TRUE(f.WriteRecord(1, record));
  EXPECT_EQ(calls, 2);
  host::RestoreSystemCalls();
  uint8_t back[4] = {};
  EXPECT_EQ(f.ReadRecord(1, back), 4u);
  EXPECT_EQ(std::string(back, back + 4), "ABCD");
  EXPECT_EQ(f.RecordCount(), 2);
}

// On the caller's line a signal is no reason to stop reading, unless it ends the run: then
// the read comes back at once instead of going on.
TEST(SystemCalls, AnInterruptedReadOfTheLineGoesOnUnlessTheRunIsEnding) {
  struct Case {
    const char* Name;
    bool Hangup, Terminate;
    size_t Read;
    int Calls;
  } cases[] = {
      {"no signal that ends the run", false, false, 3, 2},
      {"a hang-up", true, false, 0, 1},
      {"a termination", false, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RestoreCalls restore;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(::write(p[1], "abc", 3), 3);
    int calls = 0;
    host::ReplaceSystemCall<host::sys::ReadCall>("read", [&](int fd, void* buf, size_t n) {
      if (++calls == 1) {
        errno = EINTR;
        return ssize_t{-1};
      }
      return ::read(fd, buf, n);
    });
    host::Seam.Hangup = c.Hangup;
    host::Seam.Terminate = c.Terminate;
    uint8_t buf[8];
    const host::ReadOutcome got = host::ReadNow(p[0], buf, sizeof buf, false);
    EXPECT_EQ(got.Count, c.Read);
    EXPECT_FALSE(got.Closed);
    EXPECT_EQ(calls, c.Calls);
    close(p[0]);
    close(p[1]);
  }
}

// A wait for a lock comes back on a signal (its caller looks at the time and the hang-up
// then); a lock that does not wait is asked again.
TEST(SystemCalls, OnlyTheWaitingLockComesBackOnASignal) {
  RestoreCalls restore;
  TempDir dir;
  host::RecordFile f(4);
  ASSERT_EQ(f.OpenOrCreate(dir.Path() + "/records.dat"), host::OpenStatus::Ok);
  int waiting = 0, trying = 0;
  host::ReplaceSystemCall<host::sys::FcntlCall>("fcntl", [&](int fd, int cmd, void* arg) {
    if (cmd == F_OFD_SETLKW && ++waiting == 1) {
      errno = EINTR;
      return -1;
    }
    if (cmd == F_OFD_SETLK && ++trying == 1) {
      errno = EINTR;
      return -1;
    }
    return ::fcntl(fd, cmd, arg);
  });
  EXPECT_TRUE(f.TryLockRange(0, 4, true));
  EXPECT_EQ(trying, 2);
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 4;
  EXPECT_EQ(host::sys::FcntlLock(-1, F_OFD_SETLKW, &fl), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(waiting, 1);
}

// A test that names a call wrongly hears of it, instead of replacing nothing.
TEST(SystemCalls, AnUnknownNameOrAWrongFormIsRefused) {
  RestoreCalls restore;
  EXPECT_THROW(host::ReplaceSystemCall<host::sys::PwriteCall>("pwrite64", {}), std::invalid_argument);
  EXPECT_THROW(host::ReplaceSystemCall<host::sys::ReadCall>("pwrite", {}), std::invalid_argument);
}

// After the reset the system's own call is made again.
TEST(SystemCalls, TheResetPutsBackTheSystemsCalls) {
  RestoreCalls restore;
  host::ReplaceSystemCall<host::sys::FstatCall>("fstat", [](int, struct stat*) {
    errno = EIO;
    return -1;
  });
  struct stat st{};
  EXPECT_EQ(host::sys::Fstat(0, &st), -1);
  host::RestoreSystemCalls();
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(host::sys::Fstat(p[0], &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  close(p[0]);
  close(p[1]);
}

}  // namespace
