/*
 * Builds a temporary realm on disk and runs the whole game inside the benchmark process against a
 * scripted caller. The constructor writes the record and settings files, makes the new directory
 * the working directory and plugs its own clock, random source and waiter into host::Seam; the
 * destructor undoes this. Visit fills the global caller, door and realm state, and ResetEntries
 * relies on the Realm that the last Visit left behind. All of this is process-wide, so only one
 * BenchRealm can be alive at a time.
 */
#include "bench/bench_realm.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "door/caller.h"
#include "door/exit.h"
#include "door/guard.h"
#include "game/files.h"
#include "game/realm.h"
#include "game/town.h"
#include "host/textfile.h"
#include "records/records.h"
#include "host/seams.h"

namespace bench {

namespace {

PlayerRecord Player(int n) {
  PlayerRecord r;
  r.SetName("Warrior " + std::to_string(n));
  // The same text as the logon name in Account(n), so both files list the same people in the same
  // order.
  r.SetRealName("PLAYER " + std::to_string(n));
  // Levels cycle through 1 to 12: n = 11 gives 12, n = 12 gives 1.
  r.SetLevel(static_cast<int16_t>(1 + n % 12));
  r.SetHitPoints(100);
  r.SetMaxHitPoints(100);
  r.SetStrength(50);
  r.SetDefense(40);
  r.SetCharm(10);
  r.SetGold(100000);
  r.SetGems(20);
  r.SetExperience(5000);
  r.SetForestFights(10);
  r.SetHumanFights(3);
  r.SetWeaponName("Long Blade");
  r.SetWeaponNumber(4);
  r.SetArmourName("Chain Shirt");
  r.SetArmourNumber(4);
  r.SetCharacterClass(static_cast<uint8_t>(1 + n % 3));
  return r;
}

DuskmoorRecord Account(int n) {
  DuskmoorRecord r;
  r.SetLogonName("PLAYER " + std::to_string(n));
  r.SetMoolaGold(1000 + n);
  for (auto set : {&DuskmoorRecord::SetRobbedBankDay, &DuskmoorRecord::SetRobbedStoreDay,
                   &DuskmoorRecord::SetRobbedGymDay, &DuskmoorRecord::SetRobbedCasinoDay,
                   &DuskmoorRecord::SetRobbedUnderGroundDay, &DuskmoorRecord::SetLotteryDay,
                   &DuskmoorRecord::SetWellDay})
    (r.*set)(-1);
  r.SetVisitDay(-1);
  return r;
}

// Records lie back to back without a header, so number n starts at (n - 1) * Size: the third at 2
// * Size.
template <typename Record>
void WriteRecords(const std::string& path, int count, Record (*make)(int)) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int n = 1; n <= count; ++n) {
    Record r = make(n);
    out.write(reinterpret_cast<const char*>(r.Bytes.data()), Record::Size);
  }
  // A failed open or write leaves the stream failed, so this one test covers them all.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// The second entry must stay the lord/ directory that PlayerFile() names; it is relative to the
// realm's directory.
const char* const kConfig[] = {
    "Benchmark realm", "lord/", "250", "60", "150", "2500", "3000", "400", "400", "120", "600", "15",
    "2000", "2000", "2000", "30000", "5", "5000000", "10", "10", "25", "5", "1000", "2", "2", "2",
    "10", "10", "3", "100", "200", "200"};

}  // namespace

BenchRealm::BenchRealm(int players, bool withAccounts) : players_(players) {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char tmpl[] = "/tmp/dmbench.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = std::string(tmpl) + "/";
  // Opening a file for writing does not create its directory, so this precedes WriteRecords.
  std::filesystem::create_directories(dir_ + "lord");
  WriteRecords(PlayerFile(), players, Player);
  if (withAccounts) WriteRecords(DuskmoorFile(), players, Account);
  std::vector<std::string> config(std::begin(kConfig), std::end(kConfig));
  host::WriteLines(dir_ + "duskmoor.1", config);
  host::WriteLines(dir_ + "lord/LOGNOW.TXT", {});
  // Maintenance already ran today unless a benchmark removes this.
  host::WriteLines(dir_ + "duskmoor.mnt", {std::to_string(clock.Now().Day)});

  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) throw std::runtime_error("getcwd failed");
  old_cwd_ = cwd;
  if (chdir(dir_.c_str()) != 0) throw std::runtime_error("chdir failed");
  // The seams hold plain pointers to members of this object, so the destructor has to clear them.
  host::Seam.TimeSource = &clock;
  host::Seam.Random = &random;
  host::Seam.Sleeper = &waiter;
}

BenchRealm::~BenchRealm() {
  CloseDuskmoorFile();
  host::Seam.TimeSource = nullptr;
  host::Seam.Random = nullptr;
  host::Seam.Sleeper = nullptr;
  DoorConsoleReset();
  // A destructor must not throw, so a failure is only printed.
  if (chdir(old_cwd_.c_str()) != 0) std::perror("chdir");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

bool BenchRealm::Visit(int player, const std::string& keys) {
  DoorConsoleReset();
  CallerInfo = CallerInfoRecord{};
  CallerInfo.UserName = "Player " + std::to_string(player);
  Realm = RealmState{};
  link.Type(keys);
  Door.Link = &link;
  Door.Guard = &DoorGuard();
  Door.ForceRemote = true;
  MarkStartTime();
  const int64_t logBefore = host::FileSize("duskmoor.log");
  try {
    // The game may return or end by throwing ProgramEnd; either way the exit chain runs next.
    GameMain();
  } catch (const ProgramEnd&) {
  }
  RunExitChain();
  // The log's last line (the door reads its text files only up to a bound the log outgrows
  // here, so it is read directly).
  // When it grew too large, entry emptied it first.
  const int64_t size = host::FileSize("duskmoor.log");
  std::ifstream log("duskmoor.log", std::ios::binary);
  // Skips lines from earlier visits: growth from 900 to 1000 bytes reads from 900, while a log
  // that shrank from 5000 to 200 is read from 0.
  log.seekg(size > logBefore ? logBefore : 0);
  std::string added((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  while (!added.empty() && (added.back() == '\n' || added.back() == '\r')) added.pop_back();
  // Only the last line counts; without a newline the whole text is that line.
  const size_t start = added.find_last_of('\n');
  return added.find(" exited Duskmoor", start == std::string::npos ? 0 : start) != std::string::npos;
}

void BenchRealm::ResetEntries() {
  // Only the last visitor's account counted an entry.
  const int32_t n = Realm.DuskmoorRecordNumber;
  std::fstream f(DuskmoorFile(), std::ios::binary | std::ios::in | std::ios::out);
  DuskmoorRecord r;
  f.seekg(static_cast<std::streamoff>(n) * DuskmoorRecord::Size);
  if (!f.read(reinterpret_cast<char*>(r.Bytes.data()), DuskmoorRecord::Size) || r.TimesOnToday() == 0) return;
  r.SetTimesOnToday(0);
  // The read moved the shared file position past the record, and a file stream needs a seek
  // between reading and writing.
  f.seekp(static_cast<std::streamoff>(n) * DuskmoorRecord::Size);
  f.write(reinterpret_cast<const char*>(r.Bytes.data()), DuskmoorRecord::Size);
}

}  // namespace bench
