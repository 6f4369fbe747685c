// The range each of the game's draws asks for. The scripted results of the other tests are
// mostly 0 and 1, which fit any range: a draw that asked for one number too few (or a
// multiplier's range gone wrong) would play them exactly alike. Here every visit's draws are
// listed by the n they asked for, in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/exit.h"
#include "game/entry.h"
#include "game/locations.h"
#include "game/realm.h"
#include "game/town.h"
#include "tests/game/town_visit.h"

namespace {

constexpr int32_t kToday = DayNumber({2026, 12, 22});

PlayerRecord Hero() {
  PlayerRecord p = MakePlayer("Hero", "TEST CALLER");
  p.SetGold(30000);
  p.SetLevel(4);
  p.SetExperience(5000);
  p.SetHitPoints(50);
  p.SetMaxHitPoints(50);
  return p;
}

DuskmoorRecord RobbedEverywhereToday() {
  DuskmoorRecord d = MakeAccount("TEST CALLER");
  d.SetRobbedBankDay(kToday);
  d.SetRobbedStoreDay(kToday);
  d.SetRobbedGymDay(kToday);
  d.SetRobbedCasinoDay(kToday);
  d.SetRobbedUnderGroundDay(kToday);
  d.SetVisitDay(kToday);
  d.SetTimesOnToday(2);
  return d;
}

struct DrawCase {
  const char* Label;
  std::function<void(TownVisit&)> Play;
  std::vector<uint32_t> Asked;  // the n of each draw, in order
};

void Visit(TownVisit& v, void (*place)(), const std::string& keys, const std::vector<uint32_t>& draws) {
  v.Run(place, keys, draws);
}

TEST(DrawRanges, EachDrawAsksForItsOwnRange) {
  const DrawCase cases[] = {
      // The four closing draws of a visit, one a place.
      {"entry", [](TownVisit&) { EnterRealm(); }, {10, 10, 10, 10}},
      // Success, then the multiplier of the reward (the store's is always 1: no draw).
      {"bank robbery", [](TownVisit& v) { Visit(v, BankOfMoola, "rY", {0, 1}); }, {2, 3}},
      {"casino robbery", [](TownVisit& v) { Visit(v, CasinoCasablanca, "rY", {0, 1}); }, {2, 65000}},
      {"gym robbery", [](TownVisit& v) { Visit(v, GymOfLife, "rY", {0, 1}); }, {2, 5}},
      {"store robbery", [](TownVisit& v) { Visit(v, GeneralStore, "rY", {0}); }, {2}},
      {"underground robbery", [](TownVisit& v) { Visit(v, UnderGround, "rY", {0, 1}); }, {2, 65000}},
      // The troll or the splash, then the gift.
      {"well", [](TownVisit& v) { Visit(v, WellOfWishes, "Y\r", {1, 6}); }, {2, 7}},
      {"lottery", [](TownVisit& v) { Visit(v, CasinoCasablanca, "l\rq", {3}); }, {10}},
      // The dragon's digit and the next one for a guess, then the digit of the next guess.
      {"high - low", [](TownVisit& v) { Visit(v, CasinoCasablanca, "h500\rh", {5, 7, 5}); }, {10, 10, 10}},
      // Fifteen flickering digits, each with its colour.
      {"pick a number", [](TownVisit& v) { Visit(v, CasinoCasablanca, "p500\r3", {}); },
       {10, 15, 10, 15, 10, 15, 10, 15, 10, 15, 10, 15, 10, 15, 10, 15, 10, 15, 10, 15, 10, 15, 10, 15, 10, 15, 10,
        15, 10, 15}},
      // The alley's robber on a pass through the underground, fought and beaten.
      {"alley robbery",
       [](TownVisit& v) {
         Realm.AlleyRobberyDone = false;
         Visit(v, UnderGround, "n\rq", {0, 1, 64999});
       },
       {15, 2, 65000}},
      // The bag before the menu, then gold (not the bomb) in it, and how much.
      {"lost & found",
       [](TownVisit& v) {
         v.realm.env.random.Push(0);
         v.realm.env.random.Push(1);
         v.realm.env.random.Push(12345);
         v.realm.env.link.Type("y\rX");
         try {
           MainMenu();
         } catch (const ProgramEnd&) {
         }
       },
       {15, 2, 65000}},
      {"the robber caught",
       [](TownVisit& v) {
         v.realm.env.random.Push(1);
         v.realm.env.random.Push(0);
         v.realm.env.link.Type("\r");
         try {
           MainMenu();
         } catch (const ProgramEnd&) {
         }
       },
       {15, 20}},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.Label);
    RealmLayout l;
    l.Players = {Hero()};
    l.Accounts = {std::string(c.Label) == "the robber caught" ? RobbedEverywhereToday() : MakeAccount("TEST CALLER")};
    TownVisit v(std::move(l));
    // Every place open, whatever the entry drew.
    Realm.BankClosingDraw = Realm.CasinoClosingDraw = Realm.GymClosingDraw = Realm.StoreClosingDraw = 1;
    v.realm.env.random.ForgetAsked();
    c.Play(v);
    EXPECT_EQ(v.realm.env.random.Asked(), c.Asked) << v.PlainSent();
  }
}

}  // namespace
