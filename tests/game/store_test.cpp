/*
 * Runs the general store with scripted keys and checks the records left on disk, the screen where
 * the run stopped and, for robberies, the news. A Stage holds one player and one account, a Visit
 * plays the keys against them, and Run tells whether the caller got back to the menu or ran out of
 * keys at a prompt. The key string thus picks the moment to inspect. The last two tests change the
 * records just before an answer is read, to show that deals use the current ones.
 */
#include <gtest/gtest.h>

#include <climits>

#include "game/locations.h"
#include "game/text.h"
#include "tests/game/screens_harness.h"

namespace {

// The test clock's date as a day stamp.
constexpr int16_t kToday = static_cast<int16_t>(DayNumber({2026, 12, 22}));

using screens_test::Stage;
using screens_test::Visit;

// The player's goods and today's purchase counters.
struct Goods {
  int16_t Gems = 0;
  int16_t Forest = 0;
  int16_t Human = 0;
  int32_t Gold = 0;
  // 1 means the player owns a horse. A value of 2 counts as none: the cases with it are refused a
  // sale and may buy one, which stores 1.
  int16_t Horse = 0;
  uint8_t Sex = 0;
  int32_t BoughtGems = 0;
  int32_t BoughtForest = 0;
  int32_t BoughtHuman = 0;
  bool operator==(const Goods&) const = default;
};

// Lets a failed comparison print readable values. The sex byte is widened to int because a uint8_t
// would print as a character.
std::ostream& operator<<(std::ostream& os, const Goods& g) {
  return os << "{" << g.Gems << " gems, " << g.Forest << " ff, " << g.Human << " hf, " << g.Gold << " gold, horse "
            << g.Horse << ", sex " << int{g.Sex} << "; bought " << g.BoughtGems << "/" << g.BoughtForest << "/"
            << g.BoughtHuman << "}";
}

struct StoreCase {
  const char* Name;
  Goods Before;
  int16_t Level;
  const char* Keys;  // ends in Q when the deal is done; stops at a pause otherwise
  Goods After;
  // Left empty together with Shown for runs that get back to the menu; the test then does not look
  // at the screen.
  Spot At = {};
  const char* Shown = nullptr;  // text at At where the run stopped
  // A day other than today, such as 21, makes the store skip its limit-reached message, but the
  // old counter still reduces what may be bought: 10 bought leaves 10 - 10 = 0.
  int16_t VisitDay = kToday;
  // The high price tests the 32-bit limit of gold. At 2,000,000,000 a gem sold on level 3 would
  // pay 3,000,000,000 and one bought on level 2 would cost 4,000,000,000, both above
  // 2,147,483,647, so both deals are refused.
  int32_t GemPrice = 1000;
};

// Goods fields not named are zero. At price 25 and level 3 a gem sells for 12 x 3 = 36, so ten
// bring 360. An amount of 65541 would become 5 if cut to 16 bits, which is just what the player
// has, so a cut would show up as a sale. With 32,765 gems the field has room for 2 more, and that
// smaller limit replaces the daily 10.
const StoreCase kCases[] = {
    // Selling: the store pays (price div 2) x level a unit.
    {"sell gems at 25 a gem on level 3", {.Gems = 10}, 3, "A10\rYQ", {.Gold = 360}, {}, nullptr, kToday, 25},
    {"sell forest fights", {.Forest = 4, .Gold = 10}, 2, "C3\ryQ", {.Forest = 1, .Gold = 1510}},
    {"sell human fights", {.Human = 3}, 1, "E1\r Q", {.Human = 2, .Gold = 375}},
    {"sell 65541 is outside 16 bits and sells nothing", {.Gems = 5}, 1, "A65541\rQ", {.Gems = 5}},
    {"sell refused at y/N with Enter", {.Gems = 5}, 1, "A5\r\rQ", {.Gems = 5}},
    {"sell refused at y/N with n", {.Gems = 5}, 1, "A5\rnQ", {.Gems = 5}},
    {"sell number and letter aborts", {.Gems = 5}, 1, "A5x\rQ", {.Gems = 5}},
    {"sell empty line aborts", {.Gems = 5}, 1, "A\rQ", {.Gems = 5}},
    {"sell with none on hand", {}, 1, "A", {}, {25, 8}, "Sorry, you have no gems to sell!"},
    {"sell negative", {.Gems = 5}, 1, "A-3\r", {.Gems = 5}, {32, 12}, "Invalid Amount!"},
    {"sell more than on hand", {.Forest = 2}, 1, "C3\r", {.Forest = 2}, {21, 10},
     "Sorry, you don't have that many forest fights left!"},
    {"sell pay past 32 bits is refused", {.Gems = 1, .Gold = 5}, 3, "A1\rY", {.Gems = 1, .Gold = 5}, {20, 14},
     "Sorry, you can not carry that much gold!", kToday, 2000000000},
    // Buying: level x price a unit, capped per day.
    {"buy gems", {.Gold = 10000}, 2, "B3\rYQ", {.Gems = 3, .Gold = 4000, .BoughtGems = 3}},
    {"buy exactly the rest of the day's allowance", {.Gold = 5000, .BoughtGems = 7}, 1, "B3\rYQ",
     {.Gems = 3, .Gold = 2000, .BoughtGems = 10}},
    {"buy one more than the rest of the allowance", {.Gold = 5000, .BoughtGems = 7}, 1, "B4\r",
     {.Gold = 5000, .BoughtGems = 7}, {20, 12}, "Sorry, you can only buy 3 gem(s) at this time."},
    {"buy more than the daily limit at once", {.Gold = 50000}, 1, "B11\r", {.Gold = 50000}, {20, 12},
     "Sorry, you can only buy 10 gems at a time."},
    {"buy with today's limit reached", {.Gold = 5000, .BoughtGems = 10}, 1, "B", {.Gold = 5000, .BoughtGems = 10},
     {14, 10}, "Sorry, you have bought your limit of gems for today."},
    {"counter of another day still caps the rest", {.Gold = 5000, .BoughtGems = 10}, 1, "B1\r",
     {.Gold = 5000, .BoughtGems = 10}, {20, 12}, "Sorry, you can only buy 0 gem(s) at this time.", 21},
    {"buy without the gold", {.Gold = 999}, 1, "B1\rY", {.Gold = 999}, {20, 14},
     "Sorry, you don't have that much gold!"},
    {"buy refused at y/N", {.Gold = 5000}, 1, "B1\rNQ", {.Gold = 5000}},
    {"buy cost past 32 bits is refused, not wrapped", {.Gold = INT32_MAX}, 2, "B1\rY", {.Gold = INT32_MAX},
     {20, 14}, "Sorry, you don't have that much gold!", kToday, 2000000000},
    {"buy forest fights", {.Forest = 1, .Gold = 3000}, 2, "D2\rYQ", {.Forest = 3, .Gold = 1000, .BoughtForest = 2}},
    {"buy human fights over the rest", {.Gold = 3000, .BoughtHuman = 4}, 1, "F2\r", {.Gold = 3000, .BoughtHuman = 4},
     {17, 12}, "Sorry, you can only buy 1 human fight(s) at this time."},
    {"buy human fights", {.Gold = 3000}, 1, "F2\rYQ", {.Human = 2, .Gold = 1500, .BoughtHuman = 2}},
    {"buy no more than the field holds", {.Gems = 32765, .Gold = 50000}, 1, "B3\r", {.Gems = 32765, .Gold = 50000},
     {20, 12}, "Sorry, you can only buy 2 gem(s) at this time."},
    {"buy up to the field's top", {.Gems = 32765, .Gold = 50000}, 1, "B2\rYQ",
     {.Gems = 32767, .Gold = 48000, .BoughtGems = 2}},
    // Sex change at level x price.
    {"male becomes female", {.Gold = 5000}, 2, "GY", {.Gold = 1000, .Sex = 5}, {28, 10}, "Done, you are now a FEMALE!"},
    {"female becomes male", {.Gold = 5000, .Sex = 5}, 1, "GY", {.Gold = 3000}, {28, 10}, "Done, you are now a MALE!"},
    // Only 5 is female: any other byte, however the host game came to write it, is male.
    {"an odd sex byte is male and becomes female", {.Gold = 5000, .Sex = 1}, 2, "GY", {.Gold = 1000, .Sex = 5},
     {28, 10}, "Done, you are now a FEMALE!"},
    {"a sex byte of 255 is male too", {.Gold = 5000, .Sex = 255}, 2, "GY", {.Gold = 1000, .Sex = 5}, {28, 10},
     "Done, you are now a FEMALE!"},
    {"sex change without the gold", {.Gold = 3999}, 2, "GY", {.Gold = 3999}, {20, 14},
     "Sorry, you don't have that much gold!"},
    {"sex change declined", {.Gold = 5000}, 2, "G\rQ", {.Gold = 5000}},
    // The horse: the store pays 5,000 x level and asks 10,000 x level.
    {"sell the horse", {.Gold = 1, .Horse = 1}, 3, "HY", {.Gold = 15001}, {28, 9}, "Thank you for the horse!"},
    {"no horse to sell", {.Gold = 1, .Horse = 2}, 3, "H", {.Gold = 1, .Horse = 2}, {15, 9},
     "Sorry, looks like you don't have a horse to sell me!"},
    {"buy a horse", {.Gold = 30000, .Horse = 2}, 3, "IY", {.Horse = 1}, {32, 9}, "SOLD! Thank you!"},
    {"buy a horse without the gold", {.Gold = 29999}, 3, "IY", {.Gold = 29999}, {20, 14},
     "Sorry, you don't have that much gold!"},
    {"already has a horse", {.Gold = 30000, .Horse = 1}, 3, "I", {.Gold = 30000, .Horse = 1}, {18, 9},
     "Sorry, looks like you already have a horse to me!"},
};

// Reads both records back from disk after the run. The values are matched by position, so their
// order must be that of the fields in Goods.
Goods OnDisk(const Visit& v) {
  PlayerRecord p = v.Player();
  DuskmoorRecord d = v.Account();
  return {p.Gems(), p.ForestFights(), p.HumanFights(), p.Gold(), p.Horse(), p.Sex(),
          d.BoughtGems(), d.BoughtForestFights(), d.BoughtHumanFights()};
}

// The reverse of OnDisk: spreads Goods over the two records. A field added to Goods needs a line
// here and a value there, or the comparison would see its default.
Stage StageWith(const Goods& g, int16_t level) {
  Stage s;
  s.Player.SetGems(g.Gems);
  s.Player.SetForestFights(g.Forest);
  s.Player.SetHumanFights(g.Human);
  s.Player.SetGold(g.Gold);
  s.Player.SetHorse(g.Horse);
  s.Player.SetSex(g.Sex);
  s.Player.SetLevel(level);
  s.Account.SetBoughtGems(g.BoughtGems);
  s.Account.SetBoughtForestFights(g.BoughtForest);
  s.Account.SetBoughtHumanFights(g.BoughtHuman);
  return s;
}

TEST(GeneralStore, DealsAndTheirRefusals) {
  for (const StoreCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    Stage s = StageWith(c.Before, c.Level);
    s.Account.SetVisitDay(c.VisitDay);
    s.Settings.GemPrice = c.GemPrice;
    Visit v(s);
    const bool returned = v.Run(GeneralStore, c.Keys);
    EXPECT_EQ(OnDisk(v), c.After);
    // A case with a text ends at the pause after the message, before the store is drawn again, so
    // the message can still be read at its spot.
    if (c.Shown) {
      EXPECT_FALSE(returned);
      EXPECT_TRUE(v.Shows(c.At, c.Shown)) << v.realm.env.ScreenText();
    } else {
      EXPECT_TRUE(returned);
    }
  }
}

TEST(GeneralStore, StoreScreen) {
  Visit v(Stage{});
  EXPECT_FALSE(v.Run(GeneralStore, "z"));  // an unknown key draws the store again
  EXPECT_TRUE(v.Shows({22, 2}, "-  T h e  G e n e r a l  S t o r e  -"));
  EXPECT_EQ(v.Text({21, 3}, 40), std::string(39, '*') + " ");
  EXPECT_EQ(v.Attr({59, 3}), 2);
  EXPECT_EQ(v.Row(5), "As you enter the store, you see all sorts of tasty snacks and some unfamiliar");
  EXPECT_EQ(v.Row(9), std::string(28, ' ') + "<A> Sell Gems");
  EXPECT_EQ(v.Row(15), std::string(28, ' ') + "<G> Change Your Sex (Gender)");
  EXPECT_EQ(v.Row(19), std::string(28, ' ') + "<Q>uit To Main Menu");
  EXPECT_EQ(v.Row(22), std::string(29, ' ') + "May I Help You? :");
}

// Halving comes before the level: 25 div 2 = 12, times 3 is 36, whereas 75 div 2 would give 37.
// Buying costs 25 x 3 = 75 a gem, so two cost 150. Both visits stop at the y/N question, so no
// deal is made.
TEST(GeneralStore, SellAndBuyScreensShowLevelPrices) {
  Stage s;
  s.Settings.GemPrice = 25;
  s.Player.SetLevel(3);
  s.Player.SetGems(10);
  s.Player.SetGold(1234);
  {
    // The block ends this visit before the next one starts. A Visit points the global Door at its
    // own link and guard and resets the console when destroyed, so two must not overlap.
    Visit v(s);
    EXPECT_FALSE(v.Run(GeneralStore, "a10\r"));
    EXPECT_TRUE(v.Shows({35, 1}, "Sell Gems:"));
    EXPECT_TRUE(v.Shows({35, 2}, "-=-=-=-=-="));
    EXPECT_TRUE(v.Shows({27, 4}, "You have 10 gem(s) on hand."));
    EXPECT_TRUE(v.Shows({31, 6}, "1 Gem = 36 Gold."));
    EXPECT_TRUE(v.Shows({7, 8}, "How many gems would you like to sell? 0=Abort: 10"));
    EXPECT_TRUE(v.Shows({17, 12}, "I will give you 360 for those gems? y/N "));
  }
  {
    Visit v(s);
    EXPECT_FALSE(v.Run(GeneralStore, "b2\r"));
    EXPECT_TRUE(v.Shows({35, 1}, "Buy Gems:"));
    EXPECT_TRUE(v.Shows({26, 4}, "You have 1,234 Gold."));
    EXPECT_TRUE(v.Shows({26, 6}, "You have 10 gem(s) on hand."));
    EXPECT_TRUE(v.Shows({31, 8}, "1 Gem = 75 Gold."));
    EXPECT_TRUE(v.Shows({26, 12}, "Buy them for 150 ? y/N "));
  }
}

// With the store closed, the A is used up by the pause under the sign and does not open the sale.
// The run therefore returns after this one key, with the 5 gems and the starting gold of 1,000
// untouched.
TEST(GeneralStore, ClosedSign) {
  Stage s;
  s.Player.SetGems(5);
  Visit v(s);
  Realm.StoreClosingDraw = 0;
  EXPECT_TRUE(v.Run(GeneralStore, "A"));
  EXPECT_TRUE(v.Shows({20, 11}, "There is a sign on the door that says..."));
  EXPECT_TRUE(v.Shows({36, 22}, "<Enter>"));
  EXPECT_EQ(v.Player().Gems(), 5);
  EXPECT_EQ(v.Player().Gold(), 1000);
}

struct RobberyCase {
  const char* Name;
  int16_t Level;
  int32_t Experience;
  uint32_t Draw;  // 0 success, 1 failure
  // The player starts with 15 forest fights: a level 7 success makes 15 + 7 = 22, a failure leaves
  // 15.
  int16_t ForestAfter;
  int32_t ExperienceAfter;
  Spot At;
  const char* Shown;
};

// A failure costs experience div 20: 1000 gives 50 and leaves 950, while 19 gives 0. The loss of 0
// still counts as an attempt, since the day stamp and the news line are checked for all three
// cases.
TEST(GeneralStore, Robbery) {
  const RobberyCase cases[] = {
      {"success brings level forest fights", 7, 100, 0, 22, 100, {15, 15}, "Your success has brought you 7 forest fights!"},
      {"failure loses a twentieth", 1, 1000, 1, 15, 950, {22, 16}, "50 experience points to be exact!"},
      {"failure at 19 loses nothing", 1, 19, 1, 15, 19, {22, 16}, "0 experience points to be exact!"},
  };
  for (const RobberyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Stage s;
    s.Player.SetLevel(c.Level);
    s.Player.SetExperience(c.Experience);
    Visit v(s);
    v.PushRandom({c.Draw});
    EXPECT_FALSE(v.Run(GeneralStore, "RY"));
    EXPECT_TRUE(v.Shows(c.At, c.Shown)) << v.realm.env.ScreenText();
    EXPECT_TRUE(v.Shows({35, 18}, "<Enter>"));
    EXPECT_EQ(v.Player().ForestFights(), c.ForestAfter);
    EXPECT_EQ(v.Player().Experience(), c.ExperienceAfter);
    EXPECT_EQ(v.Account().RobbedStoreDay(), kToday);
    EXPECT_EQ(v.realm.NewsLines(),
              (std::vector<std::string>{"  `0`2Bob `2has `4ROBBED `2the Store in Duskmoor!", NewsSeparator}));
  }
}

// In the first two parts the account keeps its starting stamp of -1. With no experience a failure
// has nothing to take, and the Q then leaves the store without a pause. In the third the stamp is
// today's, and the R alone leads to the refusal.
TEST(GeneralStore, RobberyThatDoesNotCount) {
  {
    SCOPED_TRACE("no experience to lose");
    Stage s;
    s.Player.SetExperience(0);
    Visit v(s);
    v.PushRandom({1});
    EXPECT_TRUE(v.Run(GeneralStore, "RYQ"));
    EXPECT_EQ(v.Account().RobbedStoreDay(), -1);
    EXPECT_TRUE(v.realm.NewsLines().empty());
  }
  {
    SCOPED_TRACE("declined at the question");
    Visit v(Stage{});
    EXPECT_TRUE(v.Run(GeneralStore, "R\rQ"));
    EXPECT_EQ(v.Account().RobbedStoreDay(), -1);
  }
  {
    SCOPED_TRACE("already tried today");
    Stage s;
    s.Account.SetRobbedStoreDay(kToday);
    Visit v(s);
    EXPECT_FALSE(v.Run(GeneralStore, "R"));
    EXPECT_TRUE(v.Shows({15, 8}, "Sorry, you have already tried to rob the store today!"));
    EXPECT_EQ(v.Player().Experience(), 100);
    EXPECT_TRUE(v.realm.NewsLines().empty());
  }
}

// The same player on another node buys, deposits or spends while this node's caller answers
// the y/N: the purchase is made on both records as they are now, so the other node's changes
// are kept, and one that no longer fits is refused with nothing taken.
TEST(GeneralStore, APurchaseWorksOnTheRecordsAsTheyAreWhenItIsMade) {
  // The Meanwhile values are written by the other node, the After values expected once this caller
  // has answered. In the first case the counter goes from 1 to 1 + 2 = 3; writing back the account
  // read earlier would leave 2 and lose the 777.
  struct Case {
    const char* Name;
    int16_t BoughtMeanwhile;
    int32_t GoldMeanwhile, BankGoldMeanwhile;
    int16_t GemsAfter, BoughtAfter;
    int32_t BankGoldAfter;
    const char* Refusal;  // at (20,14), or nullptr
  } cases[] = {
      {"the other node's purchase and deposit are kept", 1, 10000, 777, 2, 3, 777, nullptr},
      {"the other node spent the gold: refused", 0, 1, 0, 0, 0, 0, "Sorry, you don't have that much gold!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Stage s;
    s.Player.SetGold(10000);
    s.Account.SetVisitDay(kToday);
    Visit v(s);
    v.link.BeforeByteRead(4, [&] {  // the y of "B2\rY"
      DuskmoorRecord d = v.Account();
      d.SetBoughtGems(c.BoughtMeanwhile);
      d.SetMoolaGold(c.BankGoldMeanwhile);
      v.realm.WriteAccounts({d});
      PlayerRecord p = v.Player();
      p.SetGold(c.GoldMeanwhile);
      v.realm.WritePlayers({p});
    });
    const bool returned = v.Run(GeneralStore, c.Refusal ? "B2\rY" : "B2\rYQ");
    EXPECT_EQ(v.Player().Gems(), c.GemsAfter);
    EXPECT_EQ(v.Account().BoughtGems(), c.BoughtAfter);
    EXPECT_EQ(v.Account().MoolaGold(), c.BankGoldAfter);
    if (c.Refusal) {
      EXPECT_FALSE(returned);
      EXPECT_EQ(v.Player().Gold(), 1);
      EXPECT_TRUE(v.Shows({20, 14}, c.Refusal));
    } else {
      EXPECT_TRUE(returned);
      EXPECT_LT(v.Player().Gold(), 10000);
    }
  }
}

// A sale and the horse deals, made while the same player on another node sold or spent:
// each works on the record as it is now.
TEST(GeneralStore, ASaleWorksOnTheRecordAsItIsWhenItIsMade) {
  // Gold tells which record a sale used: 9000 + 5 x 500 = 11,500 comes from the one written
  // meanwhile, where the earlier one would give 3,500. The horse cases end with the other node's
  // gold and horse unchanged.
  struct Case {
    const char* Name;
    const char* Keys;
    size_t AnswerAt;  // the byte of the y
    int16_t GemsMeanwhile;
    uint8_t HorseMeanwhile;
    int32_t GoldMeanwhile;
    int16_t GemsAfter;
    uint8_t HorseAfter;
    int32_t GoldAfter;
    const char* Shown;
  } cases[] = {
      {"gems sold on the other node first", "A5\rY", 4, 0, 0, 9000, 0, 0, 9000, "Sorry, you don't have that many gems!"},
      {"gold earned on the other node is kept", "A5\rYQ", 4, 5, 0, 9000, 0, 0, 9000 + 5 * 500, nullptr},
      {"horse sold on the other node first", "HY", 2, 5, 0, 9000, 5, 0, 9000,
       "Sorry, looks like you don't have a horse to sell me!"},
      {"horse bought on the other node first", "IY", 2, 5, 1, 9000, 5, 1, 9000,
       "Sorry, looks like you already have a horse to me!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Stage s;
    s.Player.SetGems(5);
    s.Player.SetGold(1000);
    s.Player.SetHorse(c.Keys[0] == 'H' ? 1 : 0);
    Visit v(s);
    // Called during Run, just before the answer byte is read: the Y is byte 4 after A, 5 and
    // Enter, and byte 2 in HY.
    v.link.BeforeByteRead(c.AnswerAt, [&] {
      PlayerRecord p = v.Player();
      p.SetGems(c.GemsMeanwhile);
      p.SetHorse(c.HorseMeanwhile);
      p.SetGold(c.GoldMeanwhile);
      v.realm.WritePlayers({p});
    });
    v.Run(GeneralStore, c.Keys);
    EXPECT_EQ(v.Player().Gems(), c.GemsAfter);
    EXPECT_EQ(v.Player().Horse(), c.HorseAfter);
    EXPECT_EQ(v.Player().Gold(), c.GoldAfter);
    if (c.Shown) {
      EXPECT_NE(v.realm.env.ScreenText().find(c.Shown), std::string::npos) << v.realm.env.ScreenText();
    }
  }
}

}  // namespace
