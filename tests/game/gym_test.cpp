/*
 * Plays scripted keys into GymOfLife and checks the screen it stops at and the player and account
 * records left on disk. A Stage describes the starting records and settings, a Visit lays them out
 * as a realm, and Run tells whether the gym returned or was still waiting for a key when the
 * script ran out. Purchases and their refusals run from one table, comparing whole Body values
 * before and after. Robberies take their luck from numbers pushed beforehand, and the last test
 * changes the records in the middle of a purchase.
 */
#include <gtest/gtest.h>

#include "game/locations.h"
#include "game/text.h"
#include "tests/game/screens_harness.h"

namespace {

// The test clock's date as a day stamp.
constexpr int16_t kToday = static_cast<int16_t>(DayNumber({2026, 12, 22}));

using screens_test::Stage;
using screens_test::Visit;

// The trained values, the gold, and today's counters.
struct Body {
  // Everything starts at zero, so a case names just the values it depends on.
  int16_t Strength = 0;
  int16_t Defense = 0;
  int16_t MaxHitPoints = 0;
  // Kept apart from the maximum because training must not heal: buying 3 hit points takes the
  // maximum from 20 to 23 and leaves the current 7 alone.
  int16_t HitPoints = 0;
  // The room below the ceiling is worked out in these 16 bits: 200 - (-32768) is 32,968, which
  // wraps to -32,568, the number the refusal shows.
  int16_t Charm = 0;
  // Here the room has 32 bits: 2,000,000,000 - (-2,000,000,000) is 4,000,000,000, which wraps to
  // -294,967,296.
  int32_t Experience = 0;
  int32_t Gold = 0;
  uint8_t Mystical = 0;
  uint8_t Thieving = 0;
  uint8_t DeathKnight = 0;
  // The counters are signed, and some cases start them below zero to widen what is left of the
  // day: with a limit of 5 and -3 bought, 8 are left.
  int32_t BoughtStrength = 0;
  int32_t BoughtDefense = 0;
  int32_t BoughtHitPoints = 0;
  int32_t BoughtCharm = 0;
  int32_t BoughtExperience = 0;
  int32_t BoughtMystical = 0;
  int32_t BoughtThieving = 0;
  int32_t BoughtDeathKnight = 0;
  // Comparing every field means that a purchase touching a value it should leave alone fails the
  // case too.
  bool operator==(const Body&) const = default;
};

// Lets a failed comparison print both bodies readably. The skills are uint8_t, which a stream
// would write as characters, so they are turned into int first.
std::ostream& operator<<(std::ostream& os, const Body& b) {
  return os << "{str " << b.Strength << ", def " << b.Defense << ", maxhp " << b.MaxHitPoints << ", hp "
            << b.HitPoints << ", charm " << b.Charm << ", exp " << b.Experience << ", gold " << b.Gold
            << ", skills " << int{b.Mystical} << "/" << int{b.Thieving} << "/" << int{b.DeathKnight} << "; bought "
            << b.BoughtStrength << "/" << b.BoughtDefense << "/" << b.BoughtHitPoints << "/" << b.BoughtCharm << "/"
            << b.BoughtExperience << "/" << b.BoughtMystical << "/" << b.BoughtThieving << "/"
            << b.BoughtDeathKnight << "}";
}

// Writes all the values of the body, zeros included, over the Stage's own starting ones. A plain
// Stage begins with strength 10, for example, but a body that names no strength begins with 0.
Stage StageWith(const Body& b, int16_t level, uint8_t characterClass) {
  Stage s;
  PlayerRecord& p = s.Player;
  p.SetStrength(b.Strength);
  p.SetDefense(b.Defense);
  p.SetMaxHitPoints(b.MaxHitPoints);
  p.SetHitPoints(b.HitPoints);
  p.SetCharm(b.Charm);
  p.SetExperience(b.Experience);
  p.SetGold(b.Gold);
  p.SetMysticalSkillMax(b.Mystical);
  p.SetThievingSkillMax(b.Thieving);
  p.SetDeathKnightSkillMax(b.DeathKnight);
  p.SetLevel(level);
  p.SetCharacterClass(characterClass);
  DuskmoorRecord& d = s.Account;
  d.SetBoughtStrength(b.BoughtStrength);
  d.SetBoughtDefense(b.BoughtDefense);
  d.SetBoughtHitPoints(b.BoughtHitPoints);
  d.SetBoughtCharm(b.BoughtCharm);
  d.SetBoughtExperience(b.BoughtExperience);
  d.SetBoughtMystical(b.BoughtMystical);
  d.SetBoughtThieving(b.BoughtThieving);
  d.SetBoughtDeathKnight(b.BoughtDeathKnight);
  return s;
}

// The values are matched to Body by position, so they must stay in the order its fields are
// declared. Two neighbours of the same type could be swapped here without a compile error.
Body OnDisk(const Visit& v) {
  PlayerRecord p = v.Player();
  DuskmoorRecord d = v.Account();
  return {p.Strength(), p.Defense(), p.MaxHitPoints(), p.HitPoints(), p.Charm(), p.Experience(), p.Gold(),
          p.MysticalSkillMax(), p.ThievingSkillMax(), p.DeathKnightSkillMax(),
          d.BoughtStrength(), d.BoughtDefense(), d.BoughtHitPoints(), d.BoughtCharm(), d.BoughtExperience(),
          d.BoughtMystical(), d.BoughtThieving(), d.BoughtDeathKnight()};
}

struct GymCase {
  const char* Name;
  Body Before;
  const char* Keys;  // ends in Q when the purchase is done; stops at a pause otherwise
  Body After;
  // Where the refusal text begins; looked at only when Shown is set.
  Spot At = {};
  // Also decides how the visit must end: with a text the gym must still be waiting when the keys
  // run out, with nullptr it must have returned.
  const char* Shown = nullptr;
  // Multiplies the price of a point, so level 1 pays the price as set.
  int16_t Level = 1;
  // 1 is a death knight, 2 a mystic and 3 a thief; a skill is sold only to its own class.
  uint8_t Class = 1;
  // An older day skips the screen that says today's limit is reached, but the counter still limits
  // the amount: with 5 of 5 bought on day 21, asking for 1 is told that 0 can be bought.
  int16_t VisitDay = kToday;
  // Adjusts the settings for one case before the realm is laid out; nullptr keeps the Stage's own.
  void (*Tune)(RealmSettings&) = nullptr;
};

// Raises the daily limits far enough that the room below the ceiling is what refuses. At strength
// 1,990 a request for 20 passes a limit of 100 and is then held to the 10 points left below 2,000.
void Limits20(RealmSettings& s) {
  s.StrengthDailyLimit = s.DefenseDailyLimit = s.ExperienceDailyLimit = 100;
  s.DeathKnightSkillDailyLimit = 10;
}

// "A5\rYQ" picks strength, asks for 5, confirms and leaves: 5 x 300 is 1,500, so 2,000 gold
// becomes 500. The order of the checks decides which refusal is shown. What is left of the day
// comes first; then strength tests the limit at a time before the room, while the skills test the
// room before the limit at a time. So 6 strength points with 8 left today and room for 2 are told
// 5 at a time, but 3 thieving points with 7 left today and room for 1 are told 1.
const GymCase kCases[] = {
    // Strength: 300 a point a level, 5 a day, ceiling 2,000.
    {"buy strength", {.Strength = 10, .Gold = 2000}, "A5\rYQ", {.Strength = 15, .Gold = 500, .BoughtStrength = 5}},
    {"strength up to the ceiling exactly", {.Strength = 1990, .Gold = 3000}, "A10\rYQ",
     {.Strength = 2000, .BoughtStrength = 10}, {}, nullptr, 1, 1, kToday, Limits20},
    {"strength room below the ceiling", {.Strength = 1990, .Gold = 9000}, "A20\r", {.Strength = 1990, .Gold = 9000},
     {17, 12}, "Sorry, you can only buy 10 strength points(s) at this time.", 1, 1, kToday, Limits20},
    {"strength at the ceiling meets the dragon", {.Strength = 2000, .Gold = 9000}, "A",
     {.Strength = 2000, .Gold = 9000}, {1, 10},
     "Sorry, I can not sell you anymore strength until you have slain the Red Dragon!"},
    {"strength: what is left of the day", {.Gold = 9000, .BoughtStrength = 3}, "A3\r",
     {.Gold = 9000, .BoughtStrength = 3}, {20, 12}, "Sorry, you can only buy 2 Strength points."},
    {"strength: the limit at a time before the room", {.Strength = 1998, .Gold = 9000, .BoughtStrength = -3},
     "A6\r", {.Strength = 1998, .Gold = 9000, .BoughtStrength = -3}, {15, 12},
     "Sorry, you can only buy 5 strength points at a time."},
    {"strength: today's limit reached", {.Gold = 9000, .BoughtStrength = 5}, "A", {.Gold = 9000, .BoughtStrength = 5},
     {9, 10}, "Sorry, you have bought your limit of strength points for today."},
    {"strength: another day's counter still caps", {.Gold = 9000, .BoughtStrength = 5}, "A1\r",
     {.Gold = 9000, .BoughtStrength = 5}, {20, 12}, "Sorry, you can only buy 0 Strength points.", 1, 1, 21},
    {"strength: 65541 is outside 16 bits and buys nothing", {.Gold = 2000}, "A65541\rQ", {.Gold = 2000}},
    {"strength: negative amount", {.Gold = 2000}, "A-3\r", {.Gold = 2000}, {32, 12}, "Invalid Amount!"},
    {"strength: letters abort", {.Gold = 2000}, "Axy\rQ", {.Gold = 2000}},
    {"strength: declined with Enter", {.Gold = 2000}, "A1\r\rQ", {.Gold = 2000}},
    {"strength: gold checked after the question", {.Gold = 299}, "A1\rY", {.Gold = 299}, {20, 14},
     "Sorry, you don't have that much gold!"},
    // Defense, hit points, charm, experience.
    {"defense room below 1,500", {.Defense = 1450, .Gold = 99999}, "B60\r", {.Defense = 1450, .Gold = 99999},
     {17, 12}, "Sorry, you can only buy 50 defense points(s) at this time.", 1, 1, kToday, Limits20},
    {"hit points raise the maximum only", {.MaxHitPoints = 20, .HitPoints = 7, .Gold = 1000}, "C3\rYQ",
     {.MaxHitPoints = 23, .HitPoints = 7, .Gold = 400, .BoughtHitPoints = 3}},
    {"charm on level 2", {.Charm = 5, .Gold = 2000}, "D2\rYQ", {.Charm = 7, .Gold = 400, .BoughtCharm = 2}, {},
     nullptr, 2},
    {"charm at 200 meets the dragon", {.Charm = 200, .Gold = 2000}, "D", {.Charm = 200, .Gold = 2000}, {1, 10},
     "Sorry, I can not sell you anymore charm until you have slain the Red Dragon!"},
    {"experience", {.Experience = 100, .Gold = 5000}, "E40\rYQ",
     {.Experience = 140, .Gold = 1000, .BoughtExperience = 40}},
    {"experience room below 2,000,000,000", {.Experience = 1999999990, .Gold = 5000}, "E20\r",
     {.Experience = 1999999990, .Gold = 5000}, {17, 12},
     "Sorry, you can only buy 10 experience points(s) at this time.", 1, 1, kToday, Limits20},
    // The room below the ceiling is worked out at the value's own width, so a damaged value
    // far below zero leaves no room rather than a huge one.
    {"charm room in 16 bits", {.Charm = -32768, .Gold = 99999}, "D1\r", {.Charm = -32768, .Gold = 99999},
     {17, 12}, "Sorry, you can only buy -32568 charm points(s) at this time."},
    {"experience room in 32 bits", {.Experience = -2000000000, .Gold = 99999}, "E1\r",
     {.Experience = -2000000000, .Gold = 99999}, {17, 12},
     "Sorry, you can only buy -294967296 experience points(s) at this"},
    // Skills: only the class's own, up to 40.
    {"mystical skill for a mystic", {.Gold = 2000, .Mystical = 10}, "F2\rYQ",
     {.Gold = 800, .Mystical = 12, .BoughtMystical = 2}, {}, nullptr, 1, 2},
    {"mystical skill for a death knight", {.Gold = 2000}, "F", {.Gold = 2000}, {13, 10},
     "Sorry, you are not being trained in the Mystical Skills!", 1, 1},
    {"thieving skill at 40", {.Gold = 2000, .Thieving = 40}, "G", {.Gold = 2000, .Thieving = 40}, {10, 10},
     "Sorry, your Thieving Skills are at a maximum of 40 already!", 1, 3},
    {"death knight room below 40", {.Gold = 9000, .DeathKnight = 38}, "H5\r", {.Gold = 9000, .DeathKnight = 38},
     {14, 12}, "Sorry, you can only buy 2 Death Knight Skill points.", 1, 1, kToday, Limits20},
    {"skill: what is left of the day", {.Gold = 9000, .Mystical = 1, .BoughtMystical = 1}, "F2\r",
     {.Gold = 9000, .Mystical = 1, .BoughtMystical = 1}, {18, 12}, "Sorry, you can only buy 1 Mystical Skill points.",
     1, 2},
    {"skill: the limit at a time comes after the room", {.Gold = 9000, .BoughtThieving = -5}, "G3\r",
     {.Gold = 9000, .BoughtThieving = -5}, {11, 12}, "Sorry, you can only buy 2 Thieving Skill points at a time.",
     1, 3},
    {"skill: the room comes before the limit at a time", {.Gold = 9000, .Thieving = 39, .BoughtThieving = -5},
     "G3\r", {.Gold = 9000, .Thieving = 39, .BoughtThieving = -5}, {16, 12},
     "Sorry, you can only buy 1 Thieving Skill points.", 1, 3},
    {"skill: today's limit reached", {.Gold = 9000, .BoughtDeathKnight = 2}, "H",
     {.Gold = 9000, .BoughtDeathKnight = 2}, {7, 10},
     "Sorry, you have bought your limit of Death Knight Skills for today."},
};

TEST(GymOfLife, PurchasesAndTheirRefusals) {
  for (const GymCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    Stage s = StageWith(c.Before, c.Level, c.Class);
    s.Account.SetVisitDay(c.VisitDay);
    if (c.Tune) c.Tune(s.Settings);
    Visit v(s);
    const bool returned = v.Run(GymOfLife, c.Keys);
    // Compared for refusals as well, where After repeats Before: no gold may be taken and no
    // counter moved.
    EXPECT_EQ(OnDisk(v), c.After);
    if (c.Shown) {
      EXPECT_FALSE(returned);
      EXPECT_TRUE(v.Shows(c.At, c.Shown)) << v.realm.env.ScreenText();
    } else {
      EXPECT_TRUE(returned);
    }
  }
}

// A point costs 100 x level 5 = 500, and ten cost 5,000. The daily limit is raised to 20 because
// ten points would not pass the usual 5. The keys stop at the y/N question, so the whole purchase
// screen is still up to be read.
TEST(GymOfLife, PriceGrowsWithLevel) {
  Stage s = StageWith({.Strength = 10, .Gold = 123456}, 5, 1);
  s.Settings.StrengthPrice = 100;
  s.Settings.StrengthDailyLimit = 20;
  Visit v(s);
  EXPECT_FALSE(v.Run(GymOfLife, "a10\r"));
  EXPECT_TRUE(v.Shows({33, 1}, "Buy Strength:"));
  EXPECT_TRUE(v.Shows({33, 2}, "-=-=-=-=-=-=-"));
  EXPECT_TRUE(v.Shows({26, 4}, "You have 123,456 Gold."));
  EXPECT_TRUE(v.Shows({26, 6}, "You have 10 strength points."));
  EXPECT_TRUE(v.Shows({26, 8}, "1 Strength Point = 500 Gold."));
  EXPECT_TRUE(v.Shows({7, 10}, "How many strength points would you like to buy? 0=Abort: 10"));
  EXPECT_TRUE(v.Shows({26, 12}, "Buy them for 5,000 ? y/N "));
}

// With 3 of 5 bought, 2 are left. Buying them brings the counter to exactly 5, and the second A
// must meet the limit screen instead of the question of how many.
TEST(GymOfLife, BuyingTheRestOfTheDayThenTheLimitScreen) {
  Stage s = StageWith({.Gold = 9000, .BoughtStrength = 3}, 1, 1);
  s.Account.SetVisitDay(kToday);
  Visit v(s);
  EXPECT_FALSE(v.Run(GymOfLife, "A2\rYA"));
  EXPECT_TRUE(v.Shows({9, 10}, "Sorry, you have bought your limit of strength points for today."));
  EXPECT_TRUE(v.Shows({36, 21}, "<Enter>"));
  EXPECT_EQ(v.Player().Strength(), 2);
  EXPECT_EQ(v.Account().BoughtStrength(), 5);
}

TEST(GymOfLife, GymScreenAndClosedSign) {
  {
    Visit v(Stage{});
    // With no keys at all the gym stops at its menu, which leaves that screen to be checked.
    EXPECT_FALSE(v.Run(GymOfLife, ""));
    EXPECT_TRUE(v.Shows({27, 2}, "-  G y m  O f  L i f e  -"));
    // The 28th column is read as well, to show that the line stops after 27 stars.
    EXPECT_EQ(v.Text({26, 3}, 28), std::string(27, '*') + " ");
    EXPECT_EQ(v.Row(7), "sharpening their skills and abilities. You approach your personal trainer...");
    EXPECT_EQ(v.Row(17), std::string(28, ' ') + "<H> Buy Death Knight Skills");
    EXPECT_EQ(v.Row(19), std::string(28, ' ') + "<Q>uit To Main Menu");
  }
  {
    Visit v(Stage{});
    // A draw of 0 closes the gym. In an open gym A alone would leave the visit waiting for more
    // keys, so a visit that returns shows that the key bought nothing.
    Realm.GymClosingDraw = 0;
    EXPECT_TRUE(v.Run(GymOfLife, "A"));
    EXPECT_TRUE(v.Shows({13, 13}, "\"SORRY, we are closed right now, come back again later.\""));
    EXPECT_EQ(v.Player().Strength(), 10);
  }
}

// The gain is the multiplier times the level: a draw of 4 on level 3 brings 12, and a draw of 0 is
// taken as 2 and brings 6. The training ceiling of 2,000 does not apply, but the 16-bit field
// does: 32,760 + 40 would pass 32,767, so the value stops there while the message still says 40.
TEST(GymOfLife, RobberyMultiplier) {
  struct Case {
    int16_t Strength;
    int16_t Level;
    uint32_t Drawn;  // RandomBelow(5); 0 counts as 2
    int16_t After;
    const char* Shown;
  } cases[] = {
      {10, 3, 0, 16, "Your success has brought you 6 strength points!"},
      {10, 3, 1, 13, "Your success has brought you 3 strength points!"},
      {10, 3, 2, 16, "Your success has brought you 6 strength points!"},
      {10, 3, 3, 19, "Your success has brought you 9 strength points!"},
      {10, 3, 4, 22, "Your success has brought you 12 strength points!"},
      {1999, 3, 4, 2011, "Your success has brought you 12 strength points!"},  // past the training ceiling
      {32760, 10, 4, 32767, "Your success has brought you 40 strength points!"},  // held at the field's top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.After);
    Stage s = StageWith({.Strength = c.Strength, .Experience = 100}, c.Level, 1);
    Visit v(s);
    // The first number decides the robbery, 0 being success, and the second is the multiplier
    // draw. Their order must follow the order in which the gym draws them.
    v.PushRandom({0, c.Drawn});
    EXPECT_FALSE(v.Run(GymOfLife, "RY"));
    EXPECT_TRUE(v.Shows({15, 15}, c.Shown)) << v.realm.env.ScreenText();
    EXPECT_TRUE(v.Shows({36, 18}, "<Enter>"));
    EXPECT_EQ(v.Player().Strength(), c.After);
    EXPECT_EQ(v.Account().RobbedGymDay(), kToday);
    EXPECT_EQ(v.realm.NewsLines(),
              (std::vector<std::string>{"  `0`2Bob `2has `4ROBBED `2the Gym in Duskmoor!", NewsSeparator}));
  }
}

// A failure costs a twentieth of the experience in whole numbers: 1,000 loses 50, while 19 loses
// nothing but still counts as today's attempt. With no experience, or less than none, the attempt
// leaves no stamp and no news.
TEST(GymOfLife, FailedRobbery) {
  struct Case {
    int32_t Experience;
    int32_t After;
    bool Counts;  // stamped, with news and a pause
  } cases[] = {{1000, 950, true}, {19, 19, true}, {0, 0, false}, {-40, -40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Experience);
    Visit v(StageWith({.Experience = c.Experience}, 1, 1));
    v.PushRandom({1});
    // An attempt that counts stops at a pause, so its script ends there. One that does not count
    // goes back to the menu and needs the Q to leave.
    EXPECT_EQ(v.Run(GymOfLife, c.Counts ? "RY" : "RYQ"), !c.Counts);
    EXPECT_EQ(v.Player().Experience(), c.After);
    EXPECT_EQ(v.Account().RobbedGymDay(), c.Counts ? kToday : -1);
    // One robbery makes two lines, the news itself and the separator after it.
    EXPECT_EQ(v.realm.NewsLines().size(), c.Counts ? 2u : 0u);
    if (c.Counts) {
      EXPECT_TRUE(v.Shows({36, 13}, "FAILURE!"));
    }
  }
}

// The stamp alone must stop a second attempt, and it does so right after R, before any question is
// asked.
TEST(GymOfLife, RobberyOncePerDay) {
  Stage s;
  s.Account.SetRobbedGymDay(kToday);
  Visit v(s);
  EXPECT_FALSE(v.Run(GymOfLife, "R"));
  EXPECT_TRUE(v.Shows({15, 8}, "Sorry, you have already tried to rob the gym today!"));
  EXPECT_TRUE(v.Shows({36, 18}, "<Enter>"));
  EXPECT_EQ(v.Player().Strength(), 10);
}

// The same player trains on another node while this node's caller answers the y/N: the
// training is made on both records as they are now, and refused when today's limit no longer
// has room for it.
TEST(GymOfLife, TrainingWorksOnTheRecordsAsTheyAreWhenItIsMade) {
  struct Case {
    const char* Name;
    // What the other node leaves in the records while the y/N question is open.
    int16_t StrengthMeanwhile, BoughtMeanwhile;
    const char* Keys;
    int16_t StrengthAfter, BoughtAfter;
    int32_t GoldAfter;
    const char* Refusal;  // at (20,12), or nullptr
  } cases[] = {
      {"the other node's training is kept", 7, 1, "A2\rYQ", 9, 3, 9000 - 2 * 300, nullptr},
      {"the other node used up the day: refused", 7, 4, "A2\rY", 7, 4, 9000,
       "Sorry, you can only buy 1 Strength points."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Stage s = StageWith({.Gold = 9000}, 1, 1);
    s.Account.SetVisitDay(kToday);
    Visit v(s);
    // Bytes 1 to 3 are A, 2 and Enter, so the change lands after the amount has passed its first
    // check with 5 points left, and before the answer is read. With 1 bought meanwhile, 2 more
    // fit: strength 7 + 2 is 9 and the counter becomes 3. With 4 bought only 1 is left, so the
    // purchase is refused even after the yes.
    v.link.BeforeByteRead(4, [&] {  // the y of "A2\rY"
      // Each record is read back and one field changed, so everything else stays as the files hold
      // it.
      PlayerRecord p = v.Player();
      p.SetStrength(c.StrengthMeanwhile);
      v.realm.WritePlayers({p});
      DuskmoorRecord d = v.Account();
      d.SetBoughtStrength(c.BoughtMeanwhile);
      v.realm.WriteAccounts({d});
    });
    EXPECT_EQ(v.Run(GymOfLife, c.Keys), c.Refusal == nullptr);
    EXPECT_EQ(v.Player().Strength(), c.StrengthAfter);
    EXPECT_EQ(v.Account().BoughtStrength(), c.BoughtAfter);
    // Gold shows that a refused training is not charged: it stays at 9,000, against 8,400 when two
    // points are sold.
    EXPECT_EQ(v.Player().Gold(), c.GoldAfter);
    if (c.Refusal) {
      EXPECT_TRUE(v.Shows({20, 12}, c.Refusal));
    }
  }
}

}  // namespace
