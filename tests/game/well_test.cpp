/*
 * Plays whole visits to the wishing well against a realm holding one player, and checks the
 * screen, the stored records and the random draws used up. A visit takes its keys as a string and
 * its draws as a queue: the first draw decides whether the gold is simply lost or a gift follows,
 * the second picks the gift. The price is 2,000 gold per level, and a throw stamps the account
 * with the day. Later tests change the realm's files while the y/N question waits.
 */
#include <gtest/gtest.h>

#include "game/locations.h"
#include "game/screens.h"
#include "tests/game/town_visit.h"

namespace {

// The stamp a throw leaves on the account. The refusal cases need 21, -1 and 0 to be other days
// than this one.
constexpr int32_t kToday = DayNumber({2026, 12, 22});  // the test clock's day of the month
constexpr uint32_t kTroll = 0, kSplash = 1;

// The capped stats all start below their caps, so a splash reaches the gift table. The gift cases
// repeat these numbers in their before column.
PlayerRecord Thrower(int16_t level, int32_t gold) {
  PlayerRecord p = MakePlayer("`9Wisher", "WISH ER");
  p.SetLevel(level);
  p.SetGold(gold);
  p.SetMaxHitPoints(100);
  p.SetForestFights(10);
  p.SetHumanFights(2);
  p.SetDefense(50);
  p.SetStrength(60);
  p.SetCharm(20);
  p.SetGems(5);
  p.SetExperience(1000);
  return p;
}

// Level 12 costs 12 * 2,000 = 24,000, so having exactly the price is enough. The troll uses one
// draw and asks for no second.
TEST(WellOfWishes, ExactlyTheCostThrowsAndEndsWithNoGold) {
  TownVisit v(OnePlayer(Thrower(12, 24000)));
  EXPECT_EQ(v.Run(WellOfWishes, "y\r", {kTroll}), VisitEnd::Returned);
  EXPECT_TRUE(v.SentHas("Cost: "));
  EXPECT_TRUE(v.SentHas("24,000"));
  EXPECT_TRUE(v.SentHas("YEAH!"));
  EXPECT_TRUE(v.screen.Has("\"Ahahahahahaha...\", you hear echoing from the bottom of the well."));
  EXPECT_EQ(v.screen.Text(36, 22, 7), "<Enter>");
  EXPECT_EQ(v.Me().Gold(), 0);
  EXPECT_EQ(v.MyAccount().WellDay(), kToday);
  EXPECT_EQ(v.DrawsLeft(), 0u);
}

TEST(WellOfWishes, EachGiftRaisesItsField) {
  struct Case {
    uint32_t draw;
    std::string line;
    int64_t (*field)(const PlayerRecord&);
    int64_t before, after;
  };
  const Case cases[] = {
      {0, " 10 hit points. Your hit points increase by 10 points!", [](const PlayerRecord& p) -> int64_t { return p.MaxHitPoints(); }, 100, 110},
      {1, " 5 forest fights!", [](const PlayerRecord& p) -> int64_t { return p.ForestFights(); }, 10, 15},
      {2, " 3 player fights!", [](const PlayerRecord& p) -> int64_t { return p.HumanFights(); }, 2, 5},
      {3, " 10 defense points. Your defense points increase by 10 points!", [](const PlayerRecord& p) -> int64_t { return p.Defense(); }, 50, 60},
      {4, " 10 strength points. Your strength points increase by 10 points!", [](const PlayerRecord& p) -> int64_t { return p.Strength(); }, 60, 70},
      {5, " 7 charm points. Your charm points increase by 7 points!", [](const PlayerRecord& p) -> int64_t { return p.Charm(); }, 20, 27},
      {6, " 6 gems!", [](const PlayerRecord& p) -> int64_t { return p.Gems(); }, 5, 11},
  };
  for (const Case& c : cases) {
    // A new realm for each gift, because the day stamp would refuse a second throw.
    TownVisit v(OnePlayer(Thrower(3, 10000)));
    ASSERT_EQ(c.field(v.Me()), c.before);
    EXPECT_EQ(v.Run(WellOfWishes, "Y\r", {kSplash, c.draw}), VisitEnd::Returned);
    EXPECT_TRUE(v.screen.Has(c.line)) << c.draw;
    EXPECT_TRUE(v.screen.Has("\"SPLASH!\", you hear from the well. Your coins have made it to the bottom of"));
    EXPECT_EQ(v.screen.Text(36, 23, 7), "<Enter>");
    const PlayerRecord after = v.Me();
    EXPECT_EQ(c.field(after), c.after) << c.draw;
    EXPECT_EQ(after.Gold(), 10000 - 6000) << c.draw;
    EXPECT_EQ(v.MyAccount().WellDay(), kToday);
  }
}

// Each case puts one stat exactly at its cap and leaves the others low, so reaching a single cap
// is enough to replace the table by one gem.
TEST(WellOfWishes, AnyCapPassedGivesTheSingleGemWithoutADraw) {
  struct Case {
    const char* what;
    void (*make)(PlayerRecord&);
  };
  const Case cases[] = {
      {"strength 2600", [](PlayerRecord& p) { p.SetStrength(2600); }},
      {"defense 2000", [](PlayerRecord& p) { p.SetDefense(2000); }},
      {"hit points 2800", [](PlayerRecord& p) { p.SetMaxHitPoints(2800); }},
      {"charm 200", [](PlayerRecord& p) { p.SetCharm(200); }},
      {"experience 2e9", [](PlayerRecord& p) { p.SetExperience(2000000000); }},
  };
  for (const Case& c : cases) {
    PlayerRecord p = Thrower(1, 5000);
    c.make(p);
    TownVisit v(OnePlayer(p));
    // The second draw would pick the strength gift; it must not be taken.
    v.Run(WellOfWishes, "y\r", {kSplash, 4});
    EXPECT_TRUE(v.screen.Has(" 1 gem! (Pssst... Kill The Dragon!)")) << c.what;
    EXPECT_EQ(v.Me().Gems(), 6) << c.what;
    EXPECT_EQ(v.Me().Gold(), 3000) << c.what;
    // The queued 4 is still there: the gem was given without asking for a gift draw.
    EXPECT_EQ(v.DrawsLeft(), 1u) << c.what;
  }
  // Just below every cap the table is used.
  PlayerRecord p = Thrower(1, 5000);
  // All five stats sit one below their caps together, which pins each limit from the other side.
  p.SetStrength(2599);
  p.SetDefense(1999);
  p.SetMaxHitPoints(2799);
  p.SetCharm(199);
  p.SetExperience(1999999999);
  TownVisit v(OnePlayer(p));
  v.Run(WellOfWishes, "y\r", {kSplash, 4});
  // 2599 + 10: the cap decides whether the table is used but does not cut the gift down.
  EXPECT_EQ(v.Me().Strength(), 2609);
}

TEST(WellOfWishes, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    int16_t level;
    int32_t gold;
    int32_t wellDay;
    Spot message;
    std::string text;
    Spot enter;
    // The day is checked before the price is shown, the gold after it, so the first case alone has
    // no cost line.
    bool costShown;
  };
  // Zero and negative gold share one message; 23,999 against a price of 24,000 gets the other.
  const Case cases[] = {
      {"already today", 1, 5000, kToday, {19, 12}, "Sorry, you have already tried the well today!", {36, 18}, false},
      {"no gold", 1, 0, 21, {19, 12}, "Sorry, you have no gold to drop in the well!", {35, 20}, true},
      {"debt", 1, -5, -1, {19, 12}, "Sorry, you have no gold to drop in the well!", {35, 20}, true},
      {"one short", 12, 23999, 0, {14, 12}, "Sorry, you do not have enough gold to drop in the well!", {35, 20}, true},
  };
  for (const Case& c : cases) {
    RealmLayout l = OnePlayer(Thrower(c.level, c.gold));
    l.Accounts[0].SetWellDay(c.wellDay);
    TownVisit v(std::move(l));
    // Copies from before the run; comparing all Bytes afterwards catches a write to any field, not
    // just gold or day.
    const PlayerRecord before = v.Me();
    const DuskmoorRecord accountBefore = v.MyAccount();
    EXPECT_EQ(v.Run(WellOfWishes, ""), VisitEnd::HungUp) << c.what;  // waiting at <Enter>
    EXPECT_EQ(v.screen.Text(c.message.Column, c.message.Row, static_cast<int>(c.text.size())), c.text) << c.what;
    EXPECT_EQ(v.screen.Text(c.enter.Column, c.enter.Row, 7), "<Enter>") << c.what;
    EXPECT_EQ(v.SentHas("Cost: "), c.costShown) << c.what;
    EXPECT_EQ(v.Me().Bytes, before.Bytes) << c.what;
    EXPECT_EQ(v.MyAccount().Bytes, accountBefore.Bytes) << c.what;
  }
}

// Enter alone counts as no, while x leaves without the NO! answer. None of the three stamps the
// day, so the caller may still throw later.
TEST(WellOfWishes, DecliningLeavesTheDayFree) {
  struct Case {
    std::string key;
    bool saysNo;
  };
  const Case cases[] = {{"n", true}, {"\r", true}, {"x", false}};
  for (const Case& c : cases) {
    TownVisit v(OnePlayer(Thrower(2, 9000)));
    EXPECT_EQ(v.Run(WellOfWishes, c.key), VisitEnd::Returned);
    EXPECT_EQ(v.SentHas("NO!"), c.saysNo);
    EXPECT_FALSE(v.SentHas("<Enter>"));
    EXPECT_EQ(v.Me().Gold(), 9000);
    EXPECT_EQ(v.MyAccount().WellDay(), -1);
  }
}

// Both runs share one realm, so the second meets the stamp of the first. It still has 7,000 gold,
// so the day is what refuses it.
TEST(WellOfWishes, SecondVisitTheSameDayIsRefused) {
  TownVisit v(OnePlayer(Thrower(1, 9000)));
  v.Run(WellOfWishes, "y\r", {kTroll});
  EXPECT_EQ(v.Me().Gold(), 7000);
  v.Run(WellOfWishes, "y\r", {kSplash, 0});
  EXPECT_TRUE(v.screen.Has("Sorry, you have already tried the well today!"));
  EXPECT_EQ(v.Me().Gold(), 7000);
  EXPECT_EQ(v.DrawsLeft(), 2u);
}

TEST(WellOfWishes, AThrowThatCannotReachPlayerDatCountsForNothing) {
  TownVisit v(OnePlayer(Thrower(1, 5000)));
  // Without PLAYER.DAT the throw ends the run when it reads the player again, before the
  // day is stamped, the gold taken or anything drawn.
  v.BeforeWait(1, [&] {
    // Moved away during the question, so the first reading of the player still succeeds and the
    // reading after the answer is the one that fails.
    std::rename((v.realm.HostDir() + "PLAYER.DAT").c_str(), (v.realm.HostDir() + "kept").c_str());
  });
  EXPECT_EQ(v.Run(WellOfWishes, "y\r", {kSplash, 4}), VisitEnd::HungUp);
  EXPECT_NE(v.MyAccount().WellDay(), kToday);
  EXPECT_EQ(v.DrawsLeft(), 2u);
}

// The same player throws on another node while this node's caller answers the y/N: the day is
// already used, so this throw takes no gold and draws nothing.
TEST(WellOfWishes, AThrowOnAnotherNodeMeanwhileLeavesNoSecondThrow) {
  TownVisit v(OnePlayer(Thrower(1, 5000)));
  v.BeforeWait(1, [&] {
    DuskmoorRecord d = v.realm.AccountOnDisk(0);
    d.SetWellDay(kToday);
    v.realm.WriteAccounts({d});
    PlayerRecord p = v.realm.PlayerOnDisk(0);
    p.SetGold(3000);  // the other node's throw took 2,000
    v.realm.WritePlayers({p});
  });
  v.Run(WellOfWishes, "y\r", {kSplash, 4});
  EXPECT_TRUE(v.SentHas("Sorry, you have already tried the well today!"));
  EXPECT_EQ(v.Me().Gold(), 3000);
  EXPECT_EQ(v.DrawsLeft(), 2u);
  // The refusal has a screen of its own, as the lottery's late one does, not the throw's.
  EXPECT_EQ(v.screen.Row(12), std::string(18, ' ') + "Sorry, you have already tried the well today!");
  EXPECT_EQ(v.screen.Text(36, 18, 7), "<Enter>");
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(v.screen.Row(row).find("YEAH!"), std::string::npos) << row;
    EXPECT_EQ(v.screen.Row(row).find("CLINK"), std::string::npos) << row;
  }
}

// The other node spent the gold meanwhile: the same screen of its own for "not enough".
TEST(WellOfWishes, GoldSpentOnAnotherNodeMeanwhileIsRefusedOnAClearScreen) {
  TownVisit v(OnePlayer(Thrower(1, 5000)));
  v.BeforeWait(1, [&] {
    PlayerRecord p = v.realm.PlayerOnDisk(0);
    // One short of the level 1 price of 2,000, though the 5,000 held on arrival was plenty.
    p.SetGold(1999);
    v.realm.WritePlayers({p});
  });
  v.Run(WellOfWishes, "y\r", {kSplash, 4});
  EXPECT_EQ(v.Me().Gold(), 1999);
  // A refusal for gold does not use up the day.
  EXPECT_NE(v.MyAccount().WellDay(), kToday);
  EXPECT_EQ(v.screen.Row(12), std::string(13, ' ') + "Sorry, you do not have enough gold to drop in the well!");
  EXPECT_EQ(v.screen.Text(35, 20, 7), "<Enter>");
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(v.screen.Row(row).find("clink"), std::string::npos) << row;
}

// Gift 6 adds 6 gems: 32765 + 6 = 32771, past the 16-bit signed limit of 32767. The sum stops at
// the limit instead of turning negative.
TEST(WellOfWishes, AGiftNeverWrapsAFieldRound) {
  PlayerRecord p = Thrower(1, 5000);
  p.SetGems(32765);
  TownVisit v(OnePlayer(p));
  v.Run(WellOfWishes, "y\r", {kSplash, 6});
  EXPECT_EQ(v.Me().Gems(), 32767);
}

}  // namespace
