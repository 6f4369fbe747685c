#include <gtest/gtest.h>

#include "game/locations.h"
#include "game/text.h"
#include "tests/game/screens_harness.h"
#include "tests/support/caller_screen.h"

namespace {

using screens_test::Stage;
using screens_test::Visit;

TEST(Underline, AlternatesStartingWithADash) {
  EXPECT_EQ(Underline(0), "");
  EXPECT_EQ(Underline(1), "-");
  EXPECT_EQ(Underline(10), "-=-=-=-=-=");
  EXPECT_EQ(Underline(13), "-=-=-=-=-=-=-");
}

TEST(FieldOf, WritesBackHeldToTheFieldsWidth) {
  PlayerRecord p;
  const auto gems = DM_PLAYER_FIELD(Gems);
  gems.Set(p, 40000);
  EXPECT_EQ(p.Gems(), 32767);
  gems.Set(p, -40000);
  EXPECT_EQ(p.Gems(), -32768);
  const auto gold = DM_PLAYER_FIELD(Gold);
  gold.Set(p, int64_t{3000000000});
  EXPECT_EQ(p.Gold(), INT32_MAX);
  const auto skill = DM_PLAYER_FIELD(ThievingSkillMax);
  skill.Set(p, 300);
  EXPECT_EQ(p.ThievingSkillMax(), 255);
  skill.Set(p, -1);
  EXPECT_EQ(p.ThievingSkillMax(), 0);
  EXPECT_EQ(gems.Get(p), -32768);
}

constexpr MenuRow kRows[] = {{5, 'A', " Apples"}, {6, 'Q', "uit"}};

TEST(ReadMenuChoice, TakesEitherCaseAndEchoesUpperCase) {
  Visit v(Stage{});
  v.link.Type("qx");
  DrawMenu(10, kRows);
  EXPECT_EQ(ReadMenuChoice({30, 22}, kRows), 'Q');
  EXPECT_TRUE(v.Shows({30, 22}, "May I Help You? :Q"));
  EXPECT_EQ(ReadMenuChoice({30, 22}, kRows), 0);  // not in the table: nothing echoed
  EXPECT_EQ(v.Row(22), std::string(29, ' ') + "May I Help You? :Q");
  EXPECT_TRUE(v.Shows({10, 5}, "<A> Apples"));
  EXPECT_EQ(v.Attr({10, 5}), 2);
  EXPECT_EQ(v.Attr({11, 5}), 10);
  EXPECT_EQ(v.Attr({13, 5}), 10);
}

// The local screen the tests read is the caller's screen: both are fed the same bytes.
TEST(LocationScreens, CallerSeesWhatTheLocalScreenShows) {
  Stage s;
  s.Player.SetGold(4321);
  Visit v(s);
  EXPECT_FALSE(v.Run(BankOfMoola, "C"));
  CallerScreen caller;
  caller.Feed(v.link.Sent());
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(caller.Row(row), v.Row(row)) << "row " << row;
  EXPECT_EQ(caller.Attribute(33, 1), 13);
  EXPECT_EQ(caller.Attribute(36, 5), 5);
}

// The colours roles fall away with colours off; the title keeps light grey.
TEST(LocationScreens, NoColoursWithColourOff) {
  Visit v(Stage{});
  Realm.ColorOn = false;
  EXPECT_FALSE(v.Run(GymOfLife, "A"));
  EXPECT_TRUE(v.Shows({33, 1}, "Buy Strength:"));
  EXPECT_EQ(v.Attr({33, 1}), 7);
  EXPECT_EQ(v.Attr({35, 6}), 7);
}

}  // namespace
