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

void CheckSettings(const RealmSettings& c, SetupReport* report) {
  struct Setting {
    int Line;
    const char* Name;
    int64_t Value, Low, High;
    const char* Why;
  };
  const int64_t kMax = INT32_MAX;
  const char* price = "a price below 0 pays the caller";
  const char* limit = "a daily limit below 0 sells nothing";
  const Setting settings[] = {
      {3, "GemPrice", c.GemPrice, 0, kMax, price},
      {4, "ForestFightPrice", c.ForestFightPrice, 0, kMax, price},
      {5, "HumanFightPrice", c.HumanFightPrice, 0, kMax, price},
      {6, "AliasChangePrice", c.AliasChangePrice, 0, kMax, price},
      {7, "SexChangePrice", c.SexChangePrice, 0, kMax, price},
      {8, "StrengthPrice", c.StrengthPrice, 0, kMax, price},
      {9, "DefensePrice", c.DefensePrice, 0, kMax, price},
      {10, "HitPointPrice", c.HitPointPrice, 0, kMax, price},
      {11, "CharmPrice", c.CharmPrice, 0, kMax, price},
      {12, "ExperiencePrice", c.ExperiencePrice, 0, kMax, price},
      {13, "MysticalSkillPrice", c.MysticalSkillPrice, 0, kMax, price},
      {14, "ThievingSkillPrice", c.ThievingSkillPrice, 0, kMax, price},
      {15, "DeathKnightSkillPrice", c.DeathKnightSkillPrice, 0, kMax, price},
      {16, "MaxTimesPerDay", c.MaxTimesPerDay, 1, INT16_MAX, "below 1 nobody gets in"},
      {17, "InterestRate", c.InterestRate, 0, 100, "daily percent: 0 to 100"},
      {18, "MaxBankBalance", c.MaxBankBalance, 1, kMax, "below 1 no deposit is taken"},
      {19, "StrengthDailyLimit", c.StrengthDailyLimit, 0, kMax, limit},
      {20, "DefenseDailyLimit", c.DefenseDailyLimit, 0, kMax, limit},
      {21, "HitPointDailyLimit", c.HitPointDailyLimit, 0, kMax, limit},
      {22, "CharmDailyLimit", c.CharmDailyLimit, 0, kMax, limit},
      {23, "ExperienceDailyLimit", c.ExperienceDailyLimit, 0, kMax, limit},
      {24, "MysticalSkillDailyLimit", c.MysticalSkillDailyLimit, 0, kMax, limit},
      {25, "ThievingSkillDailyLimit", c.ThievingSkillDailyLimit, 0, kMax, limit},
      {26, "DeathKnightSkillDailyLimit", c.DeathKnightSkillDailyLimit, 0, kMax, limit},
      {27, "GemDailyLimit", c.GemDailyLimit, 0, kMax, limit},
      {28, "ForestFightDailyLimit", c.ForestFightDailyLimit, 0, kMax, limit},
      {29, "HumanFightDailyLimit", c.HumanFightDailyLimit, 0, kMax, limit},
      {30, "EnemyPeekPrice", c.EnemyPeekPrice, 0, kMax, price},
      {31, "ArmourNameChangePrice", c.ArmourNameChangePrice, 0, kMax, price},
      {32, "WeaponNameChangePrice", c.WeaponNameChangePrice, 0, kMax, price},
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
  switch (TryOpenPlayerFile(f)) {
    case host::OpenStatus::NotFound: return report->Fail("PLAYER.DAT: " + path + " is not there");
    case host::OpenStatus::Denied:
      return report->Fail("PLAYER.DAT: " + path + " cannot be read and written by this user (" + std::strerror(EACCES) +
                          ")");
    case host::OpenStatus::Failed: return report->Fail("PLAYER.DAT: " + path + " is not a plain file that can be opened");
    case host::OpenStatus::Ok: break;
  }
  const host::PathFacts facts = host::LookAt(f.Path());
  const int64_t count = f.RecordCount();
  const std::string line = "PLAYER.DAT: " + host::RealPath(f.Path()) + ", readable and writable, " +
                           std::to_string(count) + " records, owner " + host::OwnerName(facts.Owner);
  if (facts.OwnedByOther)
    report->Warn(line + " (another user)");
  else
    report->Ok(line);
  if (!haveCaller) return;
  ReadInfoFile();
  const std::string info = host::FindCaseBlind(InfoFilePath());
  Realm.CallerName = UpperCase(CallerInfo.UserName);
  if (Realm.InfoFilePresent && !InfoFileIsThisCallers()) {
    report->Warn("info file: " + info + " names '" + InfoFileCaller() + "', not the caller '" + CallerInfo.UserName +
                 "': left from another call, the door would neither use it nor write it back");
    ForgetInfoFile();
  } else if (Realm.InfoFilePresent) {
    report->Ok("info file: " + info + " names the caller '" + Realm.InfoLines[7] + " " + Realm.InfoLines[8] +
               "'");
    Realm.CallerName = Realm.InfoLines[7] + " " + Realm.InfoLines[8];
    // The door writes it back when the caller leaves.
    if (const host::PathFacts facts = host::LookAt(info); !facts.Writable)
      report->Fail("info file: " + info + " cannot be written by this user (" + std::strerror(facts.WriteError) + ")");
  } else if (host::LookAt(info).Exists) {
    report->Fail("info file: " + info + " is there but cannot be read by this user; the door would take it "
                 "as missing");
  } else {
    report->Ok("info file: " + InfoFilePath() + " is not there; the caller is looked for as '" + Realm.CallerName + "'");
  }
  PlayerRecord r;
  for (int64_t n = 0; n < count; ++n) {
    if (f.ReadRecord(n, r.Bytes.data()) != PlayerRecord::Size) break;
    if (NameMatches(PlayerRecord::RealNameField.In(r.Bytes.data()), Realm.CallerName))
      return report->Ok("caller: '" + Realm.CallerName + "' is player record " + std::to_string(n));
  }
  report->Fail("caller: no player '" + Realm.CallerName +
               "' in PLAYER.DAT (the caller would be told \"You are not playing Legend Of The Red Dragon!\")");
}

void CheckRealm(bool haveCaller, SetupReport* report) {
  auto lines = host::ReadLines("duskmoor.1");
  if (!lines) return report->Fail("duskmoor.1: not there or not readable in this folder");
  Realm.Config = ParseRealmConfig(*lines);
  report->Ok("duskmoor.1: " + host::RealPath("duskmoor.1") + ", host game folder '" + Realm.Config.HostGameDir + "'");
  CheckSettings(Realm.Config, report);
  if (!host::LookAt(Realm.Config.HostGameDir.empty() ? "." : Realm.Config.HostGameDir).IsFolder)
    report->Fail("host game folder: '" + Realm.Config.HostGameDir + "' (duskmoor.1 line 2) is not a folder");
  else
    CheckPlayers(haveCaller, report);
  for (const std::string& name : {std::string("duskmoor.dat"), std::string("duskmoor.log"), MaintenanceFilePath()})
    CheckDoorFile(name, report);
}

}  // namespace

int RunSetupCheck(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (i == 0 || std::strcmp(argv[i], "--check") != 0) args.push_back(argv[i]);
  args.push_back(nullptr);
  const StartupOptions options = TakeLinkOptions(static_cast<int>(args.size()) - 1, args.data());
  SetupReport report;
  // Without a caller (a stop before the drop file, or a local logon) the realm is still
  // looked at, unless the folder itself could not be entered.
  const DoorCheck door = CheckDoorSetup(options, &report);
  if (door != DoorCheck::NoFolder) CheckRealm(door == DoorCheck::Caller, &report);
  report.Lines.push_back(report.Runs ? "The door would run." : "The door would not run as set up.");
  std::string out;
  // The sysop reads it at his terminal: a caller's name from the drop file, or a path, shows
  // its control bytes as text.
  for (const std::string& l : report.Lines) out += host::VisibleText(l) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return report.Runs ? 0 : 1;
}
