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

// The local screen the tests read is the caller's screen: both are fed the same bytes, so
// every cell of every place's screens shows the same character in the same colours.
TEST(LocationScreens, CallerSeesWhatTheLocalScreenShows) {
  struct Case {
    const char* Name;
    void (*Place)();
    const char* Keys;
  } cases[] = {
      {"bank front", BankOfMoola, ""},
      {"bank gold deposit", BankOfMoola, "C"},
      {"bank account view", BankOfMoola, "V"},
      {"bank ceiling refusal", BankOfMoola, "A1\r"},
      {"bank robbery", BankOfMoola, "RY"},
      {"store front", GeneralStore, ""},
      {"store sale offer", GeneralStore, "C2\r"},
      {"store horse", GeneralStore, "I"},
      {"gym front", GymOfLife, ""},
      {"gym purchase question", GymOfLife, "B1\r"},
      {"gym skill refusal", GymOfLife, "F"},
      {"gym failed robbery", GymOfLife, "RY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Stage s;
    s.Player.SetGold(4321);
    s.Player.SetGems(40);
    s.Account.SetMoolaGems(20);
    Visit v(s);
    v.PushRandom({1});
    EXPECT_FALSE(v.Run(c.Place, c.Keys));
    CallerScreen caller;
    caller.Feed(v.link.Sent());
    for (int row = 1; row <= 23; ++row) {
      EXPECT_EQ(caller.Row(row), v.Row(row)) << "row " << row;
      for (int column = 1; column <= 80; ++column) {
        if (Door.Screen.At(column, row).Char == ' ') continue;
        EXPECT_EQ(caller.Attribute(column, row), v.Attr({column, row})) << "(" << column << "," << row << ")";
      }
    }
  }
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

// Another node writes both files while the caller answers the robbery's y/N. The reward and the
// loss go onto the player as read after the answer, and the stamp onto the account read again
// just before it, so the other node's changes survive.
TEST(RobPlace, ReadsThePlayerAfterTheAnswerAndStampsAFreshAccount) {
  struct Case {
    const char* Name;
    void (*Place)();
    std::vector<uint32_t> Draws;  // success or failure, then the multiplier
    int16_t (PlayerRecord::*Reward)() const;
    void (PlayerRecord::*SetReward)(int16_t);
    int32_t (DuskmoorRecord::*Stamp)() const;
    int16_t RewardAfter;  // 40 on disk before, then the haul of a level 1 player
    int32_t ExperienceAfter;  // 2,000 on disk before
  } cases[] = {
      {"bank success", BankOfMoola, {0, 1}, &PlayerRecord::Gems, &PlayerRecord::SetGems,
       &DuskmoorRecord::RobbedBankDay, 41, 2000},
      {"store success", GeneralStore, {0}, &PlayerRecord::ForestFights, &PlayerRecord::SetForestFights,
       &DuskmoorRecord::RobbedStoreDay, 41, 2000},
      {"gym success", GymOfLife, {0, 3}, &PlayerRecord::Strength, &PlayerRecord::SetStrength,
       &DuskmoorRecord::RobbedGymDay, 43, 2000},
      {"bank failure", BankOfMoola, {1}, &PlayerRecord::Gems, &PlayerRecord::SetGems,
       &DuskmoorRecord::RobbedBankDay, 40, 1900},
      {"store failure", GeneralStore, {1}, &PlayerRecord::ForestFights, &PlayerRecord::SetForestFights,
       &DuskmoorRecord::RobbedStoreDay, 40, 1900},
      {"gym failure", GymOfLife, {1}, &PlayerRecord::Strength, &PlayerRecord::SetStrength,
       &DuskmoorRecord::RobbedGymDay, 40, 1900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Visit v(Stage{});
    v.PushRandom(c.Draws);
    v.link.BeforeByteRead(2, [&] {  // the Y
      PlayerRecord p = v.Player();
      (p.*c.SetReward)(40);
      p.SetExperience(2000);
      v.realm.WritePlayers({p});
      DuskmoorRecord d = v.Account();
      d.SetMoolaGold(777);
      v.realm.WriteAccounts({d});
    });
    EXPECT_FALSE(v.Run(c.Place, "RY"));  // stops at the closing pause
    EXPECT_EQ((v.Player().*c.Reward)(), c.RewardAfter);
    EXPECT_EQ(v.Player().Experience(), c.ExperienceAfter);
    EXPECT_EQ((v.Account().*c.Stamp)(), DayNumber({2026, 12, 22}));  // the test clock's date
    EXPECT_EQ(v.Account().MoolaGold(), 777);
  }
}

}  // namespace
