/*
 * Exercises the text helpers that the game's screens, prompts and logs are built from. The first
 * tests call functions whose result depends on their arguments alone. The TextTest ones need
 * state: the set-up clears the global Realm and points the host game directory at a temporary one,
 * while DoorTestEnv supplies the scripted link, the clock and the screen. A helper is then judged
 * by the bytes sent, the screen cells or the lines left in a file.
 */
#include <gtest/gtest.h>

#include "door/caller.h"
#include "game/realm.h"
#include "game/text.h"
#include "host/textfile.h"
#include "tests/support/door_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(AmountFromText, ConvertsAsTheAmountPromptsDo) {
  // Each text goes through both parsers, since they differ in range. "$ffffffff" fills all 32 bits
  // and reads as -1, which fits 16 bits too; "$FFFF" is 65535, so it is good as gold but 0 as an
  // amount.
  struct Case {
    const char* text;
    int16_t amount;
    int32_t gold;
  } cases[] = {
      {"5", 5, 5},
      {"   42", 42, 42},
      {"-7", -7, -7},
      {"+9", 9, 9},
      {"$1F", 31, 31},
      {"$ffffffff", -1, -1},
      // Outside the signed 16-bit range: 0, never the low bits (65537 would be 1, "All").
      {"65537", 0, 65537},
      {"65541", 0, 65541},
      {"40000", 0, 40000},
      {"32767", 32767, 32767},
      {"32768", 0, 32768},
      {"-32768", -32768, -32768},
      {"-32769", 0, -32769},
      {"$7FFF", 32767, 32767},
      {"$FFFF", 0, 65535},
      {"12 ", 0, 0},       // a trailing blank spoils the number
      {"12a", 0, 0},
      {"", 0, 0},
      {"-", 0, 0},
      {"$", 0, 0},
      {"2147483647", 0, 2147483647},
      {"2147483648", 0, 0},  // outside the signed 32-bit range
      {"-2147483648", 0, INT32_MIN},
      {"-2147483649", 0, 0},
      {"99999999999999999999", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AmountFromText(c.text), c.amount) << '"' << c.text << '"';
    EXPECT_EQ(GoldAmountFromText(c.text), c.gold) << '"' << c.text << '"';
  }
}

TEST(ParseFirstWord, IgnoresTheRestOfTheLine) {
  EXPECT_EQ(ParseFirstWord("  150   gold per gem"), 150);
  // The word runs to the first blank, so it is the whole of "$10;hex", which is no number. An
  // empty optional keeps that apart from a real 0.
  EXPECT_EQ(ParseFirstWord("$10;hex"), std::nullopt);
  EXPECT_EQ(ParseFirstWord("abc 5"), std::nullopt);
  EXPECT_EQ(ParseFirstWord(""), std::nullopt);
}

TEST(StripColorCodes, RemovesEachBackquoteAndItsCode) {
  EXPECT_EQ(StripColorCodes("`2Bob`0"), "Bob");
  EXPECT_EQ(StripColorCodes("Bob`"), "Bob");
  // The second backquote is taken as the code of the first, so the pair goes and the x stays.
  EXPECT_EQ(StripColorCodes("``x"), "x");
  EXPECT_EQ(StripColorCodes("plain"), "plain");
}

// The hour is the remainder after 12: noon and midnight both give 0, and 13 gives 1.
TEST(LogTime, TwelveHourClockCountedFromZero) {
  struct Case {
    int hour;
    int want;
  } cases[] = {{11, 11}, {12, 0}, {13, 1}, {0, 0}, {23, 11}};
  for (const auto& c : cases) EXPECT_EQ(TwelveHour(c.hour), c.want) << c.hour;
  EXPECT_EQ(TwoDigits(5), "05");
  EXPECT_EQ(TwoDigits(30), "30");
}

TEST(SpaceOut, LettersGetOneBlankAndWordsTwo) {
  EXPECT_EQ(SpaceOut("Main Menu"), "-  M a i n  M e n u  -");
  EXPECT_EQ(SpaceOut("The UnderGround"), "-  T h e  U n d e r G r o u n d  -");
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Realm = RealmState{};
    Realm.Config.HostGameDir = dir_ + "/";
  }
  DoorTestEnv env;
  TempDir tmp_;
  // Initialised from tmp_, so it has to stay declared after it.
  const std::string dir_ = tmp_.Path();
};

TEST_F(TextTest, ColourRolesWithColoursOff) {
  Realm.ColorOn = false;
  ColorGreen();
  ColorLightRedGrey();
  EXPECT_EQ(env.link.Sent(), "");
  ColorTitle();
  // The title still sends its light grey with colours off, which also undoes whatever attribute
  // was set before.
  EXPECT_EQ(env.link.Sent(), "\x1b[0;37;40m");
  Realm.ColorOn = true;
  env.link.ClearSent();
  ColorLightRedGrey();
  EXPECT_EQ(env.link.Sent(), "\x1b[0;5;1;31;40m");
}

TEST_F(TextTest, RobberyNewsKeepsTheColourCodesOfTheName) {
  ASSERT_TRUE(host::TruncateFile(dir_ + "/lognow.txt"));  // found without regard to case
  Realm.Player.SetName("`4Grim");
  NewsRobbed("Bank");
  auto lines = host::ReadLines(dir_ + "/lognow.txt");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0], "  `0`4Grim `2has `4ROBBED `2the Bank in Duskmoor!");
  EXPECT_EQ((*lines)[1], "`.                                `2-`0=`2-`0=`2-`0=`2-");
}

TEST_F(TextTest, NewsIsDroppedSilentlyWhenTheFileCannotBeOpened) {
  NewsRobbed("Gym");  // the host game has made no news file today: none is made for it
  EXPECT_FALSE(host::FileExists(dir_ + "/LOGNOW.TXT"));
  Realm.Config.HostGameDir = dir_ + "/missing/";
  NewsRobbed("Gym");
  EXPECT_FALSE(host::FileExists(dir_ + "/missing/LOGNOW.TXT"));
}

TEST_F(TextTest, EnteredLineUsesTheCallerNameAsGivenAndTheTwelveHourClock) {
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  // The log is written to the current directory, so the test moves into the temporary one.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  env.clock.Set(host::DateTime{2026, 12, 22, 2, 13, 7, 0, 0});
  CallerInfo.UserName = "Joe Caller";
  CallerInfo.NodeNumber = 3;
  LogEntered();
  LogExited();
  auto lines = host::ReadLines("duskmoor.log");
  // Goes back before the lines are checked: a failed ASSERT leaves the test at once and would
  // strand later tests in a directory about to be removed.
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0], "  Joe Caller entered Duskmoor on Node 3 on Tuesday Dec. 22, 2026 at 01:07");
  EXPECT_EQ((*lines)[1], "  Joe Caller exited Duskmoor on Node 3 on Tuesday Dec. 22, 2026 at 01:07");
}

TEST_F(TextTest, AskYesNoTreatsEnterAndNAsNo) {
  struct Case {
    char key;
    bool yes;
  } cases[] = {{'y', true}, {'Y', true}, {'n', false}, {'N', false}, {'\r', false}, {'q', true}};
  // Any key but N and Enter tried here counts as consent, even q.
  for (const auto& c : cases) {
    env.link.Type(std::string(1, c.key));
    EXPECT_EQ(AskYesNo("Sure y/N? "), c.yes) << c.key;
  }
}

TEST_F(TextTest, MenuItemAndRulesDrawAtTheirPositions) {
  MenuItem({30, 7}, 'B', "ank Of Moola");
  AlternatingStars({27, 2}, 24);
  DashRule({1, 10}, 3);
  EXPECT_EQ(env.Row(7).substr(29), "<B>ank Of Moola");
  EXPECT_EQ(env.Row(2).substr(26), std::string(24, '*'));
  EXPECT_EQ(Door.Screen.At(27, 2).Attr, 2);
  EXPECT_EQ(Door.Screen.At(28, 2).Attr, 10);
  // Column 27 is dark and the shades alternate, so the 24th star, at column 50, is bright.
  EXPECT_EQ(Door.Screen.At(50, 2).Attr, 10);
  // The length counts "-=" pairs: 3 gives six characters.
  EXPECT_EQ(env.Row(10), "-=-=-=");
  EXPECT_EQ(Door.Screen.At(31, 7).Attr, 10);
  EXPECT_EQ(Door.Screen.At(30, 7).Attr, 2);
}

}  // namespace
