// The two record files. PLAYER.DAT (the host game's) is opened and closed around every
// access; duskmoor.dat stays open for the run. Each single read or write holds a lock over
// exactly that record, so two nodes never see a torn record.
//
// A file that cannot be opened ends the program with the notice to both screens; a record
// write that fails (disk full) also ends the program with a notice, so no screen ever
// reports a change that did not reach the disk.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "host/recordfile.h"
#include "records/records.h"

int32_t PlayerRecordCount();
// One try at opening PLAYER.DAT as every access does, without ending the program: for
// dmdoor --check.
host::OpenStatus TryOpenPlayerFile(host::RecordFile& f);
std::string PlayerFilePath();
// duskmoor.dat in the current folder, as found there without regard to case.
std::string DuskmoorFilePath();
PlayerRecord ReadPlayerRecord(int32_t n);
void WritePlayerRecord(int32_t n, const PlayerRecord& r);

void OpenDuskmoorFile();
void CloseDuskmoorFile();
int32_t DuskmoorRecordCount();
DuskmoorRecord ReadDuskmoorRecord(int32_t n);
// n of -1 appends and sets Realm.DuskmoorRecordNumber to the new record's number.
void WriteDuskmoorRecord(int32_t n, const DuskmoorRecord& r);

// Whole-file searches. The file is opened once and read in large blocks, several blocks
// under one shared lock (kSearchLockBytes), and the records are tested in memory on their
// bytes; the first record that passes is read again under its own lock, as
// ReadPlayerRecord / ReadDuskmoorRecord read it, and must pass again (another node may have
// changed it since the block was read). Records from..to-1 are searched; to of -1 means to
// the end of the file as it is when the search starts. Returns the record's number with the
// record in `found`, or -1 when none passes. The test sees RecordSize bytes.
using RecordTest = std::function<bool(const uint8_t* record)>;
// Bytes a search reads at a time: a few system calls a megabyte, and the block stays within
// the caches. (A megabyte was no faster on 100,000 players and lifted the door's peak
// resident memory by 0.8 MiB.)
constexpr int64_t kSearchBlockBytes = int64_t{256} << 10;
// Bytes a search holds under one shared lock, read a block at a time: another node waits for
// at most these reads (a few milliseconds from the disk) before it may change a record.
constexpr int64_t kSearchLockBytes = int64_t{4} << 20;
// Accounts the interest pass holds at once (2,048 records of 186 bytes are 93 whole pages).
constexpr int32_t kChangeBlockRecords = 2048;
// Accounts the interest pass holds under one exclusive lock: whole blocks, within
// kSearchLockBytes.
constexpr int64_t kChangeLockRecords =
    kChangeBlockRecords * std::max<int64_t>(1, kSearchLockBytes / (int64_t{kChangeBlockRecords} * int64_t{DuskmoorRecord::Size}));
// A search calls host::Seam.BeforeSearchReRead (null in the program) between its block read
// and the re-read of a record that passed.
int32_t FindPlayerRecord(int32_t from, int32_t to, const RecordTest& test, PlayerRecord& found);
int32_t FindDuskmoorRecord(int32_t from, int32_t to, const RecordTest& test, DuskmoorRecord& found);
// The same searches for the record of a name, as NameMatches matches it (the caller's player
// and account at entry), tested without a call through a RecordTest on every record.
int32_t FindPlayerNamed(std::string_view name, PlayerRecord& found);
int32_t FindAccountNamed(int32_t from, int32_t to, std::string_view name, DuskmoorRecord& found);
// Goes through every record of duskmoor.dat a block at a time: each block is locked
// exclusively, read, changed in memory and, when `change` changed any of its records
// (returned true), written back with one write before it is released. Several blocks share
// one lock (kSearchLockBytes of them at most). Another node's read or write of a record waits
// for at most those blocks, and finds it either before or after.
void ChangeEveryDuskmoorRecord(const std::function<bool(DuskmoorRecord&)>& change);
// The same, a block at a time: `change` gets `count` records' bytes in place, and returns
// whether it changed any.
void ChangeEveryDuskmoorBlock(const std::function<bool(uint8_t* records, int64_t count)>& change);

// What a Held keeps from every other node while it lives.
enum class HeldRange {
  // Appends to duskmoor.dat: a search for a name and the append that follows it cannot
  // interleave with another node's, so each new player gets exactly one record.
  DuskmoorAppend,
  // The daily maintenance: one node at a time runs it.
  Maintenance,
  // One record of duskmoor.dat (reads and writes of it inside take no lock of their own).
  Account,
};
// The one scoped form of every lock the game keeps over more than one read or write. A
// wait for the caller never happens while one lives. A second Held of the same kind
// inside the first holds nothing more and lets go of nothing.
class Held {
 public:
  // For an Account: record n of duskmoor.dat; -1 is the caller's own.
  explicit Held(HeldRange what, int32_t record = -1);
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  HeldRange what_;
  bool mine_ = false;  // false when an enclosing Held already holds it
};

// The one way the game changes the caller's records: both held (the account first, then the
// player; every node takes them in that order, so two never wait for each other), read
// again into Realm.Duskmoor and Realm.Player, checked and written inside, and let go before
// anything waits for the caller. No other node's write comes between the re-read and the
// writes. A write inside that fails ends the run as any failed write does, but first puts
// back what the writes before it changed, as it was read here: both files show the state
// before the deal, never half of it.
class HeldCallerRecords {
 public:
  // A lock another node or program keeps past the bound ends the run (as any access would).
  HeldCallerRecords();
  // Or, with OrNot, comes back without the records: Holding() is false and nothing was read.
  enum OrNotTag { OrNot };
  explicit HeldCallerRecords(OrNotTag);
  ~HeldCallerRecords();
  HeldCallerRecords(const HeldCallerRecords&) = delete;
  HeldCallerRecords& operator=(const HeldCallerRecords&) = delete;
  bool Holding() const { return holding_; }
  PlayerRecord& Player();
  DuskmoorRecord& Account();

 private:
  void Take(bool mayFail);
  bool holding_ = false;
  bool mine_ = false;
};

// Shorthands for the caller's own records (Realm.PlayerRecordNumber / DuskmoorRecordNumber):
// read into Realm.Player / Realm.Duskmoor and return it, or write Realm.Player / Realm.Duskmoor.
PlayerRecord& LoadPlayer();
void SavePlayer();
// SavePlayer that reports a failed write (false) instead of ending the run, for a change
// that must first be undone elsewhere (nothing is put back for it).
bool TrySavePlayer();
DuskmoorRecord& LoadDuskmoor();
void SaveDuskmoor();
