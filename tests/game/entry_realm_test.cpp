#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "door/caller.h"
#include "door/exit.h"
#include "game/entry.h"
#include "game/files.h"
#include "game/realm.h"
#include "host/syscalls.h"
#include "host/textfile.h"
#include "tests/support/proc_view.h"
#include "tests/support/realm_fixture.h"

namespace {

// Day 22 of the test clock's start; yesterday's maintenance already ran.
RealmLayout Town(std::vector<PlayerRecord> players, std::vector<DuskmoorRecord> accounts = {}) {
  RealmLayout l;
  l.Players = std::move(players);
  l.Accounts = std::move(accounts);
  return l;
}

// The caller with 1,000 gold in the bank at 10% interest: a maintenance that runs pays 100.
RealmLayout OneAccountAtTenPercent() {
  DuskmoorRecord a = MakeAccount("TEST CALLER");
  a.SetMoolaGold(1000);
  RealmLayout l = Town({MakePlayer("Me", "TEST CALLER")}, {a});
  l.Settings.InterestRate = 10;
  return l;
}

// Writes a bare day of the month, while the door itself writes a full date such as 2026-12-22.
// Both are understood: with the clock on December 22, a bare 22 means the day is done and 21 means
// interest is due. Tests that are not about maintenance use 22 to keep it out of their results.
void MaintenanceRanOn(int day) { host::WriteLines("duskmoor.mnt", {std::to_string(day)}); }

// A stored name may carry one trailing space or carriage return and still be the caller's.
TEST(EntryRealm, CallerFoundByAnyOfTheThreeFormsOfHisName) {
  const char* const stored[] = {"TEST CALLER", "TEST CALLER ", "TEST CALLER\r"};
  for (const char* name : stored) {
    RealmFixture f(Town({MakePlayer("Other", "SOMEONE ELSE"), MakePlayer("Me", name)}));
    MaintenanceRanOn(22);
    CallerInfo.UserName = "Test Caller";  // upper-cased for the search
    EnterRealm();
    // Record numbers count from 0, so the second player is 1.
    EXPECT_EQ(Realm.PlayerRecordNumber, 1);
    EXPECT_EQ(Realm.CallerName, "TEST CALLER");
    // The town has no accounts, so this one was just made. It keeps the name exactly as the player
    // file stores it, trailing character included, although Realm.CallerName holds the plain form.
    EXPECT_EQ(f.AccountOnDisk(Realm.DuskmoorRecordNumber).LogonName(), name);
  }
}

// Only a single trailing space or carriage return on the stored name is forgiven. Two spaces, a
// line feed, a prefix, a longer name or a difference in case all fail, so upper-casing is up to
// the code that calls this.
TEST(EntryRealm, NameMatchIsExact) {
  EXPECT_TRUE(NameMatches("BOB", "BOB"));
  EXPECT_TRUE(NameMatches("BOB ", "BOB"));
  EXPECT_TRUE(NameMatches("BOB\r", "BOB"));
  EXPECT_FALSE(NameMatches("BOB  ", "BOB"));
  EXPECT_FALSE(NameMatches("Bob", "BOB"));
  EXPECT_FALSE(NameMatches("BO", "BOB"));
  EXPECT_FALSE(NameMatches("BOBBY", "BOB"));
  EXPECT_FALSE(NameMatches("BOB\n", "BOB"));
}

// The two players differ only in case. The name from the info file replaces the one in CallerInfo
// and is not upper-cased; if it were, "JOHN DOE" at record 0 would match instead of record 1.
TEST(EntryRealm, InfoFileNamesAreComparedAsWritten) {
  RealmFixture f(Town({MakePlayer("Up", "JOHN DOE"), MakePlayer("Low", "John Doe")}));
  MaintenanceRanOn(22);
  CallerInfo.UserName = "john doe";
  std::vector<std::string> info(14, "");
  // Counting from 0, entry 4 becomes the time limit, and entries 6 and 7 are joined with a space
  // to form the name.
  info[4] = "42";
  info[6] = "John";
  info[7] = "Doe";
  f.WriteInfoFile(CallerInfo.NodeNumber, info);
  EnterRealm();
  EXPECT_EQ(Realm.CallerName, "John Doe");
  EXPECT_EQ(Realm.PlayerRecordNumber, 1);
  EXPECT_EQ(CallerInfo.TimeLimit, 42);
}

TEST(EntryRealm, NotPlayingScreenEndsTheRun) {
  RealmFixture f(Town({MakePlayer("Other", "SOMEONE ELSE")}));
  MaintenanceRanOn(22);
  f.env.link.Type("\r");
  f.env.link.HangUpWhenDone(false);
  try {
    EnterRealm();
    // Reached only if EnterRealm returns, which would mean a caller without a player record was
    // let in.
    FAIL() << "entry went on";
  } catch (const ProgramEnd&) {
  }
  std::string sent = f.TakeSent();
  EXPECT_NE(sent.find("You are not playing Legend Of The Red Dragon!"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[10;18H"), std::string::npos);
  EXPECT_NE(sent.find("<Enter>"), std::string::npos);
  EXPECT_EQ(f.env.link.Pending(), 0u);  // the key was waited for
  // Someone who does not play the host game must leave no account behind, and no "entered" line in
  // the log.
  EXPECT_EQ(f.AccountsOnDisk(), 0);
  for (const std::string& line : f.LogLines()) EXPECT_EQ(line.find("entered"), std::string::npos);
}

TEST(EntryRealm, MissingConfigurationIsLoggedAndEnds) {
  RealmFixture f(Town({MakePlayer("Me", "TEST CALLER")}));
  std::remove("duskmoor.1");
  // The fourth value is the weekday, 2 for Tuesday, followed by hour and minute. The log shows the
  // first hour of the day as 00, not 12.
  f.env.clock.Set(host::DateTime{2026, 12, 22, 2, 0, 15, 0, 0});
  EXPECT_THROW(EnterRealm(), ProgramEnd);
  auto log = f.LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "*** ERROR... DUSKMOOR.1 File Not Found! on Tuesday, Dec. 22, 2026 at 00:15 (" +
                        std::filesystem::current_path().string() + "/duskmoor.1: No such file or directory)");
}

TEST(EntryRealm, NewPlayerGetsAFreshRecordAtTheEnd) {
  PlayerRecord me = MakePlayer("Me", "TEST CALLER");
  // A count above zero shows that a new account takes over the wins the player already has. Left
  // at 0, it would look like a fresh win on the next entry and the account would be wiped.
  me.SetTimesWon(2);
  RealmFixture f(Town({me}, {MakeAccount("SOMEONE ELSE")}));
  MaintenanceRanOn(22);
  EnterRealm();
  ASSERT_EQ(f.AccountsOnDisk(), 2);
  EXPECT_EQ(Realm.DuskmoorRecordNumber, 1);
  DuskmoorRecord d = f.AccountOnDisk(1);
  EXPECT_EQ(d.LogonName(), "TEST CALLER");
  // A new account starts with -1 in its day stamps, unlike an account started over after a win,
  // where the bank and well stamps are 0.
  for (int32_t stamp : {d.RobbedBankDay(), d.RobbedStoreDay(), d.RobbedGymDay(), d.RobbedCasinoDay(),
                        d.RobbedUnderGroundDay(), d.LotteryDay(), d.WellDay()})
    EXPECT_EQ(stamp, -1);
  EXPECT_EQ(d.VisitDay(), -1);
  EXPECT_EQ(d.TimesOnToday(), 0);
  EXPECT_EQ(d.MoolaGold(), 0);
  EXPECT_EQ(d.KnownTimesWon(), 2);
  EXPECT_EQ(d.MarkedForDeletion(), 0);
  EXPECT_EQ(d.BankedArmourName(), "");
  // Two whole records of 186 bytes, 372 in all: the new one was appended and nothing was padded.
  EXPECT_EQ(host::FileSize("duskmoor.dat"), 2 * 186);
}

// An account with something in the fields a new day or a win may clear. The three purchase
// counters hold different values (4, 3 and 9), so mixing up two of them would show.
DuskmoorRecord Spent(const std::string& name, int visitDay) {
  DuskmoorRecord d = MakeAccount(name);
  d.SetVisitDay(static_cast<int16_t>(visitDay));
  d.SetTimesOnToday(2);
  d.SetBoughtGems(4);
  d.SetBoughtHumanFights(3);
  d.SetBoughtHitPoints(9);
  d.SetMoolaGold(500);
  d.SetBankedWeaponName("Axe");
  d.SetBankedWeaponNumber(4);
  return d;
}

// The counters survive only when the stored visit day equals today's full day number. The same day
// of another month, or a bare 22, counts as a different day and clears them.
TEST(EntryRealm, PurchaseCountersStartOverOnANewDayOnly) {
  const int today = DayNumber({2026, 12, 22});
  // Yesterday, today, the same day of last month, and an earlier version's bare 22.
  for (int visit : {today - 1, today, DayNumber({2026, 11, 22}), 22}) {
    RealmFixture f(Town({MakePlayer("Me", "TEST CALLER")}, {Spent("TEST CALLER", visit)}));
    MaintenanceRanOn(22);
    EnterRealm();
    DuskmoorRecord d = f.AccountOnDisk(0);
    int expected = visit == today ? 4 : 0;
    EXPECT_EQ(d.BoughtGems(), expected) << visit;
    EXPECT_EQ(d.BoughtHumanFights(), visit == today ? 3 : 0);
    EXPECT_EQ(d.BoughtHitPoints(), visit == today ? 9 : 0);
    // Entry compares the visit day but must not update it, and leaves the visit count and the gold
    // alone as well.
    EXPECT_EQ(d.VisitDay(), visit);  // left to the town gate
    EXPECT_EQ(d.TimesOnToday(), 2);
    EXPECT_EQ(d.MoolaGold(), 500);
  }
}

// The player has one win more than the account knows of, so the account is cleared apart from its
// name. The known count rises to 1 with it, so the same win does not clear the account again on
// the next entry.
TEST(EntryRealm, WinningTheHostGameStartsTheTownOver) {
  PlayerRecord me = MakePlayer("Me", "TEST CALLER");
  me.SetTimesWon(1);
  DuskmoorRecord old = Spent("TEST CALLER", 22);
  old.SetRobbedBankDay(22);
  old.SetWellDay(22);
  old.SetMoolaGems(8);
  old.Bytes[170] = 0x5A;  // inside the banked weapon name's unused room
  RealmFixture f(Town({me}, {old}));
  MaintenanceRanOn(22);
  EnterRealm();
  DuskmoorRecord d = f.AccountOnDisk(0);
  EXPECT_EQ(d.MoolaGold(), 0);
  EXPECT_EQ(d.MoolaGems(), 0);
  EXPECT_EQ(d.RobbedBankDay(), 0);
  EXPECT_EQ(d.WellDay(), 0);
  EXPECT_EQ(d.TimesOnToday(), 0);
  EXPECT_EQ(d.BoughtGems(), 0);
  EXPECT_EQ(d.BankedWeaponName(), "");
  EXPECT_EQ(d.BankedWeaponNumber(), 0);
  EXPECT_EQ(d.KnownTimesWon(), 1);
  EXPECT_EQ(d.LogonName(), "TEST CALLER");
}

// What entry does to the caller's account (record 0 of duskmoor.dat) in order: l its read
// lock taken, L its write lock, U let go, R read, W written. At each write, another descriptor asks the kernel
// whether the record is write-locked against it; Unlocked counts the writes it was not.
struct AccountCalls {
  std::string Seen;
  int Unlocked = 0;
  bool FailWrites = false;
};

void WatchAccount(AccountCalls& calls) {
  constexpr off_t kSize = 186;
  auto mine = [](int fd) { return procview::UpperFileNameOf(fd) == "DUSKMOOR.DAT"; };
  host::ReplaceSystemCall<host::sys::FcntlCall>("fcntl", [&calls, mine](int fd, int cmd, void* arg) {
    if ((cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW) && mine(fd)) {
      const auto* fl = static_cast<const struct flock*>(arg);
      if (fl->l_start == 0 && fl->l_len == kSize)
        calls.Seen += fl->l_type == F_UNLCK ? 'U' : fl->l_type == F_WRLCK ? 'L' : 'l';
    }
    return ::fcntl(fd, cmd, arg);
  });
  host::ReplaceSystemCall<host::sys::PreadCall>("pread", [&calls, mine](int fd, void* buf, size_t n, off_t at) {
    if (at == 0 && n == kSize && mine(fd)) calls.Seen += 'R';
    return ::pread(fd, buf, n, at);
  });
  host::ReplaceSystemCall<host::sys::PwriteCall>("pwrite", [&calls, mine](int fd, const void* buf, size_t n, off_t at) {
    if (at != 0 || !mine(fd)) return ::pwrite(fd, buf, n, at);
    calls.Seen += 'W';
    const int other = ::open("duskmoor.dat", O_RDONLY | O_CLOEXEC);
    struct flock ask{};
    ask.l_type = F_RDLCK;
    ask.l_whence = SEEK_SET;
    ask.l_len = kSize;
    if (other < 0 || ::fcntl(other, F_OFD_GETLK, &ask) != 0 || ask.l_type != F_WRLCK) ++calls.Unlocked;
    if (other >= 0) ::close(other);
    if (calls.FailWrites) {
      errno = ENOSPC;
      return ssize_t{-1};
    }
    return ::pwrite(fd, buf, n, at);
  });
}

// A new day and a host game won since the last visit: both changes are made to one read of
// the account, inside one hold of it, with one write; a write that fails leaves the account
// on disk as it was.
TEST(EntryRealm, TheDayAndTheHostGameWinsAreOneReadChangeWriteOfTheAccount) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the write fails" : "the write is made");
    PlayerRecord me = MakePlayer("Me", "TEST CALLER");
    me.SetTimesWon(1);
    const DuskmoorRecord old = Spent("TEST CALLER", 22);  // an earlier version's bare day: not today
    RealmFixture f(Town({me}, {old}));
    MaintenanceRanOn(22);
    struct Restore {
      ~Restore() { host::RestoreSystemCalls(); }
    } restore;
    AccountCalls calls;
    calls.FailWrites = fail;
    WatchAccount(calls);
    bool ended = false;
    try {
      EnterRealm();
    } catch (const ProgramEnd&) {
      ended = true;
    }
    host::RestoreSystemCalls();
    // From the first hold on (the searches before it only read): read once and written
    // once, with nothing let go in between.
    ASSERT_NE(calls.Seen.find('L'), std::string::npos) << calls.Seen;
    // Then, when entry goes on, the read of the account after the maintenance (a read hold).
    EXPECT_EQ(calls.Seen.substr(calls.Seen.find('L')), fail ? "LRWU" : "LRWUlRU") << calls.Seen;
    EXPECT_EQ(calls.Unlocked, 0);
    const DuskmoorRecord d = f.AccountOnDisk(0);
    if (fail) {
      EXPECT_TRUE(ended) << "entry went on after the failed write";
      EXPECT_EQ(d.Bytes, old.Bytes);
      continue;
    }
    EXPECT_FALSE(ended);
    EXPECT_EQ(d.BoughtHumanFights(), 0);  // the new day's
    EXPECT_EQ(d.MoolaGold(), 0);          // the win's
    EXPECT_EQ(d.KnownTimesWon(), 1);
  }
}

// Another node pays the day's interest while this one waits for the maintenance: this node
// then pays nothing, and the caller's account it goes on with is the one with the interest.
TEST(EntryRealm, AMaintenanceAnotherNodeRanWhileThisOneWaitedIsInTheCallersAccount) {
  const int today = DayNumber({2026, 12, 22});
  const DuskmoorRecord old = Spent("TEST CALLER", today);
  RealmFixture f(Town({MakePlayer("Me", "TEST CALLER")}, {old}));
  MaintenanceRanOn(21);
  DuskmoorRecord paid = old;
  paid.SetMoolaGold(550);
  bool accountLetGo = false, otherNodeRan = false;
  struct Restore {
    ~Restore() { host::RestoreSystemCalls(); }
  } restore;
  auto mine = [](int fd) { return procview::UpperFileNameOf(fd) == "DUSKMOOR.DAT"; };
  host::ReplaceSystemCall<host::sys::FcntlCall>("fcntl", [&](int fd, int cmd, void* arg) {
    const auto* fl = static_cast<const struct flock*>(arg);
    if ((cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW) && mine(fd)) {
      if (fl->l_type == F_UNLCK && fl->l_start == 0 && fl->l_len == 186) accountLetGo = true;
      // The next one-byte hold after the account's is the maintenance's: the other node
      // had it first and finished.
      if (accountLetGo && !otherNodeRan && fl->l_type == F_WRLCK && fl->l_len == 1) {
        otherNodeRan = true;
        f.WriteAccounts({paid});
        MaintenanceRanOn(22);
      }
    }
    return ::fcntl(fd, cmd, arg);
  });
  EnterRealm();
  host::RestoreSystemCalls();
  ASSERT_TRUE(otherNodeRan);
  EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), 550);  // paid once, by the other node
  EXPECT_EQ(Realm.Duskmoor.MoolaGold(), 550);
}

// Neither a new day nor a win: the account is read under its hold and not written.
TEST(EntryRealm, AnAccountAlreadyUpToDateIsNotWritten) {
  const int today = DayNumber({2026, 12, 22});
  const DuskmoorRecord old = Spent("TEST CALLER", today);
  RealmFixture f(Town({MakePlayer("Me", "TEST CALLER")}, {old}));
  MaintenanceRanOn(22);
  struct Restore {
    ~Restore() { host::RestoreSystemCalls(); }
  } restore;
  AccountCalls calls;
  WatchAccount(calls);
  EnterRealm();
  host::RestoreSystemCalls();
  ASSERT_NE(calls.Seen.find('L'), std::string::npos) << calls.Seen;
  EXPECT_EQ(calls.Seen.substr(calls.Seen.find('L')), "LRUlRU") << calls.Seen;
  EXPECT_EQ(f.AccountOnDisk(0).Bytes, old.Bytes);
  EXPECT_EQ(Realm.Duskmoor.Bytes, old.Bytes);
}

// Going from 3 known wins to 0 is no new win, so the gold stays. The known count still drops to 0,
// so that a later first win, 1 against 0, is noticed.
TEST(EntryRealm, KnownWinsFollowASmallerCountWithoutAReset) {
  PlayerRecord me = MakePlayer("Me", "TEST CALLER");
  me.SetTimesWon(0);
  DuskmoorRecord old = Spent("TEST CALLER", 22);
  old.SetKnownTimesWon(3);
  RealmFixture f(Town({me}, {old}));
  MaintenanceRanOn(22);
  EnterRealm();
  EXPECT_EQ(f.AccountOnDisk(0).KnownTimesWon(), 0);
  EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), 500);
}

// Interest is balance times rate over 100, with the fraction dropped. It is paid in full or not at
// all: 950 at 5% gives 47, which fits a ceiling of 997 but is refused at 996. The large rows need
// arithmetic wider than 32 bits, both for the product (1000000000 times 100) and for the sum
// compared with the ceiling (1100000000 twice is 2200000000).
TEST(EntryRealm, InterestFormulaAndItsFiveConditions) {
  struct Case {
    int32_t balance;
    int16_t rate;
    int32_t max;
    int32_t interest;
  } const cases[] = {
      {1000, 5, 1000000, 50},
      {1019, 5, 1000000, 50},   // 50.95 truncated
      {19, 5, 1000000, 0},      // rounds to nothing
      {1000, 0, 1000000, 0},
      {-1000, 5, 1000000, 0},   // a debt earns nothing
      {1000, -5, 1000000, 0},
      {1000000, 5, 1000000, 0}, // exactly at the ceiling
      {950, 5, 996, 0},         // would pass the ceiling: nothing, not topped up
      {950, 5, 997, 47},        // ends exactly on it
      {2000000000, 10, 2147483647, 0},  // would pass the ceiling
      {1100000000, 100, 2147483647, 0},  // product beyond 32 bits, passes the ceiling
      {1000000000, 100, 2147483647, 1000000000},
      {100000000, 100, 2147483647, 100000000},  // product beyond 32 bits, exact
      {2147483000, 1, 2147483647, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DailyInterest(c.balance, c.rate, c.max), c.interest) << c.balance << " at " << c.rate << "% max " << c.max;
}

// No duskmoor.mnt is written here, and that absence is what marks a first run. The day is recorded
// and the opening is put in the news, but the 1000 gold earns nothing.
TEST(EntryRealm, FirstRunAnnouncesTheTownAndPaysNothing) {
  DuskmoorRecord rich = MakeAccount("TEST CALLER");
  rich.SetMoolaGold(1000);
  RealmFixture f(Town({MakePlayer("Me", "TEST CALLER")}, {rich}));
  EnterRealm();
  EXPECT_EQ(f.FileLines("duskmoor.mnt"), std::vector<std::string>{"2026-12-22"});
  auto news = f.NewsLines();
  ASSERT_EQ(news.size(), 2u);
  EXPECT_EQ(news[0], "  `2Duskmoor `0Is NOW OPEN For Business!");
  EXPECT_EQ(news[1], "`.                                `2-`0=`2-`0=`2-`0=`2-");
  EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), 1000);
  EXPECT_EQ(f.TakeSent().find("Maintenance Running"), std::string::npos);
}

TEST(EntryRealm, NewDayPaysEveryAccountOnceAndLogsIt) {
  std::vector<DuskmoorRecord> accounts;
  for (int32_t gold : {1000, 0, 200000, 3000}) {
    accounts.push_back(MakeAccount("P" + std::to_string(gold)));
    accounts.back().SetMoolaGold(gold);
  }
  accounts[3].SetMarkedForDeletion(1);
  accounts.push_back(MakeAccount("TEST CALLER"));
  RealmLayout l = Town({MakePlayer("Me", "TEST CALLER")}, accounts);
  l.Settings.InterestRate = 10;
  // The third account sits exactly at this ceiling and stays at 200000, while 1000 and 3000 earn
  // their 10%.
  l.Settings.MaxBankBalance = 200000;
  RealmFixture f(l);
  MaintenanceRanOn(21);
  f.env.clock.Set(host::DateTime{2026, 12, 22, 2, 13, 7, 0, 0});
  EnterRealm();
  EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), 1100);
  EXPECT_EQ(f.AccountOnDisk(1).MoolaGold(), 0);
  EXPECT_EQ(f.AccountOnDisk(2).MoolaGold(), 200000);
  EXPECT_EQ(f.AccountOnDisk(3).MoolaGold(), 3300);  // marked for deletion, paid all the same
  EXPECT_EQ(f.FileLines("duskmoor.mnt"), std::vector<std::string>{"2026-12-22"});
  auto log = f.LogLines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
  EXPECT_EQ(log[1], "* Duskmoor Daily Maintenance Was Done on Tuesday, Dec. 22, 2026 at 01:07");
  // The weekday has no comma after it here, unlike in the maintenance line above, and 13:07 is
  // shown as 01:07 in both.
  EXPECT_EQ(log[2], "  Test Caller entered Duskmoor on Node 1 on Tuesday Dec. 22, 2026 at 01:07");
  std::string sent = f.TakeSent();
  EXPECT_NE(sent.find("Duskmoor Maintenance Running..."), std::string::npos);
  EXPECT_NE(sent.find("- Doing Bank Interest Rates..."), std::string::npos);
  // The caller's own account is in the buffer afterwards.
  EXPECT_EQ(Realm.Duskmoor.LogonName(), "TEST CALLER");

  // A second entry the same day pays nothing more.
  EnterRealm();
  EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), 1100);
}

// Unreadable text counts as a day that has passed, so 100 at 50% becomes 150. A missing file, by
// contrast, means a first run and pays nothing.
TEST(EntryRealm, MaintenanceDayThatIsNotANumberRunsIt) {
  DuskmoorRecord a = MakeAccount("TEST CALLER");
  a.SetMoolaGold(100);
  RealmLayout l = Town({MakePlayer("Me", "TEST CALLER")}, {a});
  l.Settings.InterestRate = 50;
  RealmFixture f(l);
  host::WriteLines("duskmoor.mnt", {"garbage"});
  EnterRealm();
  EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), 150);
}

// The first line of duskmoor.mnt as a hand edit or another node may leave it, on the 22nd.
// Blanks around the date are not part of it, and a date after today (a node whose clock is
// ahead, in another time zone or a moment past midnight) means today's maintenance is done.
TEST(EntryRealm, TheMaintenanceDayReadAsWritten) {
  struct Case {
    const char* Line;
    bool Pays;
  } cases[] = {
      {"2026-12-22\t", false}, {"2026-12-22 ", false}, {"\t 2026-12-22", false}, {"2026-12-23", false},
      {"2027-01-01", false},    {"2026-12-21\t", true}, {" 2026-12-21 ", true},   {"22", false},
      {"21", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    RealmFixture f(OneAccountAtTenPercent());
    host::WriteLines("duskmoor.mnt", {c.Line});
    EnterRealm();
    EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), c.Pays ? 1100 : 1000);
    // Paid or not, a second entry pays nothing more.
    EnterRealm();
    EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), c.Pays ? 1100 : 1000);
  }
}

// Two nodes whose dates differ (time zones, clocks a moment apart across midnight) enter in
// turn: the maintenance runs once, on the first entry with the later date, and not again
// when the node behind it enters.
TEST(EntryRealm, NodesWithDifferentDatesRunTheMaintenanceOnce) {
  RealmFixture f(OneAccountAtTenPercent());
  host::WriteLines("duskmoor.mnt", {"2026-12-21"});
  const host::DateTime behind{2026, 12, 22, 2, 23, 59, 0, 0}, ahead{2026, 12, 23, 3, 0, 1, 0, 0};
  for (const host::DateTime& now : {ahead, behind, ahead, behind}) {
    f.env.clock.Set(now);
    EnterRealm();
  }
  EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), 1100);
  EXPECT_EQ(f.FileLines("duskmoor.mnt"), std::vector<std::string>{"2026-12-23"});
}

// A first line that holds no day at all (an editor's slip, a damaged disk) is checked
// against the maintenance lines of duskmoor.log: a day already paid is not paid again. Either
// way the log says what was found.
TEST(EntryRealm, AMaintenanceDayThatCannotBeReadIsCheckedAgainstTheLog) {
  struct Case {
    const char* Name;
    const char* Line;
    const char* LastLogged;  // the date of the log's last maintenance line, or none
    bool Pays;
  } cases[] = {
      {"paid today", "garbage", "Tuesday, Dec. 22, 2026 at 01:07", false},
      {"paid yesterday", "garbage", "Monday, Dec. 21, 2026 at 11:30", true},
      {"an empty line, paid today", "", "Tuesday, Dec. 22, 2026 at 01:07", false},
      {"nothing in the log", "2026-12-2x", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RealmFixture f(OneAccountAtTenPercent());
    host::WriteLines("duskmoor.mnt", {c.Line});
    if (c.LastLogged) {
      host::WriteLines("duskmoor.log", {"* Duskmoor Daily Maintenance Was Done on Sunday, Dec. 20, 2026 at 09:00",
                                        std::string("* Duskmoor Daily Maintenance Was Done on ") + c.LastLogged,
                                        "  Test Caller entered Duskmoor on Node 1 on Tuesday Dec. 22, 2026 at 01:00"});
    }
    EnterRealm();
    EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), c.Pays ? 1100 : 1000);
    EXPECT_EQ(f.FileLines("duskmoor.mnt"), std::vector<std::string>{"2026-12-22"});
    int said = 0;
    for (const std::string& line : f.LogLines())
      if (line.find("duskmoor.mnt holds no date that can be read") != std::string::npos) ++said;
    EXPECT_EQ(said, 1);
    EnterRealm();
    EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), c.Pays ? 1100 : 1000);
  }
}

// A day that cannot be written to duskmoor.mnt is not paid for, on this entry or the next:
// otherwise every entry of the day would pay again. Each row makes the file unwritable in
// its own way that holds for root too (the tests may run as root, for whom a file's mode is
// no obstacle): names the door will not write through, and a directory.
TEST(EntryRealm, UnwritableMaintenanceFilePaysNoInterestOnAnyEntry) {
  struct Case {
    const char* Name;
    std::function<void()> Spoil;
  } cases[] = {
      {"a second name for the file", [] { ASSERT_EQ(link("duskmoor.mnt", "other.mnt"), 0); }},
      {"a symbolic link to yesterday's file", [] {
         ASSERT_EQ(std::rename("duskmoor.mnt", "yesterday.mnt"), 0);
         ASSERT_EQ(symlink("yesterday.mnt", "duskmoor.mnt"), 0);
       }},
      {"a directory of that name", [] {
         std::remove("duskmoor.mnt");
         ASSERT_EQ(mkdir("duskmoor.mnt", 0755), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RealmFixture f(OneAccountAtTenPercent());
    MaintenanceRanOn(21);
    c.Spoil();
    auto twoEntries = [&]() -> std::string {  // a report in words, "" when all went well
      for (int entry = 1; entry <= 2; ++entry) {
        EnterRealm();
        if (f.AccountOnDisk(0).MoolaGold() != 1000)
          return "entry " + std::to_string(entry) + " paid interest: the balance is " +
                 std::to_string(f.AccountOnDisk(0).MoolaGold());
        if (f.TakeSent().find("Maintenance Running") != std::string::npos)
          return "entry " + std::to_string(entry) + " showed the maintenance screen";
      }
      return "";
    };
    EXPECT_EQ(twoEntries(), "");
    for (const std::string& line : f.LogLines()) EXPECT_EQ(line.find("Maintenance Was Done"), std::string::npos);
  }
}

TEST(EntryRealm, LogLargerThanTheLimitIsEmptiedFirst) {
  for (int64_t size : {250000, 250001}) {
    RealmFixture f(Town({MakePlayer("Me", "TEST CALLER")}));
    MaintenanceRanOn(22);
    // WriteLines adds two bytes of line ending, so a line of size - 2 characters gives exactly the
    // wanted size, as the next check confirms. At 250000 bytes the old line stays and the entry is
    // added after it; at 250001 the log is emptied and holds the entry alone.
    host::WriteLines("duskmoor.log", {std::string(static_cast<size_t>(size - 2), 'x')});
    ASSERT_EQ(host::FileSize("duskmoor.log"), size);
    EnterRealm();
    auto log = f.LogLines();
    if (size == 250000) {
      ASSERT_EQ(log.size(), 2u);
      EXPECT_EQ(log[1].find("  Test Caller entered Duskmoor"), 0u);
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].find("  Test Caller entered Duskmoor"), 0u);
    }
  }
}

TEST(EntryRealm, ClosingDrawsInTheirOrderAndRunWideValuesReset) {
  RealmFixture f(Town({MakePlayer("Me", "TEST CALLER")}));
  MaintenanceRanOn(22);
  // Leftovers from an earlier run, set so that the checks below prove entry resets them.
  Realm.BetsLeft = 3;
  Realm.AlleyRobberyDone = true;
  Realm.LostAndFoundSeeded = true;
  // The values are handed out in the order pushed, so the draws must stay bank, casino, gym,
  // store. Another random draw placed before or between them would shift the results.
  for (uint32_t v : {4u, 0u, 7u, 9u}) f.env.random.Push(v);
  EnterRealm();
  EXPECT_EQ(Realm.BankClosingDraw, 4);
  EXPECT_EQ(Realm.CasinoClosingDraw, 0);
  EXPECT_EQ(Realm.GymClosingDraw, 7);
  EXPECT_EQ(Realm.StoreClosingDraw, 9);
  EXPECT_EQ(Realm.BetsLeft, 20);
  EXPECT_EQ(Realm.FairyPrice, 15000);
  EXPECT_EQ(Realm.HorsePrice, 10000);
  EXPECT_FALSE(Realm.AlleyRobberyDone);
  EXPECT_FALSE(Realm.LostAndFoundSeeded);
}

// The log file appears even when the caller is turned away.
TEST(EntryRealm, LogIsCreatedWhenMissing) {
  RealmFixture f(Town({MakePlayer("Other", "SOMEONE ELSE")}));
  f.env.link.Type("\r");
  EXPECT_THROW(EnterRealm(), ProgramEnd);
  EXPECT_TRUE(host::FileExists("duskmoor.log"));
}

}  // namespace
