// Makes a small realm to play and try the door on: the host game's PLAYER.DAT with a handful
// of players (and, for the demo, its info file for node 1), duskmoor.1 with sensible prices and limits, door
// configuration files and drop files for a local caller on node 1.
//
//   mkrealm DIR            create what is missing under DIR, keep what is there
//   mkrealm --fresh DIR    start over: rewrite everything and forget what the door wrote
//   mkrealm --info DIR     the host game's info file for node 1 too (with or without --fresh)
//   mkrealm --samples DIR  only the text files, with paths a sysop would have, all in DIR
//
// The door is run from DIR (duskmoor.1, duskmoor.dat and duskmoor.log live in the current
// directory), the host game's files are in DIR/lord/ and the drop files in DIR/node1/.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/records.h"

namespace fs = std::filesystem;

namespace {

struct DemoPlayer {
  const char* alias;  // may hold the host game's backquote colour codes
  const char* realName;
  int16_t level;
  int32_t experience;
  int16_t hitPoints, maxHitPoints;
  int16_t strength, defense, charm;
  int32_t gold, bankGold;
  int16_t gems;
  int16_t forestFights, humanFights;
  const char* weapon;
  int16_t weaponNumber;
  const char* armour;
  int16_t armourNumber;
  uint8_t sex;    // 5 = female
  uint8_t klass;  // 1 Death Knight, 2 Mystical, 3 Thieving
  uint8_t deathKnight, mystical, thieving;
  int16_t horse, kids, timesWon;
  uint8_t lifeState;  // 5 = dead
};

// The first is the local caller of the drop files. One name is stored with a trailing blank,
// as some versions of the host game leave it; one player is dead (the town's priests can
// help him), one is too green to be raised. The demo sysop's gold with what his fairy fetches
// buys it back (at his level 6 it sells for 45,000 and costs 90,000).
const DemoPlayer kPlayers[] = {
    {"`2Grimwald", "DEMO SYSOP", 6, 9500, 95, 110, 48, 40, 12, 48500, 42000, 14, 12, 3,
     "Long Blade", 4, "Chain Shirt", 4, 0, 1, 6, 0, 0, 0, 1, 0, 0},
    {"Lady Mirela", "MIRELA STONE ", 9, 61000, 180, 180, 90, 77, 31, 240000, 1200000, 40, 15, 3,
     "Moon Sabre", 7, "Silver Mail", 7, 5, 2, 0, 14, 0, 1, 2, 1, 0},
    {"Bartholomew", "BART KELLER", 4, 2600, 0, 62, 30, 22, 5, 800, 3100, 3, 0, 0,
     "Hand Axe", 3, "Leather Vest", 3, 0, 3, 0, 0, 5, 0, 0, 0, 5},
    {"`%Sir Toby", "TOBY WREN", 12, 1450000, 560, 560, 310, 260, 64, 2750000, 9000000, 120, 20, 5,
     "Rune Hammer", 11, "Dragon Scale", 11, 0, 1, 23, 3, 2, 1, 3, 2, 0},
    {"Nyx", "ANNA NYX", 7, 21000, 120, 130, 61, 50, 22, 36000, 8000, 9, 8, 2,
     "Twin Knives", 5, "Shadow Cloak", 5, 5, 3, 0, 0, 12, 0, 0, 0, 0},
    {"Pip", "PIP MILLER", 1, 2, 20, 20, 10, 1, 1, 450, 0, 0, 18, 3,
     "Stick", 1, "Coat", 1, 0, 2, 0, 1, 0, 0, 0, 0, 0},
};

PlayerRecord MakePlayer(const DemoPlayer& p) {
  PlayerRecord r;
  r.SetName(p.alias);
  r.SetRealName(p.realName);
  r.SetLevel(p.level);
  r.SetExperience(p.experience);
  r.SetHitPoints(p.hitPoints);
  r.SetMaxHitPoints(p.maxHitPoints);
  r.SetStrength(p.strength);
  r.SetDefense(p.defense);
  r.SetCharm(p.charm);
  r.SetGold(p.gold);
  r.SetBankGold(p.bankGold);
  r.SetGems(p.gems);
  r.SetForestFights(p.forestFights);
  r.SetHumanFights(p.humanFights);
  r.SetWeaponName(p.weapon);
  r.SetWeaponNumber(p.weaponNumber);
  r.SetArmourName(p.armour);
  r.SetArmourNumber(p.armourNumber);
  r.SetSex(p.sex);
  r.SetCharacterClass(p.klass);
  r.SetDeathKnightSkillMax(p.deathKnight);
  r.SetMysticalSkillMax(p.mystical);
  r.SetThievingSkillMax(p.thieving);
  r.SetHorse(p.horse);
  r.SetKids(p.kids);
  r.SetTimesWon(p.timesWon);
  r.SetLifeState(p.lifeState);
  return r;
}

struct Setting {
  long value;
  const char* comment;
};

// Lines 3 to 32 of duskmoor.1. Prices are gold per level unless the comment says otherwise.
const Setting kSettings[] = {
    {250, "GemPrice: gold per gem per level"},
    {60, "ForestFightPrice: gold per forest fight per level"},
    {150, "HumanFightPrice: gold per human fight per level"},
    {2500, "AliasChangePrice: flat price of a new alias"},
    {3000, "SexChangePrice: gold per level for a change of sex"},
    {400, "StrengthPrice: per level, one strength point"},
    {400, "DefensePrice: per level, one defense point"},
    {120, "HitPointPrice: per level, one maximum hit point"},
    {600, "CharmPrice: per level, one charm point"},
    {15, "ExperiencePrice: per level, one experience point"},
    {2000, "MysticalSkillPrice: per level, one Mystical skill point"},
    {2000, "ThievingSkillPrice: per level, one Thieving skill point"},
    {2000, "DeathKnightSkillPrice: per level, one Death Knight skill point"},
    {3, "MaxTimesPerDay: entries into the town per day"},
    {5, "InterestRate: daily bank interest in percent"},
    {5000000, "MaxBankBalance: most gold one bank account holds"},
    {10, "StrengthDailyLimit"},
    {10, "DefenseDailyLimit"},
    {25, "HitPointDailyLimit"},
    {5, "CharmDailyLimit"},
    {1000, "ExperienceDailyLimit"},
    {2, "MysticalSkillDailyLimit"},
    {2, "ThievingSkillDailyLimit"},
    {2, "DeathKnightSkillDailyLimit"},
    {10, "GemDailyLimit"},
    {10, "ForestFightDailyLimit"},
    {3, "HumanFightDailyLimit"},
    {100, "EnemyPeekPrice: per level, one look at another player"},
    {200, "ArmourNameChangePrice: per level, a new armour name"},
    {200, "WeaponNameChangePrice: per level, a new weapon name"},
};
static_assert(sizeof(kSettings) / sizeof(kSettings[0]) == 30, "duskmoor.1 has lines 3 to 32");

std::vector<std::string> DuskmoorConfig(const std::string& hostGameDir) {
  std::vector<std::string> lines{"Duskmoor - the town beside the Red Dragon's forest", hostGameDir};
  for (const Setting& s : kSettings) {
    std::string line = std::to_string(s.value);
    line.resize(10, ' ');
    lines.push_back(line + "; " + s.comment);
  }
  return lines;
}

// Line 1 the BBS type, line 2 where its drop file is, lines 3 and 4 not used, line 5 the
// locked port speed (0: the caller's own speed).
std::vector<std::string> DoorConfig(const std::string& bbsType, const std::string& dropDir) {
  return {bbsType, dropDir, "not used", "not used", "0"};
}

const char* const kCallerName = "Demo Sysop";

// A local call (COM0:) in the 52-line form.
std::vector<std::string> DoorSys() {
  return {"COM0:",        "0",           "8",          "1",           "0",
          "Y",            "N",           "Y",          "Y",           kCallerName,
          "Duskmoor",     "555-0100",    "555-0100",   "SECRET",      "100",
          "42",           "01/01/26",    "3600",       "60",          "GR",
          "23",           "Y",           "1",          "1",           "12/31/99",
          "1",            "Z",           "0",          "0",           "0",
          "9999",         "01/01/80",    "C:\\BBS\\",  "C:\\BBS\\",   "Sysop",
          "Demo Sysop",   "00:00",       "N",          "Y",           "Y",
          "7",            "0",           "01/01/26",   "12:00",       "12:00",
          "9999",         "0",           "0",          "0",           "Demo caller",
          "0",            "0"};
}

// ANSI, node 1, 60 minutes: a local call, or a telnet call on the socket the BBS holds as
// descriptor 5.
std::vector<std::string> Door32Sys(bool telnet) {
  return {telnet ? "2" : "0", telnet ? "5" : "0", telnet ? "115200" : "0", "Duskmoor Demo BBS",
          "1", kCallerName, "Sysop", "100", "60", "1", "1"};
}

// The host game's info file for node 1, as it leaves one for the caller it hands over: the
// door reads line 4 (the fairy), line 5 (minutes left) and lines 7 and 8 (the caller's first
// and last name, as in PLAYER.DAT). The other lines are the host game's own; the door only
// carries them back, so they are left 0 here. Without this file the fairy is not traded and
// the status mirror shows "Have A Fairy: ?".
std::vector<std::string> InfoFile() {
  return {"0", "0", "0", "FAIRY YES", "60", "0", "DEMO", "SYSOP", "0", "0", "0", "0", "0", "0"};
}

bool WriteText(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& l : lines) out << l << '\n';
  out.flush();
  if (!out) {
    std::fprintf(stderr, "mkrealm: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool WritePlayers(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const DemoPlayer& p : kPlayers) {
    PlayerRecord r = MakePlayer(p);
    out.write(reinterpret_cast<const char*>(r.Bytes.data()), PlayerRecord::Size);
  }
  out.flush();
  if (!out) {
    std::fprintf(stderr, "mkrealm: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

struct Output {
  fs::path path;
  bool binary;
  std::vector<std::string> lines;
};

int Usage() {
  std::fprintf(stderr, "usage: mkrealm [--fresh] [--info] DIR | mkrealm --samples DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool fresh = false, samples = false, info = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fresh") == 0) {
      fresh = true;
    } else if (std::strcmp(argv[i], "--info") == 0) {
      info = true;
    } else if (std::strcmp(argv[i], "--samples") == 0) {
      samples = true;
    } else if (argv[i][0] == '-' || !dir.empty()) {
      return Usage();
    } else {
      dir = argv[i];
    }
  }
  if (dir.empty() || (samples && (fresh || info))) return Usage();

  const fs::path root(dir);
  std::error_code ec;
  std::vector<Output> outputs;
  if (samples) {
    fs::create_directories(root, ec);
    outputs = {
        {root / "duskmoor.1", false, DuskmoorConfig("/home/bbs/doors/lord/")},
        {root / "door.cfg", false, DoorConfig("GAP", "/home/bbs/node1/")},
        {root / "door32.cfg", false, DoorConfig("DOOR32", "/home/bbs/node1/")},
        {root / "DOOR.SYS", false, DoorSys()},
        {root / "DOOR32.SYS", false, Door32Sys(true)},
    };
  } else {
    fs::create_directories(root / "lord", ec);
    fs::create_directories(root / "node1", ec);
    if (ec) {
      std::fprintf(stderr, "mkrealm: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
      return 1;
    }
    if (fresh) {
      // What the door itself wrote on earlier runs.
      for (const char* name : {"duskmoor.dat", "duskmoor.mnt", "duskmoor.log", "duskmoor.tmp"})
        fs::remove(root / name, ec);
      fs::remove(root / "lord" / "info.1", ec);
    }
    outputs = {
        {root / "duskmoor.1", false, DuskmoorConfig("lord/")},
        {root / "door.cfg", false, DoorConfig("GAP", "node1/")},
        {root / "door32.cfg", false, DoorConfig("DOOR32", "node1/")},
        {root / "node1" / "DOOR.SYS", false, DoorSys()},
        {root / "node1" / "DOOR32.SYS", false, Door32Sys(false)},
        {root / "lord" / "PLAYER.DAT", true, {}},
        {root / "lord" / "LOGNOW.TXT", false, {}},
    };
    // The demo's: the tests lay out a node's info file themselves, or have none.
    if (info) outputs.push_back({root / "lord" / "info.1", false, InfoFile()});
  }

  int made = 0;
  for (const Output& o : outputs) {
    if (!fresh && !samples && fs::exists(o.path)) continue;
    if (!(o.binary ? WritePlayers(o.path) : WriteText(o.path, o.lines))) return 1;
    ++made;
  }
  std::printf("mkrealm: %s ready (%d file%s written)\n", dir.c_str(), made, made == 1 ? "" : "s");
  return 0;
}
