#include <gtest/gtest.h>

#include <fstream>

#include "door/caller.h"
#include "door/exit.h"
#include "game/config.h"
#include "game/entry.h"
#include "game/realm.h"
#include "tests/support/realm_fixture.h"

namespace {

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
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/lord/", "/srv/lord/"}, {"/srv/lord", "/srv/lord/"}, {"..\\lord\\", "../lord/"},
      {"..\\lord", "../lord/"},     {"", ""},                    {"/srv/lord/   ", "/srv/lord/"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(DirectoryPrefix(in), out) << in;
}

TEST(EntryConfig, InfoFileLinesAreCutAndWrittenBackAsRead) {
  RealmFixture f;
  CallerInfo.NodeNumber = 3;
  std::vector<std::string> lines;
  for (int i = 1; i <= 16; ++i) lines.push_back("line " + std::to_string(i));
  lines[3] = "FAIRY YES";
  lines[9] = std::string(60, 'x');
  f.WriteInfoFile(3, lines);
  ReadInfoFile();
  ASSERT_TRUE(Realm.InfoFilePresent);
  EXPECT_EQ(Realm.InfoLines[4], "FAIRY YES");
  EXPECT_EQ(Realm.InfoLines[10], std::string(50, 'x'));
  EXPECT_EQ(Realm.InfoLines[14], "line 14");
  WriteInfoFile();
  auto back = f.FileLines(f.HostDir() + "info.3");
  ASSERT_EQ(back.size(), 14u);
  EXPECT_EQ(back[0], "line 1");
  EXPECT_EQ(back[9], std::string(50, 'x'));
  EXPECT_EQ(back[13], "line 14");
}

// The host game's own file goes back as it came: bare LF or CR LF line ends alike, only the
// minutes line changed.
TEST(EntryConfig, InfoFileKeepsItsLineEnds) {
  for (const char* end : {"\n", "\r\n"}) {
    RealmFixture f;
    CallerInfo.NodeNumber = 4;
    std::string original, expected;
    for (int i = 1; i <= 14; ++i) {
      original += "line " + std::to_string(i) + end;
      expected += (i == 5 ? std::string("17") : "line " + std::to_string(i)) + end;
    }
    const std::string path = f.HostDir() + "info.4";
    std::ofstream(path, std::ios::binary) << original;
    ReadInfoFile();
    ASSERT_TRUE(Realm.InfoFilePresent);
    EXPECT_EQ(Realm.InfoLines[14], "line 14");
    Realm.InfoLines[5] = "17";
    WriteInfoFile();
    std::ifstream in(path, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, expected) << (end[0] == '\n' ? "LF" : "CR LF");
  }
}

TEST(EntryConfig, NoInfoFileForThisNode) {
  RealmFixture f;
  CallerInfo.NodeNumber = 2;
  f.WriteInfoFile(1, {"a"});
  ReadInfoFile();
  EXPECT_FALSE(Realm.InfoFilePresent);
}

}  // namespace
