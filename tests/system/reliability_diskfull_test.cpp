// A full disk: the realm on a small tmpfs filled to the last page, and a new player whose
// account must be appended to duskmoor.dat. The append cannot complete, so the door must say
// so and end, and what is on disk must still be whole records only.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/system/door_process.h"

namespace {

using systest::Door;
using systest::Realm;

// 22 accounts are 4,092 bytes: the 23rd crosses into a page the full disk cannot give.
constexpr int kAccounts = 22;

class ReliabilityDiskFull : public ::testing::Test {
 protected:
  void SetUp() override {
    if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    if (mount("dmfull", realm.Dir().c_str(), "tmpfs", 0, "size=512k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted = true;
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    if (mounted) umount2(realm.Dir().c_str(), MNT_DETACH);
  }

  // Rebuilds the realm's files inside the fresh mount.
  void LayOut() {
    std::filesystem::create_directories(realm.Dir() + "lord");
    std::string cfg = "Full disk realm\nlord/\n";
    for (int i = 0; i < 30; ++i) cfg += (i == 13 ? "9999" : i == 14 ? "5" : i == 15 ? "1000000" : "10") + std::string("\n");
    systest::WriteFile(realm.Dir() + "duskmoor.1", cfg);
    systest::WriteFile(realm.Dir() + "lord/LOGNOW.TXT", "");
    systest::WriteFile(realm.Dir() + "duskmoor.log", "");
    realm.WriteMaintenanceDay(systest::Today());
    realm.WritePlayers({Realm::Player("NEW 01", 20)});
    for (int i = 0; i < kAccounts; ++i) accounts.push_back(Realm::Account("OLD " + std::to_string(i), 100 + i));
    realm.WriteAccounts(accounts);
    cfg_ = realm.AddCaller(1, "NEW 01");
  }

  // Takes every free page of the file system.
  void Fill() {
    int fd = open((realm.Dir() + "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'F');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
  }

  Realm realm;
  bool mounted = false;
  std::vector<DuskmoorRecord> accounts;
  std::string cfg_;
};

TEST_F(ReliabilityDiskFull, AnAppendThatCannotCompleteIsReportedAndKeepsTheRecords) {
  LayOut();
  Fill();
  Door door;
  ASSERT_TRUE(door.Start(realm.Dir(), {cfg_}));
  // The caller is told, and the door ends instead of pretending the account exists.
  EXPECT_TRUE(door.Expect("duskmoor.dat Cannot Be Written!")) << systest::WithoutSequences(door.Seen());
  EXPECT_EQ(door.Wait(systest::kHangMs), 0);
  EXPECT_EQ(systest::WithoutSequences(door.Seen()).find("Times On Today"), std::string::npos)
      << "the town gate was reached without an account";

  auto onDisk = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile());
  ASSERT_EQ(onDisk.size(), accounts.size()) << "whole records on disk";
  for (size_t i = 0; i < accounts.size(); ++i) EXPECT_EQ(onDisk[i].Bytes, accounts[i].Bytes) << "account " << i;
}

// The failed append is a short write whose first bytes would stay at the end of
// duskmoor.dat as a partial record unless the write is cut back off.
TEST_F(ReliabilityDiskFull, AnAppendThatCannotCompleteLeavesNoPartialRecord) {
  LayOut();
  Fill();
  Door door;
  ASSERT_TRUE(door.Start(realm.Dir(), {cfg_}));
  EXPECT_EQ(door.Wait(systest::kHangMs), 0);
  size_t tail = 1;
  auto onDisk = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile(), &tail);
  EXPECT_EQ(tail, 0u) << "a partial record was left at the end of duskmoor.dat";
  EXPECT_EQ(onDisk.size(), accounts.size());
}

}  // namespace
