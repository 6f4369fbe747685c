// The per-record locks of the file layer, each against another process on the same files.
// The other process holds a record exclusively and lets go only once it sees our operation
// waiting for it in the kernel, however long that takes: an operation that does not wait, or
// gives up waiting after a retry budget, goes ahead while the record is still held and
// misses (or is overwritten by) the other process's change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "game/entry.h"
#include "game/files.h"
#include "game/realm.h"
#include "host/textfile.h"
#include "tests/support/child_process.h"
#include "tests/support/realm_fixture.h"

namespace {

void PutRecord(int fd, int64_t n, const uint8_t* bytes, size_t size) {
  ssize_t put = pwrite(fd, bytes, size, static_cast<off_t>(n * static_cast<int64_t>(size)));
  (void)put;  // a failed write shows in the test's own check of the file
}

RealmLayout ThreeSavers() {
  RealmLayout l;
  l.Settings.InterestRate = 10;
  l.Settings.MaxBankBalance = 2000000;
  for (int i = 0; i < 3; ++i) {
    l.Players.push_back(MakePlayer("P" + std::to_string(i), "SAVER " + std::to_string(i)));
    l.Accounts.push_back(MakeAccount("SAVER " + std::to_string(i)));
    l.Accounts.back().SetMoolaGold(1000 * (i + 1));
  }
  return l;
}

// Each record operation against record 1 held by another node; the result must show that the
// operation waited for it and came after its change.
struct LockRow {
  const char* Name;
  bool PlayerFile;
  bool Exclusive;  // how the other node holds the record
  // What the other node writes into record 1 just before it lets go.
  std::function<void(int fd)> Change;
  // The operation under test.
  std::function<void()> Operation;
  // What must be true afterwards (the fixture's files read straight from disk).
  std::function<void(const RealmFixture&)> Check;
};

PlayerRecord PlayerWithGold(int32_t gold) {
  PlayerRecord p = MakePlayer("P1", "SAVER 1");
  p.SetGold(gold);
  return p;
}

DuskmoorRecord AccountWith(int32_t gold, int16_t gems) {
  DuskmoorRecord d = MakeAccount("SAVER 1");
  d.SetMoolaGold(gold);
  d.SetMoolaGems(gems);
  return d;
}

// A read-change-write of account 1 under a hold, as the bank does it.
void AddFiveUnderAHold() {
  Held held(HeldRange::Account, 1);
  DuskmoorRecord d = ReadDuskmoorRecord(1);
  d.SetMoolaGold(d.MoolaGold() + 5);
  WriteDuskmoorRecord(1, d);
}

// After AddFiveUnderAHold over the other node's 2,000 gold and 9 gems.
void KeptNineGemsAndAddedFive(const RealmFixture& f) {
  EXPECT_EQ(f.AccountOnDisk(1).MoolaGems(), 9);
  EXPECT_EQ(f.AccountOnDisk(1).MoolaGold(), 2005);
}

// The day has changed since the last maintenance, so entry pays the interest.
void InterestPassOnANewDay() {
  Realm.CurrentDay = 22;
  host::WriteLines("duskmoor.mnt", {"21"});
  DailyMaintenance();
}

TEST(FilesLocks, EachRecordOperationWaitsForAnotherNodesLockAndComesAfterItsChange) {
  ASSERT_TRUE(child::LockWaitsVisible()) << "/proc/locks cannot be read: a lock wait cannot be seen";
  PlayerRecord seen;
  DuskmoorRecord seenAccount;
  const LockRow rows[] = {
      {"read of a player record sees the other node's write", true, true,
       [](int fd) { PutRecord(fd, 1, PlayerWithGold(777).Bytes.data(), PlayerRecord::Size); },
       [&] { seen = ReadPlayerRecord(1); },
       [&](const RealmFixture&) { EXPECT_EQ(seen.Gold(), 777); }},
      {"write of a player record lands after the other node's", true, true,
       [](int fd) { PutRecord(fd, 1, PlayerWithGold(777).Bytes.data(), PlayerRecord::Size); },
       [] { WritePlayerRecord(1, PlayerWithGold(555)); },
       [](const RealmFixture& f) { EXPECT_EQ(f.PlayerOnDisk(1).Gold(), 555); }},
      {"read of an account sees the other node's write", false, true,
       [](int fd) { PutRecord(fd, 1, AccountWith(2500, 7).Bytes.data(), DuskmoorRecord::Size); },
       [&] { seenAccount = ReadDuskmoorRecord(1); },
       [&](const RealmFixture&) {
         EXPECT_EQ(seenAccount.MoolaGold(), 2500);
         EXPECT_EQ(seenAccount.MoolaGems(), 7);
       }},
      {"write of an account lands after the other node's", false, true,
       [](int fd) { PutRecord(fd, 1, AccountWith(2500, 7).Bytes.data(), DuskmoorRecord::Size); },
       [] { WriteDuskmoorRecord(1, AccountWith(3000, 1)); },
       [](const RealmFixture& f) {
         EXPECT_EQ(f.AccountOnDisk(1).MoolaGold(), 3000);
         EXPECT_EQ(f.AccountOnDisk(1).MoolaGems(), 1);
       }},
      {"a hold waits, and its read-change-write keeps the other node's change", false, true,
       [](int fd) { PutRecord(fd, 1, AccountWith(2000, 9).Bytes.data(), DuskmoorRecord::Size); },
       AddFiveUnderAHold, KeptNineGemsAndAddedFive},
      {"the interest pass waits for a deposit and pays on the balance it left", false, true,
       [](int fd) { PutRecord(fd, 1, AccountWith(2000 + 500, 0).Bytes.data(), DuskmoorRecord::Size); },
       InterestPassOnANewDay,
       [](const RealmFixture& f) {
         EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), 1100);
         EXPECT_EQ(f.AccountOnDisk(1).MoolaGold(), 2750);  // 10% of 2,500: the deposit kept and paid on
         EXPECT_EQ(f.AccountOnDisk(2).MoolaGold(), 3300);
       }},
      // The other node has read the account and writes its deposit back; a pass that read
      // the balance under a shared lock of its own and wrote the interest afterwards would
      // put the old balance back over the deposit.
      {"the interest pass holds an account from its read to its write", false, false,
       [](int fd) { PutRecord(fd, 1, AccountWith(2000 + 500, 0).Bytes.data(), DuskmoorRecord::Size); },
       InterestPassOnANewDay,
       [](const RealmFixture& f) { EXPECT_EQ(f.AccountOnDisk(1).MoolaGold(), 2750); }},
      {"a hold keeps a reading node from writing between its read and its write", false, false,
       [](int fd) { PutRecord(fd, 1, AccountWith(2000, 9).Bytes.data(), DuskmoorRecord::Size); },
       AddFiveUnderAHold, KeptNineGemsAndAddedFive},
  };
  for (const LockRow& row : rows) {
    SCOPED_TRACE(row.Name);
    RealmFixture f(ThreeSavers());
    const std::string path = row.PlayerFile ? f.HostDir() + "PLAYER.DAT" : "duskmoor.dat";
    const int64_t size = row.PlayerFile ? PlayerRecord::Size : DuskmoorRecord::Size;
    child::OtherNodeHolds other(path, size, size, row.Exclusive, row.Change);
    ASSERT_TRUE(other.Held());
    row.Operation();
    EXPECT_EQ(other.Finish(), "");
    row.Check(f);
  }
}

// The other way round: while the door holds an account over its read, change and write,
// another node's locked deposit into it waits, so neither change is lost.
TEST(FilesLocks, AHeldAccountKeepsAnotherNodesDepositOutUntilReleased) {
  ASSERT_TRUE(child::LockWaitsVisible()) << "/proc/locks cannot be read: a lock wait cannot be seen";
  RealmFixture f(ThreeSavers());
  const std::string path = "duskmoor.dat";
  std::optional<Held> held;
  held.emplace(HeldRange::Account, 1);
  DuskmoorRecord mine = ReadDuskmoorRecord(1);
  child::Child depositor = child::Start([&]() -> std::string {
    int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return "the depositor could not open the file";
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = DuskmoorRecord::Size;
    fl.l_len = DuskmoorRecord::Size;
    if (fcntl(fd, F_OFD_SETLKW, &fl) != 0) return "the depositor's lock was refused";
    DuskmoorRecord d;
    if (pread(fd, d.Bytes.data(), DuskmoorRecord::Size, DuskmoorRecord::Size) != DuskmoorRecord::Size)
      return "the depositor could not read the account";
    d.SetMoolaGold(d.MoolaGold() + 100);
    PutRecord(fd, 1, d.Bytes.data(), DuskmoorRecord::Size);
    return "";
  });
  const bool waited = child::AwaitLockWaiter(path, DuskmoorRecord::Size, DuskmoorRecord::Size,
                                             [&] { return child::Finished(depositor); });
  mine.SetMoolaGold(mine.MoolaGold() + 50);
  WriteDuskmoorRecord(1, mine);
  held.reset();
  EXPECT_EQ(child::Finish(depositor), "");
  EXPECT_TRUE(waited) << "the other node's deposit did not wait for the held account";
  EXPECT_EQ(f.AccountOnDisk(1).MoolaGold(), 2000 + 50 + 100);
}

}  // namespace
