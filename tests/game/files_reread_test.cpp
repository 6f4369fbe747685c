// A whole-file search tests a record on the block it read, then reads that record again under
// its own lock and tests it again. Between the two reads another node may change the record;
// the search's seam lets this test be that node, at exactly that moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "game/files.h"
#include "tests/support/realm_fixture.h"
#include "host/seams.h"

namespace {

// What the other node writes over the record the search is about to read again.
struct OtherNode {
  std::string Path;
  size_t Size = 0;
  std::string Bytes;
  int Changes = 0;
} other;

void ChangeRecordOnDisk(int32_t record) {
  if (other.Changes++ > 0) return;  // the first match only
  int fd = open(other.Path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << other.Path;
  ASSERT_EQ(pwrite(fd, other.Bytes.data(), other.Size, static_cast<off_t>(record) * static_cast<off_t>(other.Size)),
            static_cast<ssize_t>(other.Size));
  close(fd);
}

class FilesReRead : public ::testing::Test {
 protected:
  void SetUp() override {
    other = OtherNode{};
    host::Seam.BeforeSearchReRead = ChangeRecordOnDisk;
  }
};

template <typename Record>
void WillWrite(const std::string& path, const Record& r) {
  other.Path = path;
  other.Size = Record::Size;
  other.Bytes.assign(reinterpret_cast<const char*>(r.Bytes.data()), Record::Size);
}

bool PlayerNamed(const uint8_t* bytes, const std::string& realName) {
  PlayerRecord p;
  std::copy(bytes, bytes + PlayerRecord::Size, p.Bytes.begin());
  return p.RealName() == realName;
}

bool AccountNamed(const uint8_t* bytes, const std::string& logonName) {
  DuskmoorRecord d;
  std::copy(bytes, bytes + DuskmoorRecord::Size, d.Bytes.begin());
  return d.LogonName() == logonName;
}

RealmLayout TwoWanted() {
  RealmLayout l;
  l.Players = {MakePlayer("Me", "TEST CALLER"), MakePlayer("A", "WANTED"), MakePlayer("B", "WANTED")};
  l.Players[2].SetGold(222);
  l.Accounts = {MakeAccount("TEST CALLER"), MakeAccount("WANTED"), MakeAccount("WANTED")};
  l.Accounts[2].SetMoolaGold(222);
  return l;
}

TEST_F(FilesReRead, AMatchChangedBeforeItsReReadIsTestedAgainAndPassedOver) {
  RealmFixture f(TwoWanted());
  {
    WillWrite(f.HostDir() + "PLAYER.DAT", MakePlayer("A", "RENAMED"));
    PlayerRecord found;
    const int32_t n = FindPlayerRecord(0, -1, [](const uint8_t* b) { return PlayerNamed(b, "WANTED"); }, found);
    EXPECT_EQ(other.Changes, 2);  // both matches went through the seam
    EXPECT_EQ(n, 2);
    EXPECT_EQ(found.RealName(), "WANTED");
    EXPECT_EQ(found.Gold(), 222);
  }
  {
    other.Changes = 0;
    WillWrite("duskmoor.dat", MakeAccount("RENAMED"));
    DuskmoorRecord found;
    const int32_t n = FindDuskmoorRecord(0, -1, [](const uint8_t* b) { return AccountNamed(b, "WANTED"); }, found);
    EXPECT_EQ(other.Changes, 2);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(found.LogonName(), "WANTED");
    EXPECT_EQ(found.MoolaGold(), 222);
  }
}

TEST_F(FilesReRead, AMatchStillMatchingAfterItsReReadComesWithItsNewContents) {
  RealmFixture f(TwoWanted());
  {
    PlayerRecord changed = MakePlayer("A", "WANTED");
    changed.SetGold(777);
    WillWrite(f.HostDir() + "PLAYER.DAT", changed);
    PlayerRecord found;
    EXPECT_EQ(FindPlayerRecord(0, -1, [](const uint8_t* b) { return PlayerNamed(b, "WANTED"); }, found), 1);
    EXPECT_EQ(found.Gold(), 777);
  }
  {
    other.Changes = 0;
    DuskmoorRecord changed = MakeAccount("WANTED");
    changed.SetMoolaGold(777);
    WillWrite("duskmoor.dat", changed);
    DuskmoorRecord found;
    EXPECT_EQ(FindDuskmoorRecord(0, -1, [](const uint8_t* b) { return AccountNamed(b, "WANTED"); }, found), 1);
    EXPECT_EQ(found.MoolaGold(), 777);
  }
}

}  // namespace
