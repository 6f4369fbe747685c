// File offsets and times past 32 bits, as the kernel and another process see them. On a
// 32-bit machine built without 64-bit off_t and time_t each of these goes wrong: the locks
// land inside record 0, a file over 2 GiB cannot be written, the clock wraps in 2038.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editfile.h"
#include "host/clock.h"
#include "host/recordfile.h"
#include "records/records.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/doubles.h"

namespace {

struct HeldLock {
  std::string Mode;  // READ or WRITE
  int64_t From = 0, To = 0;  // inclusive; To is -1 for an open end
};

// The locks granted on the file at path, as the kernel lists them in /proc/locks: what it
// holds, whatever this program's own types could express.
std::vector<HeldLock> LocksOn(const std::string& path) {
  std::vector<HeldLock> held;
  const std::string id_wanted = child::ProcLocksId(path);
  if (id_wanted.empty()) return held;
  std::istringstream locks(child::ProcLocks(id_wanted));
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos) continue;  // a waiter, not a holder
    std::istringstream in(line);
    std::string number, kind, advisory, mode, pid, id, from, to;
    if (!(in >> number >> kind >> advisory >> mode >> pid >> id >> from >> to)) continue;
    if (id != id_wanted) continue;
    held.push_back({mode, std::stoll(from), to == "EOF" ? -1 : std::stoll(to)});
  }
  return held;
}

// Whether the kernel lists a lock of that mode on exactly the one byte at `at`.
bool HoldsByte(const std::vector<HeldLock>& held, const std::string& mode, int64_t at) {
  for (const auto& l : held)
    if (l.Mode == mode && l.From == at && l.To == at) return true;
  return false;
}

// Whether any lock lies on the records, the first `bytes` of the file.
bool AnyOnRecords(const std::vector<HeldLock>& held, int64_t bytes) {
  for (const auto& l : held)
    if (l.From < bytes) return true;
  return false;
}

std::string Describe(const std::vector<HeldLock>& held) {
  std::string s;
  for (const auto& l : held) s += l.Mode + " " + std::to_string(l.From) + ".." + std::to_string(l.To) + "; ";
  return s.empty() ? "no lock" : s;
}

// Another process tries to hold record 0 of duskmoor.dat exclusively; "" when it could.
std::string OtherNodeTakesRecordZero(const std::string& path) {
  return child::Run([&]() -> std::string {
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return "could not open " + path;
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = DuskmoorRecord::Size;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) return "another node cannot hold record 0 while a door runs";
    return "";
  });
}

class WideOffsetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream("/proc/locks").is_open()) GTEST_SKIP() << "no /proc/locks to see the kernel's locks in";
    path_ = tmp_.Write("duskmoor.dat", std::string(3 * DuskmoorRecord::Size, '\0'));
  }
  TempDir tmp_;
  std::string path_;
};

TEST_F(WideOffsetsTest, TheDoorRunningLockOfTheRecordLayerIsAtByteTwoToTheForty) {
  host::RecordFile door(DuskmoorRecord::Size);
  ASSERT_EQ(door.Open(path_), host::OpenStatus::Ok);
  ASSERT_TRUE(door.TryLockRange(kDoorRunningLockOffset, kDoorRunningLockLength, false));
  const int64_t records = 3 * static_cast<int64_t>(DuskmoorRecord::Size);
  auto held = LocksOn(path_);
  EXPECT_TRUE(HoldsByte(held, "READ", int64_t{1} << 40)) << Describe(held);
  EXPECT_FALSE(AnyOnRecords(held, records)) << Describe(held);
  EXPECT_EQ(OtherNodeTakesRecordZero(path_), "");
  // The locks just after it, as the append and maintenance locks take them.
  ASSERT_TRUE(door.TryLockRange(kDoorRunningLockOffset + 2, 1, true));
  held = LocksOn(path_);
  EXPECT_TRUE(HoldsByte(held, "WRITE", (int64_t{1} << 40) + 2)) << Describe(held);
  EXPECT_FALSE(AnyOnRecords(held, records)) << Describe(held);
  EXPECT_EQ(OtherNodeTakesRecordZero(path_), "");
}

TEST_F(WideOffsetsTest, TheEditorTakesTheDoorRunningLockAtByteTwoToTheForty) {
  editor::DuskmoorFile editor;
  ASSERT_EQ(editor.Open(path_), editor::OpenResult::Ok);
  auto held = LocksOn(path_);
  EXPECT_TRUE(HoldsByte(held, "WRITE", int64_t{1} << 40)) << Describe(held);
  EXPECT_FALSE(AnyOnRecords(held, 3 * static_cast<int64_t>(DuskmoorRecord::Size))) << Describe(held);
  EXPECT_EQ(OtherNodeTakesRecordZero(path_), "");
  // And a door started now sees it and cannot run beside the editor.
  host::RecordFile door(DuskmoorRecord::Size);
  ASSERT_EQ(door.Open(path_), host::OpenStatus::Ok);
  EXPECT_FALSE(door.TryLockRange(kDoorRunningLockOffset, kDoorRunningLockLength, false));
}

// A realm large enough to pass 2 GiB: the record past that offset is written and read back
// at its place (a sparse file, so it costs no disk).
TEST(WideOffsets, ARecordBeyondTwoGibibytesIsWrittenAndReadAtItsOffset) {
  TempDir tmp;
  const std::string path = tmp.Write("duskmoor.dat", "");
  host::RecordFile f(DuskmoorRecord::Size);
  ASSERT_EQ(f.Open(path), host::OpenStatus::Ok);
  const int64_t n = ((int64_t{1} << 31) / static_cast<int64_t>(DuskmoorRecord::Size)) + 10;
  std::vector<uint8_t> rec(DuskmoorRecord::Size, 0x5a);
  rec[0] = 0x17;
  ASSERT_TRUE(f.WriteRecord(n, rec.data()));
  EXPECT_EQ(f.RecordCount(), n + 1);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(static_cast<int64_t>(st.st_size), (n + 1) * static_cast<int64_t>(DuskmoorRecord::Size));
  std::vector<uint8_t> back(DuskmoorRecord::Size, 0);
  ASSERT_EQ(f.ReadRecord(n, back.data()), DuskmoorRecord::Size);
  EXPECT_EQ(back, rec);
  ASSERT_EQ(f.ReadRecord(0, back.data()), DuskmoorRecord::Size);
  EXPECT_EQ(back, std::vector<uint8_t>(DuskmoorRecord::Size, 0));  // a hole reads as zeros
}

TEST(WideTimes, TheTestClockReadsBackDatesPast2038) {
  struct Case {
    host::DateTime Set;
    int DayOfWeek;
  };
  // 19 January 2038 03:14:08 UTC is the first second a 32-bit time_t cannot hold.
  const Case cases[] = {
      {{2038, 1, 19, 0, 3, 14, 8, 0}, 2},
      {{2040, 2, 29, 0, 23, 59, 59, 99}, 3},
      {{2106, 2, 7, 0, 6, 28, 16, 0}, 0},  // past an unsigned 32-bit count as well
  };
  for (const auto& c : cases) {
    host::TestClock clock(c.Set);
    host::DateTime t = clock.Now();
    SCOPED_TRACE(std::to_string(c.Set.Year));
    EXPECT_EQ(t.Year, c.Set.Year);
    EXPECT_EQ(t.Month, c.Set.Month);
    EXPECT_EQ(t.Day, c.Set.Day);
    EXPECT_EQ(t.DayOfWeek, c.DayOfWeek);
    EXPECT_EQ(t.Hour, c.Set.Hour);
    EXPECT_EQ(t.Minute, c.Set.Minute);
    EXPECT_EQ(t.Second, c.Set.Second);
  }
  // The new day arrives after 2038 as before it.
  host::TestClock clock(host::DateTime{2040, 12, 31, 0, 23, 59, 59, 90});
  clock.AdvanceMs(200);
  EXPECT_EQ(clock.Now().Year, 2041);
  EXPECT_EQ(clock.Now().Day, 1);
}

}  // namespace
