#include "game/files.h"

#include "door/console.h"
#include "door/exit.h"
#include "game/realm.h"
#include "game/text.h"
#include "host/clock.h"
#include "host/recordfile.h"

namespace {

constexpr const char* kPlayerFile = "player.dat";
constexpr const char* kDuskmoorFile = "duskmoor.dat";
// Tries of an open that another node refuses, 100 ms apart, before giving up.
constexpr int kOpenTries = 10;
// Lock ranges beyond any record, next to the one a running door holds shared.
constexpr int64_t kAppendLockOffset = kDoorRunningLockOffset + 1;
constexpr int64_t kMaintenanceLockOffset = kDoorRunningLockOffset + 2;

host::RecordFile duskmoor_file(DuskmoorRecord::Size);
bool append_held = false;
bool maintenance_held = false;
int64_t held_record = -1;

std::string PlayerPath() { return Realm.Config.HostGameDir + kPlayerFile; }

[[noreturn]] void Notice(const std::string& path, const char* what) {
  DoorWriteLn("Please NOTIFY The SysOp To Check All L.O.R.D Nodes:");
  DoorWriteLn("  " + path + what);
  DoorDelay(200);
  EndProgram();
}
[[noreturn]] void CannotOpen(const std::string& path) { Notice(path, " Cannot Be Opened!"); }
[[noreturn]] void CannotWrite(const std::string& path) { Notice(path, " Cannot Be Written!"); }

[[noreturn]] void PlayerFileMissing() {
  host::DateTime t = host::TheClock().Now();
  AppendLog("*** ERROR... L.O.R.D. Player's Data File Not Found! on " + DayName(t.DayOfWeek) + ", " +
            MonthAbbreviation(t.Month) + "/ " + std::to_string(t.Day) + "/ " + std::to_string(t.Year) + " At " +
            TwoDigits(TwelveHour(t.Hour)) + ":" + TwoDigits(t.Minute));
  EndProgram();
}

// The name PLAYER.DAT was found under last time, so each access need not search the
// directory for it again.
std::string found_player_dir, found_player_path;

host::OpenStatus TryPlayerFile(host::RecordFile& f) {
  if (found_player_dir == Realm.Config.HostGameDir && !found_player_path.empty()) {
    host::OpenStatus st = f.Open(found_player_path);
    if (st != host::OpenStatus::NotFound) return st;
  }
  host::OpenStatus st = f.Open(PlayerPath());
  if (st == host::OpenStatus::Ok) {
    found_player_dir = Realm.Config.HostGameDir;
    found_player_path = f.Path();
  }
  return st;
}

// Opens PLAYER.DAT for one access, or ends the program.
void OpenPlayerFile(host::RecordFile& f) {
  if (!Realm.ShareLoaded) {
    if (TryPlayerFile(f) == host::OpenStatus::NotFound) PlayerFileMissing();
    return;  // any other failure: the access finds nothing
  }
  for (int failures = 0;;) {
    switch (TryPlayerFile(f)) {
      case host::OpenStatus::Ok: return;
      case host::OpenStatus::NotFound: PlayerFileMissing();
      case host::OpenStatus::Denied:
        DoorDelay(100);
        if (++failures >= kOpenTries) CannotOpen(PlayerPath());
        break;
      case host::OpenStatus::Failed: CannotOpen(PlayerPath());
    }
  }
}

bool Locking() { return Realm.ShareLoaded; }

}  // namespace

int32_t PlayerRecordCount() {
  host::RecordFile f(PlayerRecord::Size);
  OpenPlayerFile(f);
  int64_t n = f.RecordCount();
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

PlayerRecord ReadPlayerRecord(int32_t n) {
  PlayerRecord r;
  host::RecordFile f(PlayerRecord::Size);
  OpenPlayerFile(f);
  bool locked = Locking() && f.LockRecordRegion(n, false);
  f.ReadRecord(n, r.Bytes.data());
  if (locked) f.UnlockRecordRegion(n);
  return r;
}

void WritePlayerRecord(int32_t n, const PlayerRecord& r) {
  host::RecordFile f(PlayerRecord::Size);
  OpenPlayerFile(f);
  bool locked = Locking() && f.LockRecordRegion(n, true);
  bool ok = f.WriteRecord(n, r.Bytes.data());
  if (locked) f.UnlockRecordRegion(n);
  if (!ok) CannotWrite(PlayerPath());
}

void OpenDuskmoorFile() {
  DoorWriteLn("Loading Data...");
  CloseDuskmoorFile();
  for (int failures = 0;;) {
    host::OpenStatus st = duskmoor_file.OpenOrCreate(kDuskmoorFile);
    if (st == host::OpenStatus::Ok) {
      // Held for the whole run: the editor takes this range exclusively to learn that a node
      // is running. While the editor holds it, we wait as for a node holding the file.
      // A pack puts its new file in place by rename while the editor still holds the old
      // one; opened before the rename and locked after the editor left, ours is that old,
      // unnamed file, and must be opened again by name.
      if (duskmoor_file.TryLockRange(kDoorRunningLockOffset, kDoorRunningLockLength, false) &&
          duskmoor_file.IsStillNamed())
        return;
      duskmoor_file.Close();
      st = host::OpenStatus::Denied;
    }
    if (st != host::OpenStatus::Denied || !Realm.ShareLoaded) CannotOpen(kDuskmoorFile);
    DoorDelay(100);
    if (++failures >= kOpenTries) CannotOpen(kDuskmoorFile);
  }
}

void CloseDuskmoorFile() {
  duskmoor_file.Close();
  append_held = maintenance_held = false;
  held_record = -1;
}

int32_t DuskmoorRecordCount() {
  int64_t n = duskmoor_file.RecordCount();
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

DuskmoorRecord ReadDuskmoorRecord(int32_t n) {
  DuskmoorRecord r;
  bool locked = Locking() && held_record != n && duskmoor_file.LockRecordRegion(n, false);
  duskmoor_file.ReadRecord(n, r.Bytes.data());
  if (locked) duskmoor_file.UnlockRecordRegion(n);
  return r;
}

void WriteDuskmoorRecord(int32_t n, const DuskmoorRecord& r) {
  if (n == -1) {
    // The file is not reopened around the append as DOS needed (that would drop our locks);
    // the two notices of the reopens are kept.
    DoorWriteLn("Loading Data...");
    bool had = append_held;
    if (!had) LockDuskmoorAppend();
    n = DuskmoorRecordCount();
    bool locked = Locking() && duskmoor_file.LockRecordRegion(n, true);
    bool ok = duskmoor_file.WriteRecord(n, r.Bytes.data());
    if (locked) duskmoor_file.UnlockRecordRegion(n);
    if (!had) UnlockDuskmoorAppend();
    if (!ok) CannotWrite(kDuskmoorFile);
    Realm.DuskmoorRecordNumber = n;
    DoorWriteLn("Loading Data...");
    return;
  }
  bool locked = Locking() && held_record != n && duskmoor_file.LockRecordRegion(n, true);
  bool ok = duskmoor_file.WriteRecord(n, r.Bytes.data());
  if (locked) duskmoor_file.UnlockRecordRegion(n);
  if (!ok) CannotWrite(kDuskmoorFile);
}

void LockDuskmoorAppend() {
  if (append_held) return;
  append_held = true;
  duskmoor_file.LockRange(kAppendLockOffset, 1, true);
}

void UnlockDuskmoorAppend() {
  if (!append_held) return;
  append_held = false;
  duskmoor_file.UnlockRange(kAppendLockOffset, 1);
}

void LockMaintenance() {
  if (maintenance_held) return;
  maintenance_held = true;
  duskmoor_file.LockRange(kMaintenanceLockOffset, 1, true);
}

void UnlockMaintenance() {
  if (!maintenance_held) return;
  maintenance_held = false;
  duskmoor_file.UnlockRange(kMaintenanceLockOffset, 1);
}

void HoldDuskmoorRecord(int32_t n) {
  ReleaseDuskmoorRecord();
  if (duskmoor_file.LockRecordRegion(n, true)) held_record = n;
}

void ReleaseDuskmoorRecord() {
  if (held_record < 0) return;
  duskmoor_file.UnlockRecordRegion(held_record);
  held_record = -1;
}

PlayerRecord& LoadPlayer() {
  Realm.Player = ReadPlayerRecord(Realm.PlayerRecordNumber);
  return Realm.Player;
}

void SavePlayer() { WritePlayerRecord(Realm.PlayerRecordNumber, Realm.Player); }

DuskmoorRecord& LoadDuskmoor() {
  Realm.Duskmoor = ReadDuskmoorRecord(Realm.DuskmoorRecordNumber);
  return Realm.Duskmoor;
}

void SaveDuskmoor() { WriteDuskmoorRecord(Realm.DuskmoorRecordNumber, Realm.Duskmoor); }
