/*
 * Builds a throwaway realm on disk and in memory for one test, then takes it down again. The
 * constructor makes a temporary directory, writes the configuration and player files, moves into
 * it and fills the global Realm from the same layout; the account file is written and opened on
 * request. The Write methods change files and the OnDisk methods read them afresh, so a test can
 * compare what was saved with what Realm holds. Realm and the working directory belong to the
 * whole process, so two fixtures must not overlap.
 */
#include "tests/support/realm_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "door/exit.h"
#include "door/caller.h"
#include "door/console.h"
#include "door/guard.h"
#include "game/files.h"
#include "game/text.h"
#include "host/textfile.h"

// HostGameDir is not set here; the constructor fills it in once the temporary directory exists.
RealmSettings RealmLayout::DefaultRealmSettings() {
  RealmSettings s;
  s.GemPrice = 1000;
  s.ForestFightPrice = 500;
  s.HumanFightPrice = 750;
  s.AliasChangePrice = 5000;
  s.SexChangePrice = 2000;
  s.StrengthPrice = 300;
  s.DefensePrice = 300;
  s.HitPointPrice = 200;
  s.CharmPrice = 400;
  s.ExperiencePrice = 100;
  s.MysticalSkillPrice = 600;
  s.ThievingSkillPrice = 600;
  s.DeathKnightSkillPrice = 600;
  s.MaxTimesPerDay = 3;
  s.InterestRate = 5;
  s.MaxBankBalance = 2000000;
  s.StrengthDailyLimit = 5;
  s.DefenseDailyLimit = 5;
  s.HitPointDailyLimit = 10;
  s.CharmDailyLimit = 3;
  s.ExperienceDailyLimit = 100;
  s.MysticalSkillDailyLimit = 2;
  s.ThievingSkillDailyLimit = 2;
  s.DeathKnightSkillDailyLimit = 2;
  s.GemDailyLimit = 10;
  s.ForestFightDailyLimit = 10;
  s.HumanFightDailyLimit = 5;
  s.EnemyPeekPrice = 50;
  s.ArmourNameChangePrice = 150;
  s.WeaponNameChangePrice = 150;
  return s;
}

PlayerRecord MakePlayer(const std::string& name, const std::string& realName) {
  PlayerRecord p;
  p.SetName(name);
  p.SetRealName(realName);
  p.SetHitPoints(20);
  p.SetMaxHitPoints(20);
  p.SetWeaponNumber(1);
  p.SetWeaponName("Stick");
  p.SetForestFights(15);
  p.SetHumanFights(3);
  p.SetGold(1000);
  p.SetDefense(1);
  p.SetStrength(10);
  p.SetCharm(1);
  p.SetLevel(1);
  p.SetArmourName("Coat");
  p.SetArmourNumber(1);
  p.SetExperience(100);
  p.SetCharacterClass(1);
  return p;
}

// The day fields are set to -1, so a test that needs an earlier visit or robbery sets that day
// itself. The setters in the braces must share one signature, since auto deduces a single type for
// the list.
DuskmoorRecord MakeAccount(const std::string& logonName) {
  DuskmoorRecord d;
  d.SetLogonName(logonName);
  for (auto set : {&DuskmoorRecord::SetRobbedBankDay, &DuskmoorRecord::SetRobbedStoreDay,
                   &DuskmoorRecord::SetRobbedGymDay, &DuskmoorRecord::SetRobbedCasinoDay,
                   &DuskmoorRecord::SetRobbedUnderGroundDay, &DuskmoorRecord::SetLotteryDay,
                   &DuskmoorRecord::SetWellDay})
    (d.*set)(-1);
  d.SetVisitDay(-1);
  return d;
}

// The numbers carry no labels, so a value is known by its line alone: the title, the host
// directory, then 30 numbers. With the default settings the third line is 1000 and the last is
// 150. A setting added or moved here shifts the lines after it.
std::vector<std::string> ConfigLines(const RealmSettings& s) {
  auto n = [](int32_t v) { return std::to_string(v); };
  return {"Duskmoor configuration",
          s.HostGameDir,
          n(s.GemPrice), n(s.ForestFightPrice), n(s.HumanFightPrice), n(s.AliasChangePrice),
          n(s.SexChangePrice), n(s.StrengthPrice), n(s.DefensePrice), n(s.HitPointPrice),
          n(s.CharmPrice), n(s.ExperiencePrice), n(s.MysticalSkillPrice), n(s.ThievingSkillPrice),
          n(s.DeathKnightSkillPrice), n(s.MaxTimesPerDay), n(s.InterestRate), n(s.MaxBankBalance),
          n(s.StrengthDailyLimit), n(s.DefenseDailyLimit), n(s.HitPointDailyLimit),
          n(s.CharmDailyLimit), n(s.ExperienceDailyLimit), n(s.MysticalSkillDailyLimit),
          n(s.ThievingSkillDailyLimit), n(s.DeathKnightSkillDailyLimit), n(s.GemDailyLimit),
          n(s.ForestFightDailyLimit), n(s.HumanFightDailyLimit), n(s.EnemyPeekPrice),
          n(s.ArmourNameChangePrice), n(s.WeaponNameChangePrice)};
}

namespace {
// Lays the records end to end with no header, replacing the old contents; ReadRecordAt and CountOf
// rely on this. Stream errors stick, so the one check after the loop also covers a failed open.
template <typename R>
void WriteRecords(const std::string& path, const std::vector<R>& recs) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const R& r : recs) out.write(reinterpret_cast<const char*>(r.Bytes.data()), R::Size);
  if (!out) throw std::runtime_error("cannot write " + path);
}
// Records count from 0, so record 2 starts at 2 * Size. A missing file or a short record gives
// fewer than Size bytes and throws instead of returning a half-filled record.
template <typename R>
R ReadRecordAt(const std::string& path, int32_t n) {
  R r;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(n) * R::Size);
  in.read(reinterpret_cast<char*>(r.Bytes.data()), R::Size);
  if (in.gcount() != static_cast<std::streamsize>(R::Size)) throw std::runtime_error("no record in " + path);
  return r;
}
// A file that cannot be sized counts as 0 records, and a partial record at the end is dropped by
// the integer division.
int32_t CountOf(const std::string& path, size_t size) {
  int64_t bytes = host::FileSize(path);
  return bytes < 0 ? 0 : static_cast<int32_t>(bytes / static_cast<int64_t>(size));
}
}  // namespace

RealmFixture::RealmFixture(RealmLayout layout) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd");
  old_cwd_ = cwd;
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char tmpl[] = "/tmp/dm-realm-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  dir_ = tmpl;
  host_dir_ = dir_ + "/lord/";
  std::filesystem::create_directory(host_dir_);
  // The host game keeps a news file for the day.
  if (!host::TruncateFile(host_dir_ + "LOGNOW.TXT")) throw std::runtime_error("LOGNOW.TXT");
  // From here on, relative file names resolve inside the temporary directory.
  if (chdir(dir_.c_str()) != 0) throw std::runtime_error("chdir");

  // Filled in before both uses, so the file and Realm.Config name the same directory.
  if (layout.Settings.HostGameDir.empty()) layout.Settings.HostGameDir = host_dir_;
  WriteConfig(layout.Settings);
  WritePlayers(layout.Players);

  // The real guard, so a caller whose script runs out hangs up and the run ends.
  MarkStartTime();
  Door.Guard = &DoorGuard();

  // Clears what an earlier test left; this has to come before the fields below are filled.
  Realm = RealmState{};
  Realm.Config = layout.Settings;
  Realm.PlayerRecordNumber = layout.PlayerRecordNumber;
  Realm.DuskmoorRecordNumber = layout.DuskmoorRecordNumber;
  Realm.ColorOn = true;
  Realm.BankClosingDraw = Realm.CasinoClosingDraw = Realm.GymClosingDraw = Realm.StoreClosingDraw = 1;
  Realm.CallerName = UpperCase(CallerInfo.UserName);
  ReadCurrentDay();
  // A number outside the list, such as -1, leaves Realm.Player as the reset made it; 0 picks the
  // first player.
  if (layout.PlayerRecordNumber >= 0 && static_cast<size_t>(layout.PlayerRecordNumber) < layout.Players.size())
    Realm.Player = layout.Players[layout.PlayerRecordNumber];

  if (layout.OpenDuskmoor) {
    // The accounts must be on disk before the file is opened.
    WriteAccounts(layout.Accounts);
    OpenDuskmoorFile();
    // Output from opening the file and from clearing the screen is thrown away, so a test's first
    // TakeSent starts with its own bytes.
    TakeSent();
    DoorClearScreen();
    TakeSent();
  }
  // This does not depend on OpenDuskmoor: Realm.Duskmoor can hold an account that was never
  // written to disk.
  if (layout.DuskmoorRecordNumber >= 0 &&
      static_cast<size_t>(layout.DuskmoorRecordNumber) < layout.Accounts.size())
    Realm.Duskmoor = layout.Accounts[layout.DuskmoorRecordNumber];
}

// The exit chain runs and the account file closes while Realm and the directory still exist. The
// process then moves back out before the tree is removed.
RealmFixture::~RealmFixture() {
  RunExitChain();
  CloseDuskmoorFile();
  Realm = RealmState{};
  if (chdir(old_cwd_.c_str()) != 0) std::perror("chdir back");
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Realm.Config keeps its values; a later call changes the file alone.
void RealmFixture::WriteConfig(const RealmSettings& s) {
  if (!host::WriteLines(dir_ + "/duskmoor.1", ConfigLines(s))) throw std::runtime_error("duskmoor.1");
}

void RealmFixture::WritePlayers(const std::vector<PlayerRecord>& players) {
  WriteRecords(host_dir_ + "PLAYER.DAT", players);
}

void RealmFixture::WriteAccounts(const std::vector<DuskmoorRecord>& accounts) {
  WriteRecords(dir_ + "/duskmoor.dat", accounts);
}

// For node 2 this writes "info.2" in the host game's directory.
void RealmFixture::WriteInfoFile(int node, const std::vector<std::string>& lines) {
  if (!host::WriteLines(host_dir_ + "info." + std::to_string(node), lines)) throw std::runtime_error("info");
}

PlayerRecord RealmFixture::PlayerOnDisk(int32_t n) const {
  return ReadRecordAt<PlayerRecord>(host_dir_ + "PLAYER.DAT", n);
}

DuskmoorRecord RealmFixture::AccountOnDisk(int32_t n) const {
  return ReadRecordAt<DuskmoorRecord>(dir_ + "/duskmoor.dat", n);
}

int32_t RealmFixture::PlayersOnDisk() const { return CountOf(host_dir_ + "PLAYER.DAT", PlayerRecord::Size); }
int32_t RealmFixture::AccountsOnDisk() const { return CountOf(dir_ + "/duskmoor.dat", DuskmoorRecord::Size); }

// A bare name is looked up in the temporary directory, while one with a slash is used as given. A
// file that cannot be read gives an empty list, not an exception.
std::vector<std::string> RealmFixture::FileLines(const std::string& name) const {
  std::string path = name.find('/') == std::string::npos ? dir_ + "/" + name : name;
  // The tests read logs of a quarter megabyte and more, beyond what the door reads itself.
  auto lines = host::ReadLines(path, host::NameRule::MayBeLink, {64 << 20, 1 << 20, 64 << 20});
  return lines ? *lines : std::vector<std::string>{};
}

// Sent returns a reference, so the bytes are copied before the link is cleared. Each call
// therefore gives what was sent since the last one.
std::string RealmFixture::TakeSent() {
  std::string s = env.link.Sent();
  env.link.ClearSent();
  return s;
}
