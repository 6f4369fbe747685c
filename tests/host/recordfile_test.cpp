#include "host/recordfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/wait.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "host/seams.h"

namespace {

class RecordFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return tmp_.Dir() + name; }
  void WriteBytes(const std::string& name, const std::string& bytes) const { tmp_.Write(name, bytes); }
  TempDir tmp_;
};

TEST_F(RecordFileTest, WholeRecordsRoundTripAndAShortTailIsNotCounted) {
  WriteBytes("DATA.DAT", std::string(8, 'a') + std::string(8, 'b') + "cc");
  host::RecordFile f(8);
  ASSERT_EQ(f.Open(Path("data.dat")), host::OpenStatus::Ok);  // found whatever the case
  EXPECT_EQ(f.Path(), Path("DATA.DAT"));
  EXPECT_EQ(f.RecordCount(), 2);
  uint8_t buf[8];
  ASSERT_EQ(f.ReadRecord(1, buf), 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), std::string(8, 'b'));
  // The short tail reads as far as it goes; the rest of the buffer is left alone.
  std::fill(buf, buf + 8, 'z');
  EXPECT_EQ(f.ReadRecord(2, buf), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "cczzzzzz");
  EXPECT_EQ(f.ReadRecord(5, buf), 0u);

  const uint8_t rec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(f.WriteRecord(2, rec));  // over the short tail
  EXPECT_EQ(f.RecordCount(), 3);
  ASSERT_TRUE(f.WriteRecord(0, rec));
  host::RecordFile g(8);
  ASSERT_EQ(g.Open(Path("DATA.DAT")), host::OpenStatus::Ok);
  uint8_t back[8];
  g.ReadRecord(0, back);
  EXPECT_EQ(std::memcmp(back, rec, 8), 0);
  g.ReadRecord(1, back);
  EXPECT_EQ(back[0], 'b');
}

// Blocks of records: whole records only, and a block write lands exactly where it belongs.
TEST_F(RecordFileTest, BlocksOfRecordsReadWholeRecordsAndWriteInPlace) {
  WriteBytes("b.dat", std::string(4, 'a') + std::string(4, 'b') + std::string(4, 'c') + "dd");
  host::RecordFile f(4);
  ASSERT_EQ(f.Open(Path("b.dat")), host::OpenStatus::Ok);
  struct Case {
    int64_t from, count, records;
    std::string bytes;  // the buffer afterwards, from "zzz..."
  };
  const Case cases[] = {
      {0, 2, 2, "aaaabbbbzzzz"},
      {1, 3, 2, "bbbbccccddzz"},  // the short tail is read but not counted
      {2, 1, 1, "cccczzzzzzzz"},
      {3, 2, 0, "ddzzzzzzzzzz"},
      {4, 1, 0, "zzzzzzzzzzzz"},
      {-1, 1, 0, "zzzzzzzzzzzz"},
  };
  for (const Case& c : cases) {
    std::string buf(12, 'z');
    EXPECT_EQ(f.ReadRecords(c.from, c.count, reinterpret_cast<uint8_t*>(buf.data())), c.records) << c.from;
    EXPECT_EQ(buf, c.bytes) << c.from;
  }
  const std::string two = "WXYZwxyz";
  ASSERT_TRUE(f.WriteRecords(1, 2, reinterpret_cast<const uint8_t*>(two.data())));
  EXPECT_EQ(tmp_.Read("b.dat"), "aaaaWXYZwxyzdd");
  EXPECT_FALSE(f.WriteRecords(-1, 1, reinterpret_cast<const uint8_t*>(two.data())));
  host::RecordBlock block(3 * 4);
  ASSERT_EQ(block.Size(), 12u);
  EXPECT_EQ(f.ReadRecords(0, 3, block.Data()), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.Data()), 12), "aaaaWXYZwxyz");
}

// Whether the page at p is mapped in this process.
bool Mapped(const void* p) {
  std::ifstream maps("/proc/self/maps");
  const auto at = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
  for (std::string line; std::getline(maps, line);) {
    unsigned long lo = 0, hi = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &lo, &hi) == 2 && at >= lo && at < hi) return true;
  }
  return false;
}

// While a reuse lives, the block a scan gave back is the next scan's when it is large enough;
// a larger one is mapped afresh. What is kept is given back when the reuse ends, and without
// a reuse every block is given back at once.
TEST(RecordBlockTest, ABlockIsKeptForTheNextScanOnlyWhileAReuseLives) {
  const uint8_t* first = nullptr;
  {
    host::RecordBlockReuse reuse;
    {
      host::RecordBlock a(261960);
      ASSERT_EQ(a.Size(), 261960u);
      first = a.Data();
      std::memset(a.Data(), 'x', a.Size());
    }
    EXPECT_TRUE(Mapped(first));
    const uint8_t* larger = nullptr;
    {
      host::RecordBlock c(1 << 20);
      ASSERT_EQ(c.Size(), size_t{1} << 20);
      larger = c.Data();
      EXPECT_NE(larger, first);
      host::RecordBlock b(262074);
      EXPECT_EQ(b.Data(), first);
      EXPECT_EQ(b.Size(), 262074u);
    }
    // b ended first and is kept; there is room for one, so c was given back.
    EXPECT_TRUE(Mapped(first));
    EXPECT_FALSE(Mapped(larger));
  }
  EXPECT_FALSE(Mapped(first));
  const uint8_t* alone = nullptr;
  {
    host::RecordBlock d(4096);
    alone = d.Data();
    ASSERT_TRUE(Mapped(alone));
  }
  EXPECT_FALSE(Mapped(alone));
}

// A lock over a block of records holds each of them, and nothing beside them.
TEST_F(RecordFileTest, ALockOverRecordsHoldsEveryOneOfThemAndNoOther) {
  WriteBytes("l.dat", std::string(50, '0'));
  host::RecordFile holder(10);
  ASSERT_EQ(holder.Open(Path("l.dat")), host::OpenStatus::Ok);
  ASSERT_EQ(holder.LockRecords(1, 3, false), host::LockResult::Granted);
  pid_t pid = fork();
  if (pid == 0) {
    host::RecordFile f(10);
    if (f.Open(Path("l.dat")) != host::OpenStatus::Ok) _exit(1);
    // Shared: another reader may share it; a writer may not.
    for (int n = 0; n < 5; ++n) {
      const bool inside = n >= 1 && n <= 3;
      if (f.TryLockRange(n * 10, 10, true) == inside) _exit(10 + n);
      if (!f.TryLockRange(n * 10, 10, false)) _exit(20 + n);
      f.UnlockRecordRegion(n);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(holder.UnlockRecords(1, 3));
}

TEST_F(RecordFileTest, OpenReportsMissingAndCreateUsesTheNameAsGiven) {
  host::RecordFile f(4);
  EXPECT_EQ(f.Open(Path("none.dat")), host::OpenStatus::NotFound);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.RecordCount(), -1);
  ASSERT_EQ(f.OpenOrCreate(Path("duskmoor.dat")), host::OpenStatus::Ok);
  EXPECT_TRUE(std::filesystem::exists(Path("duskmoor.dat")));
  EXPECT_EQ(f.RecordCount(), 0);
  // An existing file of another case is opened, not shadowed by a new one, and not emptied.
  WriteBytes("OTHER.DAT", "12345678");
  ASSERT_EQ(f.OpenOrCreate(Path("other.dat")), host::OpenStatus::Ok);
  EXPECT_EQ(f.RecordCount(), 2);
  EXPECT_FALSE(std::filesystem::exists(Path("other.dat")));
  EXPECT_EQ(f.OpenOrCreate(Path("no/such/dir.dat")), host::OpenStatus::NotFound);
}

TEST_F(RecordFileTest, LocksBelongToTheOpenFileNotToTheProcess) {
  WriteBytes("d.dat", std::string(40, 'x'));
  host::RecordFile a(10), b(10), c(10);
  ASSERT_EQ(a.Open(Path("d.dat")), host::OpenStatus::Ok);
  ASSERT_EQ(b.Open(Path("d.dat")), host::OpenStatus::Ok);
  ASSERT_EQ(c.Open(Path("d.dat")), host::OpenStatus::Ok);
  ASSERT_EQ(a.LockRecordRegion(1, true), host::LockResult::Granted);
  // Another open file of the same process is kept out, as another node would be.
  EXPECT_FALSE(b.TryLockRange(10, 10, false));
  EXPECT_FALSE(b.TryLockRange(15, 1, true));
  EXPECT_TRUE(b.TryLockRange(0, 10, true));   // the neighbour record is free
  EXPECT_TRUE(b.TryLockRange(20, 10, true));
  // Closing a third descriptor of the file drops nothing of a's.
  c.Close();
  EXPECT_FALSE(b.TryLockRange(10, 10, false));
  ASSERT_TRUE(a.UnlockRecordRegion(1));
  EXPECT_TRUE(b.TryLockRange(10, 10, true));
  // Shared locks share.
  ASSERT_TRUE(b.UnlockRange(10, 10));
  EXPECT_EQ(a.LockRange(1 << 20, 1, false), host::LockResult::Granted);
  EXPECT_TRUE(b.TryLockRange(1 << 20, 1, false));
  EXPECT_FALSE(c.TryLockRange(1 << 20, 1, true));  // closed
}

// Two processes each add one to a counter in the same record many times, each
// read-add-write under the record's lock: no update is lost and the record is never torn.
TEST_F(RecordFileTest, TwoProcessesLockingOneRecordNeverInterleave) {
  constexpr int kRecord = 64;
  constexpr int kRounds = 2000;
  WriteBytes("c.dat", std::string(kRecord * 3, '\0'));
  auto worker = [&](uint8_t tag) -> std::string {
    host::RecordFile f(kRecord);
    if (f.Open(Path("c.dat")) != host::OpenStatus::Ok) return "could not open c.dat";
    for (int i = 0; i < kRounds; ++i) {
      uint8_t rec[kRecord];
      if (f.LockRecordRegion(1, true) != host::LockResult::Granted) return "the lock was refused in round " + std::to_string(i);
      f.ReadRecord(1, rec);
      for (int k = 1; k < kRecord - 4; ++k)
        if (rec[k] != rec[0]) return "a torn record in round " + std::to_string(i);  // tag bytes disagree
      uint32_t count;
      std::memcpy(&count, rec + kRecord - 4, 4);
      count += 1;
      std::memset(rec, tag, kRecord - 4);
      std::memcpy(rec + kRecord - 4, &count, 4);
      if (!f.WriteRecord(1, rec)) return "the write failed in round " + std::to_string(i);
      f.UnlockRecordRegion(1);
    }
    return "";
  };
  child::Child workers[2];
  for (int p = 0; p < 2; ++p) workers[p] = child::Start([&] { return worker(static_cast<uint8_t>('A' + p)); });
  for (child::Child& w : workers) EXPECT_EQ(child::Finish(w), "");
  host::RecordFile f(kRecord);
  ASSERT_EQ(f.Open(Path("c.dat")), host::OpenStatus::Ok);
  uint8_t rec[kRecord];
  f.ReadRecord(1, rec);
  uint32_t count;
  std::memcpy(&count, rec + kRecord - 4, 4);
  EXPECT_EQ(count, 2u * kRounds);
  EXPECT_EQ(f.RecordCount(), 3);
}

// The second process's lock waits for the first to let go, however long that takes: the
// holder lets go only once it sees the other process waiting in the kernel for the record
// (or done without waiting, which is the fault).
TEST_F(RecordFileTest, ALockedRecordMakesTheOtherProcessWait) {
  ASSERT_TRUE(child::LockWaitsVisible()) << "/proc/locks cannot be read: a lock wait cannot be seen";
  WriteBytes("w.dat", std::string(20, '0'));
  host::RecordFile holder(10);
  ASSERT_EQ(holder.Open(Path("w.dat")), host::OpenStatus::Ok);
  ASSERT_EQ(holder.LockRecordRegion(0, true), host::LockResult::Granted);
  child::Child waiter = child::Start([&]() -> std::string {
    host::RecordFile f(10);
    if (f.Open(Path("w.dat")) != host::OpenStatus::Ok) return "could not open w.dat";
    if (f.TryLockRange(0, 10, false)) return "a try at the held record was granted";
    if (f.LockRecordRegion(0, false) != host::LockResult::Granted) return "the lock gave up waiting";
    uint8_t rec[10];
    f.ReadRecord(0, rec);
    // The holder wrote "1111111111" before letting go; the waiter sees all of it.
    if (std::memcmp(rec, "1111111111", 10) != 0)
      return "read " + std::string(reinterpret_cast<char*>(rec), 10) + " instead of the holder's ones";
    return "";
  });
  EXPECT_TRUE(child::AwaitLockWaiter(Path("w.dat"), 0, 10, [&] { return child::Finished(waiter); }))
      << "the other process never waited in the kernel for the held record";
  const uint8_t ones[10] = {'1', '1', '1', '1', '1', '1', '1', '1', '1', '1'};
  ASSERT_TRUE(holder.WriteRecord(0, ones));
  ASSERT_TRUE(holder.UnlockRecordRegion(0));
  EXPECT_EQ(child::Finish(waiter), "");
}

// A file renamed over the name (as a pack puts its new file in place) leaves the old open
// file unnamed; a file opened afterwards is the new one.
TEST_F(RecordFileTest, KnowsWhenItsNameNoLongerLeadsToIt) {
  WriteBytes("d.dat", std::string(20, 'x'));
  host::RecordFile f(10);
  EXPECT_FALSE(f.IsStillNamed());  // not open
  ASSERT_EQ(f.Open(Path("d.dat")), host::OpenStatus::Ok);
  EXPECT_TRUE(f.IsStillNamed());
  WriteBytes("d.tmp", std::string(10, 'y'));
  ASSERT_EQ(std::rename(Path("d.tmp").c_str(), Path("d.dat").c_str()), 0);
  EXPECT_FALSE(f.IsStillNamed());
  EXPECT_EQ(f.RecordCount(), 2);  // still the old file
  host::RecordFile g(10);
  ASSERT_EQ(g.Open(Path("d.dat")), host::OpenStatus::Ok);
  EXPECT_TRUE(g.IsStillNamed());
  EXPECT_EQ(g.RecordCount(), 1);
  std::filesystem::remove(Path("d.dat"));
  EXPECT_FALSE(g.IsStillNamed());
}

// A record written past the end that the disk takes only part of (here the file may not
// grow past 25 bytes, as a full disk would stop it) is no record: the file is cut back to its
// whole records. A write inside the file is one write either way. Run in a child process,
// whose file size limit does not reach the test runner.
TEST_F(RecordFileTest, AnAppendTheDiskTakesOnlyPartOfLeavesNoPartialRecord) {
  WriteBytes("d.dat", std::string(20, 'x'));
  EXPECT_EQ(child::Run([&]() -> std::string {
              signal(SIGXFSZ, SIG_IGN);
              rlimit lim{25, RLIM_INFINITY};
              setrlimit(RLIMIT_FSIZE, &lim);
              host::RecordFile f(10);
              if (f.Open(Path("d.dat")) != host::OpenStatus::Ok) return "could not open d.dat";
              const uint8_t rec[10] = {'n', 'n', 'n', 'n', 'n', 'n', 'n', 'n', 'n', 'n'};
              if (f.WriteRecord(2, rec)) return "the partial append was reported as done";
              if (f.RecordCount() != 2) return "the file holds " + std::to_string(f.RecordCount()) + " records, not 2";
              if (!f.WriteRecord(1, rec)) return "a write in place failed though the disk has room for it";
              return "";
            }),
            "");
  EXPECT_EQ(std::filesystem::file_size(Path("d.dat")), 20u);
  std::ifstream in(Path("d.dat"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string(10, 'x') + std::string(10, 'n'));
}

// A lock another process keeps: the wait in the kernel comes back by itself, without any
// signal from outside, to ask whether it may go on, and ends when told no; told yes every
// time, it gives up at its bound. The other process holds the whole file shared, as any
// reader of it can, and lets go only when the test ends.
int wait_checks = 0;
bool GoOnForThreeChecks() { return ++wait_checks <= 3; }
bool AlwaysGoOn() {
  ++wait_checks;
  return true;
}

TEST_F(RecordFileTest, ALockWaitAsksWhetherToGoOnAndIsBounded) {
  WriteBytes("h.dat", std::string(30, '0'));
  int release[2];
  ASSERT_EQ(pipe(release), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  child::Child holder = child::Start([&]() -> std::string {
    close(release[1]);
    int fd = open(Path("h.dat").c_str(), O_RDONLY);
    struct flock fl{};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &fl) != 0) return "the reader could not lock the file";
    if (write(ready[1], "r", 1) != 1) return "could not say so";
    char c;
    while (read(release[0], &c, 1) < 0 && errno == EINTR) {
    }
    return "";
  });
  close(release[0]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  host::RecordFile f(10);
  ASSERT_EQ(f.Open(Path("h.dat")), host::OpenStatus::Ok);
  EXPECT_EQ(f.LockRecordRegion(1, false), host::LockResult::Granted);  // shared beside shared
  f.UnlockRecordRegion(1);

  const struct {
    const char* Name;
    host::GoOnCheck Check;
    host::LockResult Expected;
  } rows[] = {
      {"told no on the fourth check", GoOnForThreeChecks, host::LockResult::Stopped},
      {"told yes every time", AlwaysGoOn, host::LockResult::TimedOut},
  };
  // The other process holds on until this one has given up, so the bound is reached however
  // slowly the machine runs.
  host::Seam.LockWaitBoundMs = host::RecordFile::kLockWaitBoundMs;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    wait_checks = 0;
    host::Seam.GoOn = row.Check;
    const host::LockResult got = f.LockRecordRegion(1, true);
    host::Seam.GoOn = nullptr;
    EXPECT_EQ(got, row.Expected);
    if (row.Expected == host::LockResult::Stopped) {
      EXPECT_EQ(wait_checks, 4);
    } else {
      // Blocked between its looks, not spinning: at most a few looks a wake period.
      EXPECT_LE(wait_checks, 4 * host::RecordFile::kLockWaitBoundMs / host::RecordFile::kLockWakeMs);
    }
  }
  host::Seam.LockWaitBoundMs = -1;
  close(release[1]);
  EXPECT_EQ(child::Finish(holder), "");
  close(ready[0]);
  close(ready[1]);
  // The other process gone, the lock is had at once.
  EXPECT_EQ(f.LockRecordRegion(1, true), host::LockResult::Granted);
}

}  // namespace
