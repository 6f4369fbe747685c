// The whole-file searches and the interest pass read and write in blocks of many records.
// These cases put the records they look for at the edges of those blocks, and let another
// process (a second node) hold and change a record while a search or the pass goes by.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "door/caller.h"
#include "door/exit.h"
#include "game/entry.h"
#include "game/files.h"
#include "game/realm.h"
#include "host/textfile.h"
#include "tests/support/child_process.h"
#include "tests/support/realm_fixture.h"

namespace {

// Records of one block of a search and of the interest pass.
constexpr int32_t kPlayersPerBlock = static_cast<int32_t>(kSearchBlockBytes / PlayerRecord::Size);
constexpr int32_t kAccountsPerBlock = static_cast<int32_t>(kSearchBlockBytes / DuskmoorRecord::Size);
constexpr int32_t kAccountsPerPass = kChangeBlockRecords;
static_assert(kPlayersPerBlock < kAccountsPerBlock && kAccountsPerBlock > 1000);

std::string Numbered(const char* what, int32_t n) { return std::string(what) + " " + std::to_string(n); }

std::vector<PlayerRecord> Players(int32_t count) {
  std::vector<PlayerRecord> v;
  for (int32_t n = 0; n < count; ++n) v.push_back(MakePlayer(Numbered("P", n), Numbered("PLAYER", n)));
  return v;
}

std::vector<DuskmoorRecord> Accounts(int32_t count) {
  std::vector<DuskmoorRecord> v;
  for (int32_t n = 0; n < count; ++n) v.push_back(MakeAccount(Numbered("PLAYER", n)));
  return v;
}

TEST(FilesBlocks, CallerFoundWhereverHisRecordsLieInTheBlocks) {
  constexpr int32_t kCount = 2 * kAccountsPerBlock + 10;
  const int32_t spots[] = {0, kPlayersPerBlock - 1, kPlayersPerBlock, kAccountsPerBlock - 1, kAccountsPerBlock,
                           kCount - 1};
  RealmLayout l;
  l.Players = Players(kCount);
  l.Accounts = Accounts(kCount);
  RealmFixture f(l);
  host::WriteLines("duskmoor.mnt", {"22"});
  for (int32_t spot : spots) {
    // The caller's records at `spot` in both files, and a second record of his name after
    // them: the first one is his.
    std::vector<PlayerRecord> players = l.Players;
    std::vector<DuskmoorRecord> accounts = l.Accounts;
    players[spot] = MakePlayer("Me", "TEST CALLER");
    players[spot].SetGold(777 + spot);
    accounts[spot] = MakeAccount("TEST CALLER");
    accounts[spot].SetMoolaGems(static_cast<int16_t>(spot % 30000));
    if (spot + 1 < kCount) {
      players[spot + 1] = MakePlayer("Twin", "TEST CALLER");
      accounts[spot + 1] = MakeAccount("TEST CALLER ");
    }
    f.WritePlayers(players);
    f.WriteAccounts(accounts);
    CallerInfo.UserName = "Test Caller";
    EnterRealm();
    EXPECT_EQ(Realm.PlayerRecordNumber, spot);
    EXPECT_EQ(Realm.DuskmoorRecordNumber, spot);
    EXPECT_EQ(Realm.Player.Bytes, players[spot].Bytes) << spot;
    EXPECT_EQ(Realm.Duskmoor.MoolaGems(), spot % 30000);
    EXPECT_EQ(f.AccountsOnDisk(), kCount) << "no account may be added for a caller who has one";
  }
}

TEST(FilesBlocks, SearchesFindTheFirstRecordThatPassesFromWhereTheyStart) {
  RealmLayout l;
  l.Players = Players(3 * kPlayersPerBlock);
  l.Accounts = Accounts(2 * kAccountsPerBlock);
  RealmFixture f(l);
  struct Case {
    int32_t from, to, wanted, expect;
  };
  // Player file; `to` of -1 is the end.
  const Case players[] = {{0, -1, 5, 5},
                          {6, -1, 5, -1},
                          {0, kPlayersPerBlock, kPlayersPerBlock, -1},
                          {kPlayersPerBlock, -1, kPlayersPerBlock, kPlayersPerBlock},
                          {2, -1, 3 * kPlayersPerBlock - 1, 3 * kPlayersPerBlock - 1},
                          {0, 10 * kPlayersPerBlock, 3 * kPlayersPerBlock - 1, 3 * kPlayersPerBlock - 1},
                          {3 * kPlayersPerBlock, -1, 0, -1}};
  for (const Case& c : players) {
    PlayerRecord found;
    const std::string name = Numbered("PLAYER", c.wanted);
    int32_t n = FindPlayerRecord(
        c.from, c.to, [&](const uint8_t* r) { return PlayerRecord::RealNameField.In(r) == name; }, found);
    EXPECT_EQ(n, c.expect) << c.from << ".." << c.to << " for " << c.wanted;
    if (n >= 0) {
      EXPECT_EQ(found.Bytes, l.Players[n].Bytes);
    }
  }
  const Case accounts[] = {{0, -1, 7, 7},
                           {0, kAccountsPerBlock, kAccountsPerBlock - 1, kAccountsPerBlock - 1},
                           {0, kAccountsPerBlock, kAccountsPerBlock, -1},
                           {kAccountsPerBlock + 1, -1, kAccountsPerBlock, -1},
                           {1, -1, 2 * kAccountsPerBlock - 1, 2 * kAccountsPerBlock - 1}};
  for (const Case& c : accounts) {
    DuskmoorRecord found;
    const std::string name = Numbered("PLAYER", c.wanted);
    int32_t n = FindDuskmoorRecord(
        c.from, c.to, [&](const uint8_t* r) { return DuskmoorRecord::LogonNameField.In(r) == name; }, found);
    EXPECT_EQ(n, c.expect) << c.from << ".." << c.to << " for " << c.wanted;
    if (n >= 0) {
      EXPECT_EQ(found.Bytes, l.Accounts[n].Bytes);
    }
  }
}

// The caller's name searched as entry searches it, at the edges of the spans a search holds
// under one lock, and in every form NameMatches takes (a blank or a CR after the name); a
// longer name, a name one letter off and a length byte beyond the field never match.
TEST(FilesBlocks, NamedSearchesFindTheFirstMatchAcrossLockSpans) {
  constexpr int32_t kPlayersPerSpan = static_cast<int32_t>(kSearchLockBytes / kSearchBlockBytes) * kPlayersPerBlock;
  constexpr int32_t kAccountsPerSpan =
      static_cast<int32_t>(kSearchLockBytes / kSearchBlockBytes) * kAccountsPerBlock;
  static_assert(kPlayersPerSpan > kPlayersPerBlock);
  RealmLayout l;
  l.Players = Players(2 * kPlayersPerSpan + 3);
  l.Accounts = Accounts(kAccountsPerSpan + 3);
  RealmFixture f(l);
  struct Case {
    const char* stored;
    bool matches;
  };
  const Case forms[] = {{"TEST CALLER", true},   {"TEST CALLER ", true},  {"TEST CALLER\r", true},
                        {"TEST CALLERS", false}, {"TEST CALLE", false},   {"UEST CALLER", false},
                        {"TEST CALLER  ", false}, {"test caller", false}};
  const int32_t playerSpots[] = {kPlayersPerSpan - 1, kPlayersPerSpan, 2 * kPlayersPerSpan + 2};
  const int32_t accountSpots[] = {kAccountsPerSpan - 1, kAccountsPerSpan, kAccountsPerSpan + 2};
  for (size_t s = 0; s < std::size(playerSpots); ++s) {
    for (const Case& c : forms) {
      SCOPED_TRACE(std::string("\"") + c.stored + "\" at " + std::to_string(playerSpots[s]) + " and " +
                   std::to_string(accountSpots[s]));
      std::vector<PlayerRecord> players = l.Players;
      std::vector<DuskmoorRecord> accounts = l.Accounts;
      players[playerSpots[s]] = MakePlayer("Me", c.stored);
      accounts[accountSpots[s]] = MakeAccount(c.stored);
      // A plain match later on, found only when the form above does not match.
      players.back() = MakePlayer("Last", "TEST CALLER");
      accounts.back() = MakeAccount("TEST CALLER");
      f.WritePlayers(players);
      f.WriteAccounts(accounts);
      PlayerRecord p;
      DuskmoorRecord a;
      const int32_t lastPlayer = static_cast<int32_t>(players.size()) - 1;
      const int32_t lastAccount = static_cast<int32_t>(accounts.size()) - 1;
      EXPECT_EQ(FindPlayerNamed("TEST CALLER", p), c.matches ? playerSpots[s] : lastPlayer);
      EXPECT_EQ(p.Bytes, players[c.matches ? playerSpots[s] : lastPlayer].Bytes);
      EXPECT_EQ(FindAccountNamed(0, -1, "TEST CALLER", a), c.matches ? accountSpots[s] : lastAccount);
      EXPECT_EQ(FindAccountNamed(accountSpots[s] + 1, -1, "TEST CALLER", a),
                accountSpots[s] == lastAccount ? -1 : lastAccount);
    }
  }
  // A length byte past the field's room reads as the whole field, as GetText reads it.
  std::vector<PlayerRecord> players = l.Players;
  PlayerRecord& odd = players[kPlayersPerSpan + 1];
  odd = MakePlayer("Odd", std::string(PlayerRecord::RealNameField.Room, 'X'));
  odd.Bytes[PlayerRecord::RealNameField.Offset] = 0xFF;
  f.WritePlayers(players);
  PlayerRecord p;
  EXPECT_EQ(FindPlayerNamed(std::string(PlayerRecord::RealNameField.Room, 'X'), p), kPlayersPerSpan + 1);
  EXPECT_EQ(FindPlayerNamed(std::string(PlayerRecord::RealNameField.Room - 1, 'X'), p), -1);
}

// The named searches look at the length byte and first letter of four records at a time:
// the caller's record at every place of a short file (each place in a step of four and in the
// tail), among near misses of his name's length, first letter or both, and a second record of
// his name right behind it, is found where a record-by-record look finds him first.
TEST(FilesBlocks, NamedSearchFindsWhatARecordByRecordLookFinds) {
  constexpr int32_t kCount = 11;
  const std::string name = "TEST CALLER";
  const std::string longName(PlayerRecord::RealNameField.Room - 2, 'Y');
  const char* misses[] = {"TEST CALLEX", "TEST CALLERS", "UEST CALLER", "TEST CALLER  ", "T", "TEST CALLER\n"};
  struct Form {
    std::string wanted, stored;
  };
  const Form forms[] = {{name, name}, {name, name + " "}, {name, name + "\r"}, {longName, longName + " "}};
  RealmLayout l;
  RealmFixture f(l);
  for (const Form& form : forms) {
    for (int32_t spot = 0; spot < kCount; ++spot) {
      for (bool twice : {false, true}) {
        SCOPED_TRACE("\"" + form.stored + "\" at " + std::to_string(spot) + (twice ? ", twice" : ""));
        std::vector<PlayerRecord> players;
        std::vector<DuskmoorRecord> accounts;
        for (int32_t n = 0; n < kCount; ++n) {
          const char* miss = misses[n % std::size(misses)];
          players.push_back(MakePlayer(Numbered("P", n), miss));
          accounts.push_back(MakeAccount(miss));
        }
        players[spot] = MakePlayer("Me", form.stored);
        accounts[spot] = MakeAccount(form.stored);
        if (twice && spot + 1 < kCount) {
          players[spot + 1] = MakePlayer("Again", form.wanted);
          accounts[spot + 1] = MakeAccount(form.wanted);
        }
        f.WritePlayers(players);
        f.WriteAccounts(accounts);
        auto firstPlayer = [&](int32_t from) {
          for (int32_t n = from; n < kCount; ++n)
            if (NameMatches(PlayerRecord::RealNameField.In(players[n].Bytes.data()), form.wanted)) return n;
          return -1;
        };
        auto firstAccount = [&](int32_t from) {
          for (int32_t n = from; n < kCount; ++n)
            if (NameMatches(DuskmoorRecord::LogonNameField.In(accounts[n].Bytes.data()), form.wanted)) return n;
          return -1;
        };
        ASSERT_EQ(firstPlayer(0), spot);
        PlayerRecord p;
        DuskmoorRecord a;
        EXPECT_EQ(FindPlayerNamed(form.wanted, p), spot);
        EXPECT_EQ(p.Bytes, players[spot].Bytes);
        EXPECT_EQ(FindAccountNamed(0, -1, form.wanted, a), firstAccount(0));
        EXPECT_EQ(FindAccountNamed(spot + 1, -1, form.wanted, a), firstAccount(spot + 1));
        EXPECT_EQ(FindAccountNamed(0, spot, form.wanted, a), -1);
      }
    }
  }
}

// --- another node holding a record ---

// A second node: holds record n of `path` exclusively from before the operation begins, and
// once it sees a lock request waiting behind it, writes `changed` over the record and lets
// go; or, when the operation returns without ever waiting, writes it afterwards. Finish(),
// called once the operation has returned, is "" when it saw the wait.
class OtherNodeChanges {
 public:
  template <typename Record>
  OtherNodeChanges(const std::string& path, int32_t n, const Record& changed) {
    const int64_t start = int64_t{n} * static_cast<int64_t>(Record::Size);
    const std::vector<uint8_t> bytes(changed.Bytes.begin(), changed.Bytes.end());
    int ready[2];
    if (pipe(ready) != 0 || pipe(done_) != 0) return;
    child_ = child::Start([&]() -> std::string {
      close(ready[0]);
      close(done_[1]);
      int fd = open(path.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = static_cast<off_t>(start);
      fl.l_len = static_cast<off_t>(bytes.size());
      if (fd < 0 || fcntl(fd, F_OFD_SETLK, &fl) != 0) return "the other node could not hold the record";
      if (write(ready[1], "h", 1) != 1) return "the other node could not say so";
      bool waited = child::AwaitLockWaiter(path, start, static_cast<int64_t>(bytes.size()), [&] {
        pollfd p{done_[0], POLLIN, 0};
        return poll(&p, 1, 0) > 0;  // closed: the operation has returned
      });
      if (pwrite(fd, bytes.data(), bytes.size(), fl.l_start) != static_cast<ssize_t>(bytes.size()))
        return "the other node could not write its change";
      fl.l_type = F_UNLCK;
      fcntl(fd, F_OFD_SETLK, &fl);
      return waited ? "" : "the operation went ahead while the other node held the record";
    });
    close(ready[1]);
    close(done_[0]);
    char c = 0;
    held_ = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  bool Held() const { return held_; }
  std::string Finish() {
    close(done_[1]);
    return child::Finish(child_);
  }

 private:
  int done_[2] = {-1, -1};
  child::Child child_;
  bool held_ = false;
};

// While the other node holds it, the record is someone else's; what it writes makes it the
// caller's. A search that read the record without waiting for that lock would miss it.
TEST(FilesBlocks, RecordAnotherNodeChangesDuringTheScanIsFoundWithItsCurrentContents) {
  for (int32_t spot : {3, kPlayersPerBlock + 3}) {
    for (bool accountFile : {false, true}) {
      SCOPED_TRACE((accountFile ? "duskmoor.dat, record " : "PLAYER.DAT, record ") + std::to_string(spot));
      RealmLayout l;
      l.Players = Players(kAccountsPerBlock + 10);
      l.Accounts = Accounts(kAccountsPerBlock + 10);
      if (accountFile) l.Players[spot] = MakePlayer("Me", "TEST CALLER");
      RealmFixture f(l);
      host::WriteLines("duskmoor.mnt", {"22"});
      PlayerRecord me = MakePlayer("Me", "TEST CALLER");
      me.SetGold(4242);
      DuskmoorRecord mine = MakeAccount("TEST CALLER");
      mine.SetMoolaGold(31337);
      OtherNodeChanges other = accountFile ? OtherNodeChanges(f.Dir() + "/duskmoor.dat", spot, mine)
                                           : OtherNodeChanges(f.HostDir() + "PLAYER.DAT", spot, me);
      ASSERT_TRUE(other.Held());
      CallerInfo.UserName = "Test Caller";
      try {
        EnterRealm();
      } catch (const ProgramEnd&) {
        ADD_FAILURE() << "the caller was not found";
      }
      EXPECT_EQ(other.Finish(), "");
      EXPECT_EQ(Realm.PlayerRecordNumber, spot);
      if (!accountFile) {
        EXPECT_EQ(Realm.Player.Gold(), 4242);
      } else {
        EXPECT_EQ(Realm.DuskmoorRecordNumber, spot);
        EXPECT_EQ(Realm.Duskmoor.MoolaGold(), 31337);
        EXPECT_EQ(f.AccountsOnDisk(), kAccountsPerBlock + 10) << "a second account was made";
      }
    }
  }
}

// A deposit another node makes while the interest pass goes by is kept, and paid on once.
TEST(FilesBlocks, InterestPassWaitsForAHeldAccountAndPaysOnWhatWasWritten) {
  constexpr int32_t kPerLock = static_cast<int32_t>(kChangeLockRecords);
  static_assert(kPerLock > kAccountsPerPass);
  constexpr int32_t kCount = kPerLock + kAccountsPerPass + 100;
  for (int32_t spot : {0, kAccountsPerPass - 1, kAccountsPerPass, kPerLock - 1, kPerLock, kCount - 1}) {
    SCOPED_TRACE("account " + std::to_string(spot));
    RealmLayout l;
    l.Players = {MakePlayer("Me", "TEST CALLER")};
    l.Accounts = Accounts(kCount);
    for (DuskmoorRecord& a : l.Accounts) a.SetMoolaGold(1000);
    l.Accounts.push_back(MakeAccount("TEST CALLER"));
    l.Settings.InterestRate = 10;
    l.Settings.MaxBankBalance = 2000000;
    RealmFixture f(l);
    host::WriteLines("duskmoor.mnt", {"21"});
    DuskmoorRecord deposited = l.Accounts[spot];
    deposited.SetMoolaGold(5000);
    // Only the pass takes locks on the accounts here: the search of an entry is not run.
    OtherNodeChanges other(f.Dir() + "/duskmoor.dat", spot, deposited);
    ASSERT_TRUE(other.Held());
    DailyMaintenance();
    EXPECT_EQ(other.Finish(), "");
    for (int32_t n = 0; n < kCount; ++n)
      ASSERT_EQ(f.AccountOnDisk(n).MoolaGold(), n == spot ? 5500 : 1100) << "account " << n;
  }
}

// A record held for a read-change-write stays held through a search or a pass over its block.
TEST(FilesBlocks, AHeldAccountStaysHeldThroughBlocksAroundIt) {
  RealmLayout l;
  l.Players = {MakePlayer("Me", "TEST CALLER")};
  l.Accounts = Accounts(300);
  RealmFixture f(l);
  const std::string path = f.Dir() + "/duskmoor.dat";
  auto othersCanLock = [&](int32_t n) {
    return child::Run([&]() -> std::string {
             int fd = open(path.c_str(), O_RDWR);
             struct flock fl {};
             fl.l_type = F_RDLCK;
             fl.l_whence = SEEK_SET;
             fl.l_start = static_cast<off_t>(n) * static_cast<off_t>(DuskmoorRecord::Size);
             fl.l_len = DuskmoorRecord::Size;
             return fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? "" : "held";
           }) == "";
  };
  const std::string nobody = "NOBODY";
  for (int pass = 0; pass < 2; ++pass) {
    std::optional<Held> held;
    held.emplace(HeldRange::Account, 150);
    ASSERT_FALSE(othersCanLock(150));
    if (pass == 0) {
      DuskmoorRecord found;
      EXPECT_EQ(FindDuskmoorRecord(
                    0, -1, [&](const uint8_t* r) { return DuskmoorRecord::LogonNameField.In(r) == nobody; }, found),
                -1);
    } else {
      ChangeEveryDuskmoorRecord([](DuskmoorRecord& d) {
        d.SetMoolaGems(static_cast<int16_t>(d.MoolaGems() + 1));
        return true;
      });
      EXPECT_EQ(f.AccountOnDisk(150).MoolaGems(), 1);
    }
    EXPECT_FALSE(othersCanLock(150)) << (pass == 0 ? "search" : "pass") << " dropped the hold";
    EXPECT_TRUE(othersCanLock(149));
    held.reset();
    EXPECT_TRUE(othersCanLock(150));
  }
}

}  // namespace
