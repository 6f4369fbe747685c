// dmdoor --check, the realm's part: duskmoor.1, the host game's files and the door's own,
// through the readers a run uses. Nothing is written and no lock is taken.
#include "game/setupcheck.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door/caller.h"
#include "door/setupcheck.h"
#include "door/startup.h"
#include "game/config.h"
#include "game/entry.h"
#include "game/files.h"
#include "game/realm.h"
#include "game/text.h"
#include "host/pathfacts.h"
#include "host/textfile.h"
#include "host/visible.h"

namespace {

// Reports whether the realm side of a setup would work, without starting a game. RunSetupCheck
// drops --check from the command line, lets CheckDoorSetup look at the door's part, and unless the
// folder could not be entered goes on to CheckRealm. That parses duskmoor.1 into Realm.Config,
// tests its values, then the host game folder, PLAYER.DAT with the info file, and the door's own
// files. The steps add lines to one SetupReport, printed at the end. The order counts:
// Realm.Config is filled before the steps that read it, and Realm.CallerName is settled before the
// player records are searched.
void CheckSettings(const RealmSettings& c, SetupReport* report) {
  // One row per checked line of duskmoor.1. Low and High are both allowed values, and Why is the
  // text put in brackets after a value outside them.
  struct Setting {
    int Line;
    const char* Name;
    // Held in 64 bits so that settings of different widths can share one table and one comparison.
    int64_t Value, Low, High;
    const char* Why;
  };
  // Prices and daily limits such as GemPrice are 32-bit fields, so they cannot pass this bound;
  // for them the lower bound is the one that can warn.
  const int64_t kMax = INT32_MAX;
  const char* price = "a price below 0 pays the caller";
  const char* limit = "a daily limit below 0 sells nothing";
  const Setting settings[] = {
      {.Line = 3, .Name = "GemPrice", .Value = c.GemPrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 4, .Name = "ForestFightPrice", .Value = c.ForestFightPrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 5, .Name = "HumanFightPrice", .Value = c.HumanFightPrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 6, .Name = "AliasChangePrice", .Value = c.AliasChangePrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 7, .Name = "SexChangePrice", .Value = c.SexChangePrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 8, .Name = "StrengthPrice", .Value = c.StrengthPrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 9, .Name = "DefensePrice", .Value = c.DefensePrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 10, .Name = "HitPointPrice", .Value = c.HitPointPrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 11, .Name = "CharmPrice", .Value = c.CharmPrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 12, .Name = "ExperiencePrice", .Value = c.ExperiencePrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 13, .Name = "MysticalSkillPrice", .Value = c.MysticalSkillPrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 14, .Name = "ThievingSkillPrice", .Value = c.ThievingSkillPrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 15, .Name = "DeathKnightSkillPrice", .Value = c.DeathKnightSkillPrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 16, .Name = "MaxTimesPerDay", .Value = c.MaxTimesPerDay, .Low = 1, .High = INT16_MAX, .Why = "below 1 nobody gets in"},
      {.Line = 17, .Name = "InterestRate", .Value = c.InterestRate, .Low = 0, .High = 100, .Why = "daily percent: 0 to 100"},
      {.Line = 18, .Name = "MaxBankBalance", .Value = c.MaxBankBalance, .Low = 1, .High = kMax, .Why = "below 1 no deposit is taken"},
      {.Line = 19, .Name = "StrengthDailyLimit", .Value = c.StrengthDailyLimit, .Low = 0, .High = kMax, .Why = limit},
      {.Line = 20, .Name = "DefenseDailyLimit", .Value = c.DefenseDailyLimit, .Low = 0, .High = kMax, .Why = limit},
      {.Line = 21, .Name = "HitPointDailyLimit", .Value = c.HitPointDailyLimit, .Low = 0, .High = kMax, .Why = limit},
      {.Line = 22, .Name = "CharmDailyLimit", .Value = c.CharmDailyLimit, .Low = 0, .High = kMax, .Why = limit},
      {.Line = 23, .Name = "ExperienceDailyLimit", .Value = c.ExperienceDailyLimit, .Low = 0, .High = kMax, .Why = limit},
      {.Line = 24, .Name = "MysticalSkillDailyLimit", .Value = c.MysticalSkillDailyLimit, .Low = 0, .High = kMax, .Why = limit},
      {.Line = 25, .Name = "ThievingSkillDailyLimit", .Value = c.ThievingSkillDailyLimit, .Low = 0, .High = kMax, .Why = limit},
      {.Line = 26, .Name = "DeathKnightSkillDailyLimit", .Value = c.DeathKnightSkillDailyLimit, .Low = 0, .High = kMax, .Why = limit},
      {.Line = 27, .Name = "GemDailyLimit", .Value = c.GemDailyLimit, .Low = 0, .High = kMax, .Why = limit},
      {.Line = 28, .Name = "ForestFightDailyLimit", .Value = c.ForestFightDailyLimit, .Low = 0, .High = kMax, .Why = limit},
      {.Line = 29, .Name = "HumanFightDailyLimit", .Value = c.HumanFightDailyLimit, .Low = 0, .High = kMax, .Why = limit},
      {.Line = 30, .Name = "EnemyPeekPrice", .Value = c.EnemyPeekPrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 31, .Name = "ArmourNameChangePrice", .Value = c.ArmourNameChangePrice, .Low = 0, .High = kMax, .Why = price},
      {.Line = 32, .Name = "WeaponNameChangePrice", .Value = c.WeaponNameChangePrice, .Low = 0, .High = kMax, .Why = price},
  };
  for (const Setting& s : settings)
    if (s.Value < s.Low || s.Value > s.High)
      report->Warn("duskmoor.1 line " + std::to_string(s.Line) + ": " + s.Name + " is " + std::to_string(s.Value) +
                   " (" + s.Why + ")");
}

// PLAYER.DAT as every access opens it; the caller looked for as realm entry does.
void CheckPlayers(bool haveCaller, SetupReport* report) {
  host::RecordFile f(PlayerRecord::Size);
  // The name as it is on disk (PLAYER.DAT), where there is one.
  const std::string path = host::FindCaseBlind(PlayerFilePath());
  // Each status other than Ok reports its own reason and leaves, so the code below can count on an
  // open file.
  switch (TryOpenPlayerFile(f)) {
    case host::OpenStatus::NotFound: return report->Fail("PLAYER.DAT: " + path + " is not there");
    case host::OpenStatus::Denied:
      return report->Fail("PLAYER.DAT: " + path + " cannot be read and written by this user (" + std::strerror(EACCES) +
                          ")");
    case host::OpenStatus::Failed: return report->Fail("PLAYER.DAT: " + path + " is not a plain file that can be opened");
    case host::OpenStatus::Ok: break;
  }
  // Taken from the path the file was really opened by, so the owner shown belongs to the file in
  // use. Another user's file is a warning here, not a failure, since the open has already
  // succeeded.
  const host::PathFacts facts = host::LookAt(f.Path());
  const int64_t count = f.RecordCount();
  const std::string line = "PLAYER.DAT: " + host::RealPath(f.Path()) + ", readable and writable, " +
                           std::to_string(count) + " records, owner " + host::OwnerName(facts.Owner);
  if (facts.OwnedByOther)
    report->Warn(line + " (another user)");
  else
    report->Ok(line);
  // Without a caller there is nobody to look for: the file itself has been checked, and neither
  // the info file nor the player records are read.
  if (!haveCaller) return;
  ReadInfoFile();
  const std::string info = host::FindCaseBlind(InfoFilePath());
  // The name to search for starts as the caller's user name in upper case. It stays so unless an
  // info file belonging to this caller replaces it below.
  Realm.CallerName = UpperCase(CallerInfo.UserName);
  if (Realm.InfoFilePresent && !InfoFileIsThisCallers()) {
    report->Warn("info file: " + info + " names '" + InfoFileCaller() + "', not the caller '" + CallerInfo.UserName +
                 "': left from another call, the door would neither use it nor write it back");
    // Comes after the warning, whose text still needs the name found in that file. The search then
    // goes on with the upper-cased user name.
    ForgetInfoFile();
  } else if (Realm.InfoFilePresent) {
    report->Ok("info file: " + info + " names the caller '" + Realm.InfoLines[7] + " " + Realm.InfoLines[8] +
               "'");
    // The info file's two name lines are joined with one space and take the place of the user
    // name: "RED" and "FOX" are searched for as "RED FOX".
    Realm.CallerName = Realm.InfoLines[7] + " " + Realm.InfoLines[8];
    // The door writes it back when the caller leaves.
    if (const host::PathFacts facts = host::LookAt(info); !facts.Writable)
      report->Fail("info file: " + info + " cannot be written by this user (" + std::strerror(facts.WriteError) + ")");
  } else if (host::LookAt(info).Exists) {
    // Separates a file that exists but was not read from one that is absent. Both leave
    // InfoFilePresent false, but the first is a failure and the second is normal.
    report->Fail("info file: " + info + " is there but cannot be read by this user; the door would take it "
                 "as missing");
  } else {
    report->Ok("info file: " + InfoFilePath() + " is not there; the caller is looked for as '" + Realm.CallerName + "'");
  }
  // Walks the records from 0 and stops at the first whose real name matches, so with duplicate
  // names the lowest record number is reported. An empty file falls straight through to the
  // failure below.
  PlayerRecord r;
  for (int64_t n = 0; n < count; ++n) {
    // A short read ends the search, so a damaged tail is never compared as if it were a full
    // record; the caller then counts as not found.
    if (f.ReadRecord(n, r.Bytes.data()) != PlayerRecord::Size) break;
    if (NameMatches(PlayerRecord::RealNameField.In(r.Bytes.data()), Realm.CallerName))
      return report->Ok("caller: '" + Realm.CallerName + "' is player record " + std::to_string(n));
  }
  report->Fail("caller: no player '" + Realm.CallerName +
               "' in PLAYER.DAT (the caller would be told \"You are not playing Legend Of The Red Dragon!\")");
}

// Goes from the general to the particular: the configuration, its values, the host folder it
// names, then the player file. A missing duskmoor.1 ends the check at once, as nothing after it
// could be located.
void CheckRealm(bool haveCaller, SetupReport* report) {
  auto lines = host::ReadLines("duskmoor.1");
  if (!lines) return report->Fail("duskmoor.1: not there or not readable in this folder");
  Realm.Config = ParseRealmConfig(*lines);
  report->Ok("duskmoor.1: " + host::RealPath("duskmoor.1") + ", host game folder '" + Realm.Config.HostGameDir + "'");
  CheckSettings(Realm.Config, report);
  // An empty folder setting is tested as ".", the current folder. When the test fails the player
  // file is skipped, which avoids a second message with the same cause.
  if (!host::LookAt(Realm.Config.HostGameDir.empty() ? "." : Realm.Config.HostGameDir).IsFolder)
    report->Fail("host game folder: '" + Realm.Config.HostGameDir + "' (duskmoor.1 line 2) is not a folder");
  else
    CheckPlayers(haveCaller, report);
  // These files are checked even when the host game folder was wrong, so one run shows both kinds
  // of trouble.
  for (const std::string& name : {std::string("duskmoor.dat"), std::string("duskmoor.log"), MaintenanceFilePath()})
    CheckDoorFile(name, report);
}

}  // namespace

// Returns 0 when the report says the door would run and 1 otherwise, so a script can test the
// result without reading the text.
int RunSetupCheck(int argc, char** argv) {
  std::vector<char*> args;
  // Takes --check out wherever it stands, but keeps argument 0, the program's own name. What is
  // left is the command line an ordinary run would get.
  for (int i = 0; i < argc; ++i)
    if (i == 0 || std::strcmp(argv[i], "--check") != 0) args.push_back(argv[i]);
  // An argument array ends in a null pointer that is not counted, hence the minus one below.
  // "dmdoor --check X" becomes dmdoor, X and null: three entries, passed on as a count of 2.
  args.push_back(nullptr);
  const StartupOptions options = TakeLinkOptions(static_cast<int>(args.size()) - 1, args.data());
  SetupReport report;
  // Without a caller (a stop before the drop file, or a local logon) the realm is still
  // looked at, unless the folder itself could not be entered.
  const DoorCheck door = CheckDoorSetup(options, &report);
  // The door's check has to come first, because its result tells both whether the realm can be
  // looked at and whether there is a caller to search for.
  if (door != DoorCheck::NoFolder) CheckRealm(door == DoorCheck::Caller, &report);
  report.Lines.push_back(report.Runs ? "The door would run." : "The door would not run as set up.");
  std::string out;
  // The sysop reads it at his terminal: a caller's name from the drop file, or a path, shows
  // its control bytes as text.
  for (const std::string& l : report.Lines) out += host::VisibleText(l) + "\n";
  // The text is gathered first and written in one go after the last check, so nothing appears on
  // the terminal while checks are still running.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return report.Runs ? 0 : 1;
}
