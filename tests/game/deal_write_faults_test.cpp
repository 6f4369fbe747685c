// Deals that change both of the caller's records, with the disk full for one of the two
// writes. The run ends with the notice, and both files show the records as they were before
// the deal: no gold (gems, fights, items) banked and still on hand, none gone from both,
// no attempt counted without its outcome.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/locations.h"
#include "tests/support/proc_view.h"
#include "game/realm.h"
#include "host/syscalls.h"
#include "tests/game/town_visit.h"

namespace {

constexpr int32_t kToday = DayNumber({2026, 12, 22});

PlayerRecord Trader() {
  PlayerRecord p = MakePlayer("`2Trader", "TRA DER");
  p.SetLevel(2);
  p.SetGold(100000);
  p.SetGems(10);
  p.SetExperience(5000);
  p.SetArmourNumber(7);
  p.SetArmourName("Plate Mail");
  return p;
}

// Which write finds the disk full: the n-th of the run to that file (0: none). Only that
// one: a put-back overwrites bytes already on disk, and so needs no room.
struct DiskFull {
  int PlayerAt = 0;
  int AccountAt = 0;
};

struct Case {
  const char* Name;
  void (*Place)();
  const char* Keys;
  std::vector<uint32_t> Draws;
  DiskFull Full;
  const char* Notice;  // the file the notice names
  bool FirstWrite;     // the failing write is the deal's first: nothing was changed yet
  void (*Arrange)(RealmLayout&) = nullptr;
};

void BankedGold(RealmLayout& l) { l.Accounts[0].SetMoolaGold(1000); }
void ArmourBanked(RealmLayout& l) {
  l.Players[0].SetArmourNumber(0);
  l.Accounts[0].SetBankedArmourNumber(7);
  l.Accounts[0].SetBankedArmourName("Plate Mail");
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // The second write fails: the first is put back.
      {"bank: gold deposit, typed", BankOfMoola, "C100\rQ", {}, {.AccountAt = 1}, "duskmoor.dat", false, BankedGold},
      {"bank: gold deposit, All", BankOfMoola, "C1\rQ", {}, {.PlayerAt = 1}, "player.dat", false, BankedGold},
      {"bank: gold withdrawal, typed", BankOfMoola, "D100\rQ", {}, {.PlayerAt = 1}, "player.dat", false, BankedGold},
      {"bank: gold withdrawal, All", BankOfMoola, "D1\rQ", {}, {.AccountAt = 1}, "duskmoor.dat", false, BankedGold},
      {"bank: gems deposit, All", BankOfMoola, "A1\rQ", {}, {.PlayerAt = 1}, "player.dat", false},
      {"bank: robbed", BankOfMoola, "RY\rQ", {0, 2}, {.AccountAt = 1}, "duskmoor.dat", false},
      {"gym: strength bought", GymOfLife, "A2\rYQ", {}, {.AccountAt = 1}, "duskmoor.dat", false},
      {"underground: armour banked", UnderGround, "hy\rq", {}, {.AccountAt = 1}, "duskmoor.dat", false},
      {"underground: armour taken back", UnderGround, "iy\rq", {}, {.PlayerAt = 1}, "player.dat", false,
       ArmourBanked},
      {"casino: the lottery won", CasinoCasablanca, "l\rq", {0}, {.AccountAt = 1}, "duskmoor.dat", false},
      {"well: the coin paid", WellOfWishes, "y\r", {1, 6}, {.PlayerAt = 1}, "player.dat", false},
      // Day stamped and coin paid; the gift's write fails.
      {"well: the gift", WellOfWishes, "y\r", {1, 6}, {.PlayerAt = 2}, "player.dat", false},
      // The first write fails: nothing to put back.
      {"bank: gold deposit, All, account first", BankOfMoola, "C1\rQ", {}, {.AccountAt = 1}, "duskmoor.dat", true,
       BankedGold},
      {"bank: gold withdrawal, typed, account first", BankOfMoola, "D100\rQ", {}, {.AccountAt = 1}, "duskmoor.dat",
       true, BankedGold},
      {"gym: strength bought, player first", GymOfLife, "A2\rYQ", {}, {.PlayerAt = 1}, "player.dat", true},
  };
  return cases;
}

struct Outcome {
  PlayerRecord PlayerBefore, Player;
  DuskmoorRecord AccountBefore, Account;
  VisitEnd End = VisitEnd::Returned;
  int Refused = 0;
  std::string Screen, Log;
};

Outcome Play(const Case& c, const DiskFull& full) {
  RealmLayout l = OnePlayer(Trader());
  l.Accounts[0].SetVisitDay(static_cast<int16_t>(kToday));
  if (c.Arrange) c.Arrange(l);
  TownVisit v(std::move(l));
  Outcome o;
  o.PlayerBefore = v.Me();
  o.AccountBefore = v.MyAccount();
  struct Restore {
    ~Restore() { host::RestoreSystemCalls(); }
  } restore;
  int playerWrites = 0, accountWrites = 0;
  host::ReplaceSystemCall<host::sys::PwriteCall>("pwrite", [&](int fd, const void* buf, size_t n, off_t at) {
    const std::string name = procview::UpperFileNameOf(fd);
    const bool player = name == "PLAYER.DAT", account = name == "DUSKMOOR.DAT";
    const int nth = player ? ++playerWrites : account ? ++accountWrites : 0;
    if ((player && nth == full.PlayerAt) || (account && nth == full.AccountAt)) {
      ++o.Refused;
      errno = ENOSPC;
      return ssize_t{-1};
    }
    return ::pwrite(fd, buf, n, at);
  });
  o.End = v.Run(c.Place, c.Keys, c.Draws);
  host::RestoreSystemCalls();
  o.Player = v.Me();
  o.Account = v.MyAccount();
  o.Screen = v.PlainSent();
  std::ifstream in("duskmoor.log");
  o.Log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return o;
}

TEST(DealWriteFaults, AFullDiskOnEitherWriteLeavesBothRecordsAsBeforeTheDeal) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Name);
    // Made without a fault, the deal changes both records: the row is a deal of two writes.
    const Outcome made = Play(c, {});
    EXPECT_EQ(made.Refused, 0);
    EXPECT_NE(made.Player.Bytes, made.PlayerBefore.Bytes) << "the deal did not change the player";
    EXPECT_NE(made.Account.Bytes, made.AccountBefore.Bytes) << "the deal did not change the account";

    const Outcome o = Play(c, c.Full);
    EXPECT_EQ(o.End, VisitEnd::HungUp) << "the run went on after the failed write";
    EXPECT_GE(o.Refused, 1);
    EXPECT_EQ(o.Player.Bytes, o.PlayerBefore.Bytes) << "gold " << o.PlayerBefore.Gold() << " -> " << o.Player.Gold()
                                                    << ", gems " << o.PlayerBefore.Gems() << " -> " << o.Player.Gems();
    EXPECT_EQ(o.Account.Bytes, o.AccountBefore.Bytes)
        << "banked gold " << o.AccountBefore.MoolaGold() << " -> " << o.Account.MoolaGold();
    const std::string notice = std::string(c.Notice) + " Cannot Be Written!";
    EXPECT_NE(o.Screen.find("Please NOTIFY The SysOp To Check All L.O.R.D Nodes:"), std::string::npos) << o.Screen;
    EXPECT_NE(o.Screen.find(notice), std::string::npos) << o.Screen;
    EXPECT_NE(o.Log.find(notice), std::string::npos) << o.Log;
    EXPECT_NE(o.Log.find("No space left on device"), std::string::npos) << o.Log;
    EXPECT_EQ(o.Log.find("could not be put back"), std::string::npos) << o.Log;
    // The notice names only the write that failed.
    const std::string other = std::string(c.Notice) == "player.dat" ? "duskmoor.dat" : "player.dat";
    EXPECT_EQ(o.Screen.find(other + " Cannot Be Written!"), std::string::npos) << o.Screen;
    if (c.FirstWrite) {
      EXPECT_EQ(o.Refused, 1) << "a write was tried after the first failed";
    }
  }
}

// The deal's second write fails, and so does the put-back of its first: the sysop's log
// says so beside the failed write.
TEST(DealWriteFaults, APutBackThatFailsTooIsLogged) {
  const Case deposit{"bank: gold deposit, All", BankOfMoola, "C1\rQ", {}, {}, "player.dat", false, BankedGold};
  const Outcome o = Play(deposit, {.PlayerAt = 1, .AccountAt = 2});
  EXPECT_EQ(o.End, VisitEnd::HungUp);
  EXPECT_EQ(o.Refused, 2) << "the put-back was not tried";
  EXPECT_NE(o.Screen.find("player.dat Cannot Be Written!"), std::string::npos) << o.Screen;
  EXPECT_NE(o.Log.find("player.dat Cannot Be Written!"), std::string::npos) << o.Log;
  EXPECT_NE(o.Log.find("duskmoor.dat could not be put back"), std::string::npos) << o.Log;
  // What the disk kept: the account's write, and the player as he was.
  EXPECT_EQ(o.Account.MoolaGold(), 101000);
  EXPECT_EQ(o.Player.Gold(), 100000);
}

}  // namespace
