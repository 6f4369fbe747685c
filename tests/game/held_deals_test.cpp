// Every place that moves gold, gems, fights or items, against another process that really
// holds the caller's PLAYER.DAT record, as a node between its read and its write does (a
// shared lock), and adds 1,000 gold and 3 gems before it lets go. The deal must wait for
// that node (the hold of both records from the re-read to the write) and work on what it
// left: the records end exactly as the same deal leaves them alone, plus the other node's
// change. A deal that reads the record without holding it reads past the shared lock, and
// its write then puts back what it read over the other node's change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "door/caller.h"
#include "game/config.h"
#include "game/locations.h"
#include "game/realm.h"
#include "tests/game/town_visit.h"
#include "tests/support/child_process.h"

namespace {

constexpr int32_t kToday = DayNumber({2026, 12, 22});
constexpr int32_t kOtherGold = 1000;
constexpr int16_t kOtherGems = 3;

PlayerRecord Dealer() {
  PlayerRecord p = MakePlayer("`2Dealer", "DEAL ER");
  p.SetLevel(2);
  p.SetGold(100000);
  p.SetGems(10);
  p.SetKids(3);
  p.SetExperience(5000);
  p.SetArmourNumber(7);
  p.SetArmourName("Plate Mail");
  return p;
}

struct Case {
  const char* Name;
  void (*Place)();
  const char* Keys;
  std::vector<uint32_t> Draws;
  std::function<void(RealmLayout&)> Arrange = nullptr;
  const char* Fairy = nullptr;  // the info file's line 4, when the deal needs one
};

// All five digits of Pick A Number's flicker and their colours 5: the guess 5 wins.
std::vector<uint32_t> DragonPicksFive() { return std::vector<uint32_t>(30, 5); }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"store: buy gems", GeneralStore, "B2\rYQ", {}},
      {"store: sell gems", GeneralStore, "A5\rYQ", {}},
      {"store: buy forest fights", GeneralStore, "D2\rYQ", {}},
      {"store: sell human fights", GeneralStore, "E1\rYQ", {}},
      {"store: change of sex", GeneralStore, "GY\rQ", {}},
      {"store: buy a horse", GeneralStore, "IY\rQ", {}},
      {"store: sell the horse", GeneralStore, "HY\rQ", {}, [](RealmLayout& l) { l.Players[0].SetHorse(1); }},
      {"store: robbed", GeneralStore, "RY\rQ", {0, 2}},
      {"gym: strength", GymOfLife, "A2\rYQ", {}},
      {"gym: robbed", GymOfLife, "RY\rQ", {0, 2}},
      {"well: a splash and its gift", WellOfWishes, "y\r", {1, 6}},
      {"well: the troll", WellOfWishes, "y\r", {0}},
      {"underground: a child sold", UnderGround, "g2\ryq", {}},
      {"underground: armour banked", UnderGround, "hy\rq", {}},
      {"underground: armour taken back", UnderGround, "iy\rq", {},
       [](RealmLayout& l) {
         l.Players[0].SetArmourNumber(0);
         l.Accounts[0].SetBankedArmourNumber(7);
         l.Accounts[0].SetBankedArmourName("Plate Mail");
       }},
      {"underground: the weapon banked", UnderGround, "jy\rq", {}},
      {"underground: the weapon taken back", UnderGround, "ky\rq", {},
       [](RealmLayout& l) {
         l.Players[0].SetWeaponNumber(0);
         l.Accounts[0].SetBankedWeaponNumber(3);
         l.Accounts[0].SetBankedWeaponName("Short Sword");
       }},
      {"underground: a new weapon name", UnderGround, "dBLADE\ryq", {}},
      {"underground: a peek at an enemy", UnderGround, "ayENEMY\ry\rq", {},
       [](RealmLayout& l) { l.Players.push_back(MakePlayer("`4Enemy", "ENEMY ONE")); }},
      {"underground: a new alias", UnderGround, "bNEW NAME\ryq", {}},
      {"underground: a new armour name", UnderGround, "cSHINY\ryq", {}},
      {"underground: the fairy sold", UnderGround, "ey\rq", {}, nullptr, "FAIRY YES"},
      {"underground: a fairy bought", UnderGround, "fy\rq", {}, nullptr, "FAIRY NO"},
      {"underground: robbed", UnderGround, "ry\rq", {0, 7}},
      {"bank: robbed", BankOfMoola, "RY\rQ", {0, 2}},
      {"casino: robbed", CasinoCasablanca, "ry\rq", {0, 400}},
      {"casino: the lottery won", CasinoCasablanca, "l\rq", {0}},
      {"casino: pick a number won", CasinoCasablanca, "p100\r5nq", DragonPicksFive()},
      {"casino: pick a number lost", CasinoCasablanca, "p100\r4nq", DragonPicksFive()},
      // Every digit 5: each guess of H is a hit, an L on the first a loss.
      {"casino: high - low won", CasinoCasablanca, "h100\rhhhhhhhnq", std::vector<uint32_t>(14, 5)},
      {"casino: high - low lost", CasinoCasablanca, "h100\rlnq", {5, 9}},
  };
  return cases;
}

struct Outcome {
  PlayerRecord Player;
  DuskmoorRecord Account;
  std::string Fairy;
  std::string Sent;
};

// One visit to the case's place; with `other`, another node holds the caller's player record
// from before the visit until the visit waits for it.
Outcome Play(const Case& c, bool other, std::string* otherReport) {
  RealmLayout l = OnePlayer(Dealer());
  l.Accounts[0].SetVisitDay(static_cast<int16_t>(kToday));
  if (c.Arrange) c.Arrange(l);
  TownVisit v(std::move(l));
  if (c.Fairy) {
    CallerInfo.NodeNumber = 1;
    v.realm.WriteInfoFile(1, {"1", "2", "3", c.Fairy, "30", "6", "Deal", "Er"});
    ReadInfoFile();
  }
  if (!other) {
    v.Run(c.Place, c.Keys, c.Draws);
  } else {
    child::OtherNodeHolds node(v.realm.HostDir() + "PLAYER.DAT", 0, PlayerRecord::Size, false, [](int fd) {
      PlayerRecord p;
      if (pread(fd, p.Bytes.data(), PlayerRecord::Size, 0) != PlayerRecord::Size) return;
      p.SetGold(p.Gold() + kOtherGold);
      p.SetGems(static_cast<int16_t>(p.Gems() + kOtherGems));
      if (pwrite(fd, p.Bytes.data(), PlayerRecord::Size, 0) != PlayerRecord::Size) return;
    });
    if (!node.Held()) *otherReport = "the other node could not hold the record";
    v.Run(c.Place, c.Keys, c.Draws);
    const std::string report = node.Finish();
    if (otherReport->empty()) *otherReport = report;
  }
  return {v.Me(), v.MyAccount(), Realm.InfoLines[4], v.PlainSent()};
}

TEST(HeldDeals, EveryDealWaitsForAnotherNodeHoldingThePlayerAndKeepsItsChange) {
  ASSERT_TRUE(child::LockWaitsVisible()) << "/proc/locks cannot be read: a lock wait cannot be seen";
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.Name);
    std::string unused;
    const Outcome alone = Play(c, false, &unused);
    std::string report;
    const Outcome held = Play(c, true, &report);
    EXPECT_EQ(report, "") << "the deal did not wait for the other node";
    // The deal was made (the case shows it), and made the same way.
    EXPECT_NE(alone.Player.Bytes, Dealer().Bytes);
    EXPECT_EQ(held.Player.Gold(), alone.Player.Gold() + kOtherGold);
    EXPECT_EQ(held.Player.Gems(), alone.Player.Gems() + kOtherGems);
    PlayerRecord rest = held.Player;
    rest.SetGold(alone.Player.Gold());
    rest.SetGems(alone.Player.Gems());
    EXPECT_EQ(rest.Bytes, alone.Player.Bytes) << "fights, stats or items differ";
    EXPECT_EQ(held.Account.Bytes, alone.Account.Bytes);
    EXPECT_EQ(held.Fairy, alone.Fairy);
  }
}

}  // namespace
