// The two record files. PLAYER.DAT (the host game's) is opened and closed around every
// access; duskmoor.dat stays open for the run. Each single read or write holds a lock over
// exactly that record, so two nodes never see a torn record.
//
// A file that cannot be opened ends the program with the notice to both screens; a record
// write that fails (disk full) also ends the program with a notice, so no screen ever
// reports a change that did not reach the disk.
#pragma once
#include <cstdint>
#include <functional>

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

// Whole-file searches. The file is opened once and read in large blocks, each under one
// shared lock over the whole block, and the records are tested in memory on their bytes;
// the first record that passes is read again under its own lock, as ReadPlayerRecord /
// ReadDuskmoorRecord read it, and must pass again (another node may have changed it since
// the block was read). Records from..to-1 are searched; to of -1 means to the end of the
// file as it is when the search starts. Returns the record's number with the record in
// `found`, or -1 when none passes. The test sees RecordSize bytes.
using RecordTest = std::function<bool(const uint8_t* record)>;
// Bytes a search reads at a time: a few system calls a megabyte, another node waits at most
// one such read for a record, and the block stays within the caches. (A megabyte was no
// faster on 100,000 players and lifted the door's peak resident memory by 0.8 MiB.)
constexpr int64_t kSearchBlockBytes = int64_t{256} << 10;
// Accounts the interest pass holds at once (2,048 records of 186 bytes are 93 whole pages).
constexpr int32_t kChangeBlockRecords = 2048;
// Null in the program. A search calls it between its block read and the re-read of a record
// that passed, with the record's number: only there can a test change the record as another
// node could, to show that the record read again is tested again.
extern void (*BeforeSearchReRead)(int32_t record);
int32_t FindPlayerRecord(int32_t from, int32_t to, const RecordTest& test, PlayerRecord& found);
int32_t FindDuskmoorRecord(int32_t from, int32_t to, const RecordTest& test, DuskmoorRecord& found);
// Goes through every record of duskmoor.dat a block at a time: each block is locked
// exclusively, read, changed in memory and, when `change` changed any of its records
// (returned true), written back with one write before it is released. Another node's read
// or write of a record waits for at most one block, and finds it either before or after.
void ChangeEveryDuskmoorRecord(const std::function<bool(DuskmoorRecord&)>& change);

// Between these two calls no other node appends to duskmoor.dat, so a search for a name and
// the append that follows it cannot interleave with another node's: each new player gets
// exactly one record, and no append overwrites another.
void LockDuskmoorAppend();
void UnlockDuskmoorAppend();
// Between these two calls no other node runs the daily maintenance.
void LockMaintenance();
void UnlockMaintenance();
// Holds record n of duskmoor.dat against every other node's reads and writes until
// ReleaseDuskmoorRecord, so a read-change-write in between is never interleaved. Reads and
// writes of that record in between take no lock of their own.
void HoldDuskmoorRecord(int32_t n);
void ReleaseDuskmoorRecord();
// The same for record n of PLAYER.DAT, which stays open while it is held. A node holding
// both takes duskmoor.dat's first, so two nodes never wait for each other.
void HoldPlayerRecord(int32_t n);
void ReleasePlayerRecord();
// The caller's account and player record held for as long as this lives: read them again
// inside, change and write them, and no other node's write can come in between. Never held
// across a wait for the caller.
class HeldCallerRecords {
 public:
  HeldCallerRecords();
  ~HeldCallerRecords();
  HeldCallerRecords(const HeldCallerRecords&) = delete;
  HeldCallerRecords& operator=(const HeldCallerRecords&) = delete;
};

// Shorthands for the caller's own records (Realm.PlayerRecordNumber / DuskmoorRecordNumber):
// read into Realm.Player / Realm.Duskmoor and return it, or write Realm.Player / Realm.Duskmoor.
PlayerRecord& LoadPlayer();
void SavePlayer();
DuskmoorRecord& LoadDuskmoor();
void SaveDuskmoor();
