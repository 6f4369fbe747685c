/*
 * Checks how the realm's numbered configuration lines become settings, and how a caller's info
 * file is read and written back. The configuration tests hand ParseRealmConfig lines built in
 * memory and compare single settings, with one round trip through the fixture's writer. The info
 * file tests put real bytes in the fixture's host directory and set the caller's node number
 * before ReadInfoFile, since that number picks the file. They then edit the lines held in the
 * shared Realm and compare what WriteInfoFile leaves on disk byte for byte.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "door/caller.h"
#include "door/exit.h"
#include "game/config.h"
#include "game/entry.h"
#include "game/realm.h"
#include "tests/support/realm_fixture.h"

namespace {

// Puts two fixed lines in front, so numbers[k] becomes line k + 3. A list shorter than 30 leaves
// the later lines missing, not empty.
std::vector<std::string> NumberLines(std::vector<std::string> numbers) {
  std::vector<std::string> lines = {"Duskmoor", "C:\\LORD\\"};
  lines.insert(lines.end(), numbers.begin(), numbers.end());
  return lines;
}

TEST(EntryConfig, EveryLineLandsInItsSetting) {
  std::vector<std::string> numbers;
  for (int i = 3; i <= 32; ++i) numbers.push_back(std::to_string(i * 10));
  RealmSettings s = ParseRealmConfig(NumberLines(numbers));
  EXPECT_EQ(s.HostGameDir, "C:/LORD/");
  EXPECT_EQ(s.GemPrice, 30);
  EXPECT_EQ(s.DeathKnightSkillPrice, 150);
  EXPECT_EQ(s.MaxTimesPerDay, 160);
  EXPECT_EQ(s.InterestRate, 170);
  EXPECT_EQ(s.MaxBankBalance, 180);
  EXPECT_EQ(s.HumanFightDailyLimit, 290);
  EXPECT_EQ(s.EnemyPeekPrice, 300);
  EXPECT_EQ(s.WeaponNameChangePrice, 320);
  // The fixture's writer and this reader agree on all 32 lines.
  RealmSettings d = RealmLayout::DefaultRealmSettings();
  // Already in the form the reader produces, with forward slashes and one at the end, so it can be
  // compared unchanged after the round trip.
  d.HostGameDir = "/x/";
  RealmSettings back = ParseRealmConfig(ConfigLines(d));
  EXPECT_EQ(back.ArmourNameChangePrice, d.ArmourNameChangePrice);
  EXPECT_EQ(back.StrengthDailyLimit, d.StrengthDailyLimit);
  EXPECT_EQ(back.HostGameDir, "/x/");
}

struct WordCase {
  const char* line;
  int32_t gem;  // read as line 3, an int32 setting
};

TEST(EntryConfig, FirstWordIsTheNumber) {
  // Blanks and tabs before the word are skipped and text after it is ignored, but the word must be
  // a number as a whole: "12abc" gives 0, not 12. A value too large for 32 bits also gives 0 and
  // is not clamped.
  const WordCase cases[] = {
      {"1500", 1500},          {"  42   gold per gem", 42}, {"-7", -7},    {"+9", 9},
      {"$1F", 31},             {"$ff ; hex", 255},         {"abc", 0},    {"12abc", 0},
      {"", 0},                 {"99999999999", 0},         {"\t8", 8},    {"2147483647", 2147483647},
  };
  for (const WordCase& c : cases) {
    RealmSettings s = ParseRealmConfig(NumberLines({c.line}));
    EXPECT_EQ(s.GemPrice, c.gem) << '"' << c.line << '"';
  }
}

TEST(EntryConfig, SixteenBitSettingsKeepTheLowBits) {
  std::vector<std::string> numbers(30, "0");
  numbers[16 - 3] = "70000";  // MaxTimesPerDay: 70000 & 0xFFFF = 4464
  // Hex 1FFFF is 131071; its low 16 bits are FFFF, which a signed 16-bit setting holds as -1.
  numbers[17 - 3] = "$1FFFF";  // InterestRate: low 16 bits are -1
  numbers[18 - 3] = "70000";  // MaxBankBalance is 32-bit
  RealmSettings s = ParseRealmConfig(NumberLines(numbers));
  EXPECT_EQ(s.MaxTimesPerDay, 4464);
  EXPECT_EQ(s.InterestRate, -1);
  EXPECT_EQ(s.MaxBankBalance, 70000);
}

TEST(EntryConfig, EmptyLineReadsZeroForItsOwnSettingOnly) {
  std::vector<std::string> numbers;
  for (int i = 3; i <= 32; ++i) numbers.push_back(std::to_string(i));
  numbers[4 - 3] = "";
  RealmSettings s = ParseRealmConfig(NumberLines(numbers));
  EXPECT_EQ(s.GemPrice, 3);
  EXPECT_EQ(s.ForestFightPrice, 0);
  EXPECT_EQ(s.HumanFightPrice, 5);
  EXPECT_EQ(s.WeaponNameChangePrice, 32);
}

TEST(EntryConfig, MissingLinesReadZero) {
  RealmSettings s = ParseRealmConfig({"only", "/lord"});
  EXPECT_EQ(s.HostGameDir, "/lord/");
  EXPECT_EQ(s.GemPrice, 0);
  EXPECT_EQ(s.WeaponNameChangePrice, 0);
  EXPECT_EQ(ParseRealmConfig({}).HostGameDir, "");
}

TEST(EntryConfig, HostDirectoryBecomesAPlainPrefix) {
  // An empty directory must stay empty, because adding the slash would turn it into the root
  // directory.
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/lord/", "/srv/lord/"}, {"/srv/lord", "/srv/lord/"}, {"..\\lord\\", "../lord/"},
      {"..\\lord", "../lord/"},     {"", ""},                    {"/srv/lord/   ", "/srv/lord/"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(DirectoryPrefix(in), out) << in;
}

// Opened in binary so that CR LF and LF reach the comparison untranslated.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The values the door uses are cut to 50 characters; the file itself belongs to the host
// game and goes back as it came: long lines whole, the lines past 14, every line's own end.
TEST(EntryConfig, InfoFileGoesBackAsReadWithOnlyTheChangedLines) {
  const std::string longLine(70, 'x');
  struct Case {
    const char* what;
    // Gets the line number, counted from 1, so that one file can mix its line ends.
    std::string (*end)(int line);
  };
  const Case cases[] = {
      {"CR LF", [](int) { return std::string("\r\n"); }},
      {"LF", [](int) { return std::string("\n"); }},
      {"mixed, the last line without an end",
       [](int i) { return std::string(i == 16 ? "" : i % 3 == 0 ? "\n" : "\r\n"); }},
  };
  for (const Case& c : cases) {
    RealmFixture f;
    CallerInfo.NodeNumber = 3;
    std::string original, expected;
    for (int i = 1; i <= 16; ++i) {
      std::string line = i == 2 ? longLine : i == 4 ? "FAIRY YES" : "line " + std::to_string(i);
      original += line + c.end(i);
      expected += (i == 4 ? std::string("FAIRY NO") : i == 5 ? std::string("17") : line) + c.end(i);
    }
    const std::string path = f.HostDir() + "info.3";
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // ReadInfoFile opens the file.
    std::ofstream(path, std::ios::binary) << original;
    ReadInfoFile();
    ASSERT_TRUE(Realm.InfoFilePresent) << c.what;
    EXPECT_EQ(Realm.InfoLines[2], std::string(50, 'x')) << c.what;
    EXPECT_EQ(Realm.InfoLines[4], "FAIRY YES") << c.what;
    EXPECT_EQ(Realm.InfoLines[14], "line 14") << c.what;
    // Unchanged, it comes back byte for byte.
    ASSERT_TRUE(WriteInfoFile()) << c.what;
    EXPECT_EQ(FileBytes(path), original) << c.what;
    Realm.InfoLines[4] = "FAIRY NO";
    Realm.InfoLines[5] = "17";
    ASSERT_TRUE(WriteInfoFile()) << c.what;
    EXPECT_EQ(FileBytes(path), expected) << c.what;
  }
}

// A file shorter than the line the door sets is filled up to it, in the file's own line end.
TEST(EntryConfig, ShortInfoFileGetsTheLinesTheDoorSets) {
  RealmFixture f;
  CallerInfo.NodeNumber = 3;
  const std::string path = f.HostDir() + "info.3";
  std::ofstream(path, std::ios::binary) << "one\ntwo";
  ReadInfoFile();
  ASSERT_TRUE(Realm.InfoFilePresent);
  Realm.InfoLines[5] = "17";
  ASSERT_TRUE(WriteInfoFile());
  EXPECT_EQ(FileBytes(path), "one\ntwo\n\n\n17\n");
}

TEST(EntryConfig, NoInfoFileForThisNode) {
  RealmFixture f;
  CallerInfo.NodeNumber = 2;
  // Only node 1 has a file, so node 2 must not fall back on another node's.
  f.WriteInfoFile(1, {"a"});
  ReadInfoFile();
  EXPECT_FALSE(Realm.InfoFilePresent);
}

}  // namespace
