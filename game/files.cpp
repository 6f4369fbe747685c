#include "game/files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "door/console.h"
#include "door/exit.h"
#include "door/guard.h"
#include "game/entry.h"
#include "game/realm.h"
#include "game/text.h"
#include "host/clock.h"
#include "host/filewhy.h"
#include "host/textfile.h"
#include "host/recordfile.h"
#include "host/seams.h"
#include "host/textfile.h"
#include "host/wait.h"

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
// PLAYER.DAT stays open only while HoldPlayerRecord holds one of its records.
host::RecordFile held_player_file(PlayerRecord::Size);
int64_t held_player = -1;

void ReleasePlayerRecord();

// The caller's two records as a HeldCallerRecords read them, and which of them a write
// inside it has changed on disk. A deal writes them one after the other; when the second
// write fails, the first is put back from here before the run ends, so the pair never
// shows half a deal (gold banked and still on hand, or gone from both).
struct CallerDeal {
  bool Open = false;
  int32_t PlayerNumber = -1, AccountNumber = -1;
  PlayerRecord PlayerBefore;
  DuskmoorRecord AccountBefore;
  bool PlayerWritten = false, AccountWritten = false;
};
CallerDeal caller_deal;

bool InCallerDeal(bool player, int32_t n) {
  return caller_deal.Open && n == (player ? caller_deal.PlayerNumber : caller_deal.AccountNumber);
}
// Puts back what the open deal wrote, under its hold; the cause of the failed write gets
// a note when that fails too.
void UndoCallerDeal(std::string& cause);

std::string PlayerPath() { return Realm.Config.HostGameDir + kPlayerFile; }

// The caller sees the path as the game names it; the sysop gets the one on disk and why.
[[noreturn]] void NoticeAndEnd(const std::string& path, const char* what, const std::string& cause) {
  DoorWriteLn("Please NOTIFY The SysOp To Check All L.O.R.D Nodes:");
  DoorWriteLn("  " + path + what);
  LogStop("*** ERROR... " + path + what + " on " + LogStamp(), cause);
  DoorDelay(200);
  EndProgram();
}
// The cause of a failed open or write of f (tried under path).
std::string CauseOf(const host::RecordFile& f, const std::string& path) {
  return host::FileCause(f.TriedPath().empty() ? path : f.TriedPath(),
                         host::WhyFailed(f.TriedPath().empty() ? path : f.TriedPath(), f.LastError()));
}
[[noreturn]] void CannotOpenAndEnd(const std::string& path, const std::string& cause) {
  NoticeAndEnd(path, " Cannot Be Opened!", cause);
}
[[noreturn]] void CannotWriteAndEnd(const std::string& path, const std::string& cause) {
  NoticeAndEnd(path, " Cannot Be Written!", cause);
}

[[noreturn]] void PlayerFileMissingAndEnd(const host::RecordFile& f) {
  host::DateTime t = host::TheClock().Now();
  LogStop("*** ERROR... L.O.R.D. Player's Data File Not Found! on " + DayName(t.DayOfWeek) + ", " +
              MonthAbbreviation(t.Month) + "/ " + std::to_string(t.Day) + "/ " + std::to_string(t.Year) + " At " +
              TwoDigits(TwelveHour(t.Hour)) + ":" + TwoDigits(t.Minute),
          CauseOf(f, PlayerPath()));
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
  for (int failures = 0;;) {
    switch (TryPlayerFile(f)) {
      case host::OpenStatus::Ok: return;
      case host::OpenStatus::NotFound: PlayerFileMissingAndEnd(f);
      case host::OpenStatus::Denied:
        DoorDelay(100);
        if (++failures >= kOpenTries) CannotOpenAndEnd(PlayerPath(), CauseOf(f, PlayerPath()));
        break;
      case host::OpenStatus::Failed: CannotOpenAndEnd(PlayerPath(), CauseOf(f, PlayerPath()));
    }
  }
}

// Whether a lock was granted. A wait the door stopped (hang-up, termination, time up) ends
// the run as a key wait would; one that another node or a local user kept past the bound
// is a file that cannot be opened.
// With mayFail, a lock kept past the bound is only not granted.
bool Granted(host::LockResult r, const std::string& path, bool mayFail = false) {
  switch (r) {
    case host::LockResult::Granted: return true;
    case host::LockResult::Stopped: EndRunForBusyWait();
    case host::LockResult::TimedOut:
      if (mayFail) return false;
      CannotOpenAndEnd(path, host::FileCause(host::FindCaseBlind(path), "locked by another node or program for too long"));
    case host::LockResult::Failed: break;
  }
  return false;
}

// Records a search block holds: up to `records` of `size` bytes, at most kSearchBlockBytes.
int64_t BlockRecords(int64_t records, size_t size) {
  return std::clamp<int64_t>(records, 1, std::max<int64_t>(1, kSearchBlockBytes / static_cast<int64_t>(size)));
}

// Room for a block of records; at least one record even when no block could be mapped (the
// search then goes record by record).
struct ScanBuffer {
  ScanBuffer(int64_t records, size_t size)
      : block(static_cast<size_t>(BlockRecords(records, size)) * size), one(size) {
    per = static_cast<int64_t>(block.Size() / size);
    data = per > 0 ? block.Data() : one.data();
    if (per == 0) per = 1;
  }
  host::RecordBlock block;
  std::vector<uint8_t> one;
  uint8_t* data;
  int64_t per;
};

// The search of FindPlayerRecord / FindDuskmoorRecord over an open file. lockBlock(n, k, on)
// takes (on) or gives back (!on) the shared lock over records n..n+k-1; readAgain(n) reads
// record n under its own lock. One lock covers a span of several reads (a lock pair around
// every read was a tenth of the search on a large realm); it is given back before a record
// that passed is read again, and before the run may end, so no lock outlives the search.
template <typename Record, typename Test, typename LockBlock, typename ReadAgain>
int32_t SearchInBlocks(host::RecordFile& f, int32_t from, int32_t to, const Test& test, Record& found,
                       LockBlock lockBlock, ReadAgain readAgain) {
  const int64_t total = std::max<int64_t>(0, f.RecordCount());
  const int64_t end = (to < 0 || to > total) ? total : to;
  const int64_t start = std::max<int32_t>(0, from);
  if (start >= end) return -1;
  ScanBuffer buf(end - start, Record::Size);
  const int64_t spanRecords = buf.per * std::max<int64_t>(1, kSearchLockBytes / kSearchBlockBytes);
  for (int64_t n = start; n < end;) {
    const int64_t spanEnd = std::min(end, n + spanRecords);
    lockBlock(n, spanEnd - n, true);
    int64_t next = spanEnd;
    int32_t passed = -1;
    for (int64_t b = n; b < spanEnd && passed < 0;) {
      if (!host::WaitMayGoOn()) {
        lockBlock(n, spanEnd - n, false);
        EndRunForBusyWait();
      }
      const int64_t k = std::min(buf.per, spanEnd - b);
      const int64_t got = f.ReadRecords(b, k, buf.data);
      if constexpr (requires { test.FirstIn(buf.data, got, Record::Size); }) {
        const int64_t i = test.FirstIn(buf.data, got, Record::Size);
        if (i >= 0) passed = static_cast<int32_t>(b + i);
      } else {
        for (int64_t i = 0; i < got; ++i) {
          if (!test(buf.data + i * Record::Size)) continue;
          passed = static_cast<int32_t>(b + i);
          break;
        }
      }
      b += k;
      if (passed < 0 && got < k) {  // the file is shorter now than when the search began
        next = end;
        break;
      }
    }
    lockBlock(n, spanEnd - n, false);
    if (passed >= 0) {
      if (host::Seam.BeforeSearchReRead) host::Seam.BeforeSearchReRead(passed);
      found = readAgain(passed);
      if (test(found.Bytes.data())) return passed;
      next = passed + 1;
    }
    n = next;
  }
  return -1;
}

// A record whose name field holds the caller's name, as NameMatches has it, tested in line (no
// call through a std::function a record); most names differ in length or first letter.
struct NameTest {
  TextField Field;
  std::string_view Name;
  bool operator()(const uint8_t* r) const {
    const size_t len = std::min<size_t>(r[Field.Offset], Field.Room);
    if (len != Name.size() && len != Name.size() + 1) return false;
    if (!Name.empty() && static_cast<char>(r[Field.Offset + 1]) != Name[0]) return false;
    return NameMatches(Field.In(r), Name);
  }
  // The first of count records (size bytes apart) that passes, or -1. Where the field has room
  // for a longer name, only a length byte of the name's length or one more, then its first
  // letter, can pass: those two bytes are looked at together, four records a step.
  int64_t FirstIn(const uint8_t* records, int64_t count, size_t size) const {
    const size_t n = Name.size();
    if (n == 0 || n >= 255 || n + 1 >= Field.Room) {
      for (int64_t i = 0; i < count; ++i)
        if ((*this)(records + static_cast<size_t>(i) * size)) return i;
      return -1;
    }
    // Length byte and first letter as one number; the name's length and one more are the two
    // numbers from `low` on.
    const unsigned low = static_cast<unsigned>(n) | static_cast<unsigned>(static_cast<uint8_t>(Name[0])) << 8;
    // 1 or 0, not bool, so four are joined without a branch between them.
    auto may = [low](const uint8_t* p) -> unsigned {
      return ((p[0] | static_cast<unsigned>(p[1]) << 8) - low) <= 1 ? 1U : 0U;
    };
    auto passes = [&](const uint8_t* p) { return may(p) && NameMatches(Field.In(p - Field.Offset), Name); };
    const uint8_t* p = records + Field.Offset;
    int64_t i = 0;
    for (; i + 4 <= count; i += 4, p += 4 * size) {
      if (!(may(p) | may(p + size) | may(p + 2 * size) | may(p + 3 * size))) continue;
      for (int64_t j = 0; j < 4; ++j)
        if (passes(p + static_cast<size_t>(j) * size)) return i + j;
    }
    for (; i < count; ++i, p += size)
      if (passes(p)) return i;
    return -1;
  }
};

// Locks (on) or unlocks (!on) records n..n+k-1 of f, leaving out the record we hold
// (`held`): over duskmoor.dat a lock of ours would turn that hold into this lock and the
// unlock would drop it; over PLAYER.DAT, opened anew, it would wait for our own hold.
void BlockLock(host::RecordFile& f, int64_t held, int64_t n, int64_t k, bool exclusive, bool on,
               const std::string& path) {
  auto range = [&](int64_t a, int64_t b) {
    if (a >= b) return;
    if (on)
      Granted(f.LockRecords(a, b - a, exclusive), path);
    else
      f.UnlockRecords(a, b - a);
  };
  if (held >= n && held < n + k) {
    range(n, held);
    range(held + 1, n + k);
  } else {
    range(n, n + k);
  }
}

void DuskmoorBlockLock(int64_t n, int64_t k, bool exclusive, bool on) {
  BlockLock(duskmoor_file, held_record, n, k, exclusive, on, kDuskmoorFile);
}

bool PlayerHeld(int64_t n) { return n == held_player && held_player_file.IsOpen(); }

}  // namespace

namespace {

template <typename Test>
int32_t SearchPlayers(int32_t from, int32_t to, const Test& test, PlayerRecord& found) {
  host::RecordFile f(PlayerRecord::Size);
  OpenPlayerFile(f);
  return SearchInBlocks(
      f, from, to, test, found,
      [&](int64_t n, int64_t k, bool on) {
        BlockLock(f, PlayerHeld(held_player) ? held_player : -1, n, k, false, on, PlayerPath());
      },
      [&](int32_t n) {
        if (PlayerHeld(n)) return ReadPlayerRecord(n);
        PlayerRecord r;
        bool locked = Granted(f.LockRecordRegion(n, false), PlayerPath());
        f.ReadRecord(n, r.Bytes.data());
        if (locked) f.UnlockRecordRegion(n);
        return r;
      });
}

template <typename Test>
int32_t SearchAccounts(int32_t from, int32_t to, const Test& test, DuskmoorRecord& found) {
  return SearchInBlocks(
      duskmoor_file, from, to, test, found,
      [&](int64_t n, int64_t k, bool on) { DuskmoorBlockLock(n, k, false, on); },
      [](int32_t n) { return ReadDuskmoorRecord(n); });
}

}  // namespace

int32_t FindPlayerRecord(int32_t from, int32_t to, const RecordTest& test, PlayerRecord& found) {
  return SearchPlayers(from, to, test, found);
}

int32_t FindDuskmoorRecord(int32_t from, int32_t to, const RecordTest& test, DuskmoorRecord& found) {
  return SearchAccounts(from, to, test, found);
}

int32_t FindPlayerNamed(std::string_view name, PlayerRecord& found) {
  return SearchPlayers(0, -1, NameTest{PlayerRecord::RealNameField, name}, found);
}

int32_t FindAccountNamed(int32_t from, int32_t to, std::string_view name, DuskmoorRecord& found) {
  return SearchAccounts(from, to, NameTest{DuskmoorRecord::LogonNameField, name}, found);
}

void ChangeEveryDuskmoorBlock(const std::function<bool(uint8_t* records, int64_t count)>& change) {
  const int64_t total = DuskmoorRecordCount();
  if (total <= 0) return;
  const int64_t blockRecords = std::min<int64_t>(total, kChangeBlockRecords);
  host::RecordBlock block(static_cast<size_t>(blockRecords) * DuskmoorRecord::Size);
  DuskmoorRecord one;
  uint8_t* data = block.Size() > 0 ? block.Data() : one.Bytes.data();
  const int64_t per = block.Size() > 0 ? static_cast<int64_t>(block.Size() / DuskmoorRecord::Size) : 1;
  // Several blocks under one exclusive lock, as a search holds its span; given back before
  // the run may end or the failed write ends it.
  const int64_t spanRecords = per == kChangeBlockRecords ? kChangeLockRecords : per;
  for (int64_t n = 0; n < total;) {
    const int64_t spanEnd = std::min(total, n + spanRecords);
    // Held like HoldDuskmoorRecord holds a record, from the read to the write.
    DuskmoorBlockLock(n, spanEnd - n, true, true);
    bool shorter = false, ok = true;
    for (int64_t b = n; b < spanEnd && ok && !shorter; b += per) {
      if (!host::WaitMayGoOn()) {
        DuskmoorBlockLock(n, spanEnd - n, true, false);
        EndRunForBusyWait();
      }
      const int64_t k = std::min(per, spanEnd - b);
      const int64_t got = duskmoor_file.ReadRecords(b, k, data);
      ok = got <= 0 || !change(data, got) || duskmoor_file.WriteRecords(b, got, data);
      shorter = got < k;
    }
    DuskmoorBlockLock(n, spanEnd - n, true, false);
    if (!ok) CannotWriteAndEnd(kDuskmoorFile, CauseOf(duskmoor_file, kDuskmoorFile));
    if (shorter) break;
    n = spanEnd;
  }
}

void ChangeEveryDuskmoorRecord(const std::function<bool(DuskmoorRecord&)>& change) {
  ChangeEveryDuskmoorBlock([&](uint8_t* data, int64_t count) {
    bool changed = false;
    DuskmoorRecord r;
    for (int64_t i = 0; i < count; ++i) {
      uint8_t* at = data + i * DuskmoorRecord::Size;
      std::memcpy(r.Bytes.data(), at, DuskmoorRecord::Size);
      if (!change(r)) continue;
      std::memcpy(at, r.Bytes.data(), DuskmoorRecord::Size);
      changed = true;
    }
    return changed;
  });
}

host::OpenStatus TryOpenPlayerFile(host::RecordFile& f) { return TryPlayerFile(f); }
std::string PlayerFilePath() { return PlayerPath(); }

std::string DuskmoorFilePath() { return host::FindCaseBlind(kDuskmoorFile); }

int32_t PlayerRecordCount() {
  host::RecordFile f(PlayerRecord::Size);
  OpenPlayerFile(f);
  int64_t n = f.RecordCount();
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

PlayerRecord ReadPlayerRecord(int32_t n) {
  PlayerRecord r;
  if (PlayerHeld(n)) {
    held_player_file.ReadRecord(n, r.Bytes.data());
    return r;
  }
  host::RecordFile f(PlayerRecord::Size);
  OpenPlayerFile(f);
  bool locked = Granted(f.LockRecordRegion(n, false), PlayerPath());
  f.ReadRecord(n, r.Bytes.data());
  if (locked) f.UnlockRecordRegion(n);
  return r;
}

namespace {
// The write of WritePlayerRecord; the cause of a failure in *cause.
bool PutPlayerRecord(int32_t n, const PlayerRecord& r, std::string* cause) {
  if (PlayerHeld(n)) {
    if (held_player_file.WriteRecord(n, r.Bytes.data())) return true;
    *cause = CauseOf(held_player_file, PlayerPath());
    return false;
  }
  host::RecordFile f(PlayerRecord::Size);
  OpenPlayerFile(f);
  bool locked = Granted(f.LockRecordRegion(n, true), PlayerPath());
  bool ok = f.WriteRecord(n, r.Bytes.data());
  if (locked) f.UnlockRecordRegion(n);
  if (!ok) *cause = CauseOf(f, PlayerPath());
  return ok;
}
}  // namespace

void WritePlayerRecord(int32_t n, const PlayerRecord& r) {
  std::string cause;
  if (PutPlayerRecord(n, r, &cause)) {
    if (InCallerDeal(true, n)) caller_deal.PlayerWritten = true;
    return;
  }
  if (InCallerDeal(true, n)) UndoCallerDeal(cause);
  CannotWriteAndEnd(PlayerPath(), cause);
}

void OpenDuskmoorFile() {
  DoorWriteLn("Loading Data...");
  CloseDuskmoorFile();
  bool held = false;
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
      held = true;
    } else {
      held = false;
    }
    // Held by dmedit (or renamed under us on every try): the system has no words for that.
    const std::string cause = held ? host::FileCause(kDuskmoorFile, "held by dmedit, which needs it to itself")
                                   : CauseOf(duskmoor_file, kDuskmoorFile);
    if (st != host::OpenStatus::Denied) CannotOpenAndEnd(kDuskmoorFile, cause);
    DoorDelay(100);
    if (++failures >= kOpenTries) CannotOpenAndEnd(kDuskmoorFile, cause);
  }
}

void CloseDuskmoorFile() {
  duskmoor_file.Close();
  append_held = maintenance_held = false;
  held_record = -1;
  caller_deal.Open = false;
  ReleasePlayerRecord();
}

int32_t DuskmoorRecordCount() {
  int64_t n = duskmoor_file.RecordCount();
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

DuskmoorRecord ReadDuskmoorRecord(int32_t n) {
  DuskmoorRecord r;
  bool locked = held_record != n && Granted(duskmoor_file.LockRecordRegion(n, false), kDuskmoorFile);
  duskmoor_file.ReadRecord(n, r.Bytes.data());
  if (locked) duskmoor_file.UnlockRecordRegion(n);
  return r;
}

void WriteDuskmoorRecord(int32_t n, const DuskmoorRecord& r) {
  if (n == -1) {
    // The file is not reopened around the append as DOS needed (that would drop our locks);
    // the two notices of the reopens are kept.
    DoorWriteLn("Loading Data...");
    bool ok = false;
    {
      Held append(HeldRange::DuskmoorAppend);
      n = DuskmoorRecordCount();
      bool locked = Granted(duskmoor_file.LockRecordRegion(n, true), kDuskmoorFile);
      ok = duskmoor_file.WriteRecord(n, r.Bytes.data());
      if (locked) duskmoor_file.UnlockRecordRegion(n);
    }
    if (!ok) CannotWriteAndEnd(kDuskmoorFile, CauseOf(duskmoor_file, kDuskmoorFile));
    Realm.DuskmoorRecordNumber = n;
    DoorWriteLn("Loading Data...");
    return;
  }
  bool locked = held_record != n && Granted(duskmoor_file.LockRecordRegion(n, true), kDuskmoorFile);
  bool ok = duskmoor_file.WriteRecord(n, r.Bytes.data());
  if (locked) duskmoor_file.UnlockRecordRegion(n);
  if (ok) {
    if (InCallerDeal(false, n)) caller_deal.AccountWritten = true;
    return;
  }
  std::string cause = CauseOf(duskmoor_file, kDuskmoorFile);
  if (InCallerDeal(false, n)) UndoCallerDeal(cause);
  CannotWriteAndEnd(kDuskmoorFile, cause);
}

namespace {
void UndoCallerDeal(std::string& cause) {
  CallerDeal deal = caller_deal;
  caller_deal.Open = false;  // the put-back writes are not part of the deal
  std::vector<std::string> failed;
  if (deal.AccountWritten) {
    // Under the hold: the write takes no lock of its own.
    if (!duskmoor_file.WriteRecord(deal.AccountNumber, deal.AccountBefore.Bytes.data()))
      failed.push_back(kDuskmoorFile);
  }
  if (deal.PlayerWritten) {
    std::string ignored;
    if (!PutPlayerRecord(deal.PlayerNumber, deal.PlayerBefore, &ignored)) failed.push_back(kPlayerFile);
  }
  // What the run still holds in memory goes back too, so nothing on the way out writes the
  // half deal again.
  if (Realm.PlayerRecordNumber == deal.PlayerNumber) Realm.Player = deal.PlayerBefore;
  if (Realm.DuskmoorRecordNumber == deal.AccountNumber) Realm.Duskmoor = deal.AccountBefore;
  for (const std::string& name : failed) cause += "; " + name + " could not be put back";
}
}  // namespace

namespace {

void LockDuskmoorAppend() {
  if (append_held) return;
  append_held = true;
  Granted(duskmoor_file.LockRange(kAppendLockOffset, 1, true), kDuskmoorFile);
}

void UnlockDuskmoorAppend() {
  if (!append_held) return;
  append_held = false;
  duskmoor_file.UnlockRange(kAppendLockOffset, 1);
}

void LockMaintenance() {
  if (maintenance_held) return;
  maintenance_held = true;
  Granted(duskmoor_file.LockRange(kMaintenanceLockOffset, 1, true), kDuskmoorFile);
}

void UnlockMaintenance() {
  if (!maintenance_held) return;
  maintenance_held = false;
  duskmoor_file.UnlockRange(kMaintenanceLockOffset, 1);
}

void ReleaseDuskmoorRecord() {
  if (held_record < 0) return;
  duskmoor_file.UnlockRecordRegion(held_record);
  held_record = -1;
}

bool HoldDuskmoorRecord(int32_t n, bool mayFail) {
  ReleaseDuskmoorRecord();
  if (!Granted(duskmoor_file.LockRecordRegion(n, true), kDuskmoorFile, mayFail)) return false;
  held_record = n;
  return true;
}

void ReleasePlayerRecord() {
  held_player = -1;
  held_player_file.Close();  // the lock goes with the file
}

// Not there (without sharing, PLAYER.DAT may be missing): nothing is held and the accesses
// inside find nothing, as they would unheld.
bool HoldPlayerRecord(int32_t n, bool mayFail) {
  ReleasePlayerRecord();
  OpenPlayerFile(held_player_file);
  if (!held_player_file.IsOpen()) return !mayFail;
  if (Granted(held_player_file.LockRecordRegion(n, true), PlayerPath(), mayFail)) {
    held_player = n;
    return true;
  }
  held_player_file.Close();
  return false;
}

}  // namespace

Held::Held(HeldRange what, int32_t record) : what_(what) {
  switch (what_) {
    case HeldRange::DuskmoorAppend:
      mine_ = !append_held;
      LockDuskmoorAppend();
      break;
    case HeldRange::Maintenance:
      mine_ = !maintenance_held;
      LockMaintenance();
      break;
    case HeldRange::Account:
      if (record < 0) record = Realm.DuskmoorRecordNumber;
      mine_ = held_record != record;
      if (mine_) HoldDuskmoorRecord(record, false);
      break;
  }
}

Held::~Held() {
  if (!mine_) return;
  switch (what_) {
    case HeldRange::DuskmoorAppend: UnlockDuskmoorAppend(); break;
    case HeldRange::Maintenance: UnlockMaintenance(); break;
    case HeldRange::Account: ReleaseDuskmoorRecord(); break;
  }
}

HeldCallerRecords::HeldCallerRecords() { Take(false); }
HeldCallerRecords::HeldCallerRecords(OrNotTag) { Take(true); }

void HeldCallerRecords::Take(bool mayFail) {
  mine_ = !(held_record == Realm.DuskmoorRecordNumber && PlayerHeld(Realm.PlayerRecordNumber));
  if (mine_) {
    if (!HoldDuskmoorRecord(Realm.DuskmoorRecordNumber, mayFail)) return;
    if (!HoldPlayerRecord(Realm.PlayerRecordNumber, mayFail)) {
      ReleaseDuskmoorRecord();
      return;
    }
  }
  holding_ = true;
  LoadDuskmoor();
  LoadPlayer();
  if (mine_) {
    caller_deal = CallerDeal{.Open = true,
                             .PlayerNumber = Realm.PlayerRecordNumber,
                             .AccountNumber = Realm.DuskmoorRecordNumber,
                             .PlayerBefore = Realm.Player,
                             .AccountBefore = Realm.Duskmoor};
  }
}

HeldCallerRecords::~HeldCallerRecords() {
  if (!holding_ || !mine_) return;
  caller_deal.Open = false;
  ReleasePlayerRecord();
  ReleaseDuskmoorRecord();
}

PlayerRecord& HeldCallerRecords::Player() { return Realm.Player; }
DuskmoorRecord& HeldCallerRecords::Account() { return Realm.Duskmoor; }

PlayerRecord& LoadPlayer() {
  Realm.Player = ReadPlayerRecord(Realm.PlayerRecordNumber);
  return Realm.Player;
}

void SavePlayer() { WritePlayerRecord(Realm.PlayerRecordNumber, Realm.Player); }

bool TrySavePlayer() {
  std::string cause;
  if (!PutPlayerRecord(Realm.PlayerRecordNumber, Realm.Player, &cause)) return false;
  if (InCallerDeal(true, Realm.PlayerRecordNumber)) caller_deal.PlayerWritten = true;
  return true;
}

DuskmoorRecord& LoadDuskmoor() {
  Realm.Duskmoor = ReadDuskmoorRecord(Realm.DuskmoorRecordNumber);
  return Realm.Duskmoor;
}

void SaveDuskmoor() { WriteDuskmoorRecord(Realm.DuskmoorRecordNumber, Realm.Duskmoor); }
