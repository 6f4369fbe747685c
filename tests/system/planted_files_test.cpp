// The whole door against files planted in its folders: a FIFO where it expects a file, a
// link to a device that never ends, a sparse file of gigabytes. It ends (or, for the files
// it only adds to, goes on) with its message, and its memory stays that of a door.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/system/door_process.h"

namespace {

using systest::Door;
using systest::Realm;

// Far above a door's own (a few MiB, tens under the sanitizers), far below what reading
// /dev/zero whole reached.
constexpr long kMaxResidentKiB = 256 * 1024;

long LargestChildKiB() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return ru.ru_maxrss;
}

void FifoAt(const std::string& path) {
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}
void LinkAt(const char* target, const std::string& path) {
  unlink(path.c_str());
  ASSERT_EQ(symlink(target, path.c_str()), 0) << path;
}

void Sparse(const std::string& path, off_t size) {
  std::ofstream(path, std::ios::binary);
  ASSERT_EQ(truncate(path.c_str(), size), 0);
}

class PlantedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    signal(SIGPIPE, SIG_IGN);
    realm_.WritePlayers({Realm::Player("SOLO 01", 20)});
    realm_.WriteAccounts({Realm::Account("SOLO 01", 0)});
    realm_.WriteMaintenanceDay(systest::Today());
    cfg_ = realm_.AddCaller(1, "SOLO 01");
  }
  std::string At(const std::string& name) const { return realm_.Dir() + name; }
  Realm realm_;
  std::string cfg_;
};

}  // namespace

TEST_F(PlantedFiles, WhatCannotBeReadEndsTheDoorWithItsMessage) {
  const struct {
    const char* Label;
    std::function<void()> Plant;
    const char* CallerSees;  // nullptr: a start-up stop, on the local side only
    const char* LogLine;     // nullptr: nothing logged
  } cases[] = {
      {"DOOR32.SYS as FIFO", [&] { FifoAt(At("node1/DOOR32.SYS")); },
       nullptr, nullptr},
      {"DOOR32.SYS as /dev/zero",
       [&] { LinkAt("/dev/zero", At("node1/DOOR32.SYS")); }, nullptr,
       nullptr},
      {"duskmoor.1 as /dev/zero", [&] { LinkAt("/dev/zero", At("duskmoor.1")); },
       nullptr, "*** ERROR... DUSKMOOR.1 File Not Found! on "},
      {"duskmoor.1 as FIFO", [&] { FifoAt(At("duskmoor.1")); }, nullptr,
       "*** ERROR... DUSKMOOR.1 File Not Found! on "},
      {"duskmoor.1 of 4 GiB", [&] { Sparse(At("duskmoor.1"), off_t{4} << 30); }, nullptr,
       "*** ERROR... DUSKMOOR.1 File Not Found! on "},
      {"PLAYER.DAT as FIFO", [&] { FifoAt(At("lord/PLAYER.DAT")); },
       "player.dat Cannot Be Opened!", nullptr},
      {"duskmoor.dat as /dev/zero",
       [&] { LinkAt("/dev/zero", At("duskmoor.dat")); },
       "duskmoor.dat Cannot Be Opened!", nullptr},
  };
  for (const auto& c : cases) {
    const std::string keepCfg = systest::ReadFile(At("duskmoor.1"));
    const std::string keepDrop = systest::ReadFile(At("node1/DOOR32.SYS"));
    const std::string keepPlayers = systest::ReadFile(realm_.PlayerFile());
    const std::string keepAccounts = systest::ReadFile(realm_.DuskmoorFile());
    unlink(At("duskmoor.log").c_str());
    c.Plant();

    Door door;
    ASSERT_TRUE(door.Start(realm_.Dir(), {cfg_})) << c.Label;
    if (c.CallerSees) {
      EXPECT_TRUE(door.Expect(c.CallerSees)) << c.Label << ": " << door.Fresh();
    }
    // A wait cut short only so that a door that hangs fails instead of holding up the run.
    EXPECT_EQ(door.Wait(systest::kHangMs), 0) << c.Label;
    if (c.LogLine) {
      auto log = realm_.LogLines();
      ASSERT_FALSE(log.empty()) << c.Label;
      EXPECT_EQ(log[0].find(c.LogLine), 0u) << c.Label << ": " << log[0];
    }

    for (const char* name : {"duskmoor.1", "node1/DOOR32.SYS", "lord/PLAYER.DAT", "duskmoor.dat"}) unlink(At(name).c_str());
    systest::WriteFile(At("duskmoor.1"), keepCfg);
    systest::WriteFile(At("node1/DOOR32.SYS"), keepDrop);
    systest::WriteFile(realm_.PlayerFile(), keepPlayers);
    systest::WriteFile(realm_.DuskmoorFile(), keepAccounts);
  }
  EXPECT_LT(LargestChildKiB(), kMaxResidentKiB);
}

TEST_F(PlantedFiles, FifosAtTheFilesItWritesLeaveTheCallInTown) {
  // The log, the maintenance day, the info file and the news: all at once.
  for (const char* name : {"duskmoor.log", "duskmoor.mnt", "lord/info.1", "lord/LOGNOW.TXT"}) FifoAt(At(name));
  Door door;
  ASSERT_TRUE(door.Start(realm_.Dir(), {cfg_}));
  ASSERT_TRUE(door.Expect("Your Choice ")) << door.Fresh();
  door.Send("X");
  EXPECT_EQ(door.Wait(systest::kHangMs), 0);
  for (const char* name : {"duskmoor.log", "duskmoor.mnt", "lord/info.1", "lord/LOGNOW.TXT"}) {
    struct stat st{};
    ASSERT_EQ(lstat(At(name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << name;
  }
  EXPECT_LT(LargestChildKiB(), kMaxResidentKiB);
}
