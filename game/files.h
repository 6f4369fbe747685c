// The two record files. PLAYER.DAT (the host game's) is opened and closed around every
// access; duskmoor.dat stays open for the run. Each single read or write holds a lock over
// exactly that record, so two nodes never see a torn record.
//
// A file that cannot be opened ends the program with the notice to both screens; a record
// write that fails (disk full) also ends the program with a notice, so no screen ever
// reports a change that did not reach the disk.
#pragma once
#include <cstdint>

#include "records/records.h"

int32_t PlayerRecordCount();
PlayerRecord ReadPlayerRecord(int32_t n);
void WritePlayerRecord(int32_t n, const PlayerRecord& r);

void OpenDuskmoorFile();
void CloseDuskmoorFile();
int32_t DuskmoorRecordCount();
DuskmoorRecord ReadDuskmoorRecord(int32_t n);
// n of -1 appends and sets Realm.DuskmoorRecordNumber to the new record's number.
void WriteDuskmoorRecord(int32_t n, const DuskmoorRecord& r);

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

// Shorthands for the caller's own records (Realm.PlayerRecordNumber / DuskmoorRecordNumber):
// read into Realm.Player / Realm.Duskmoor and return it, or write Realm.Player / Realm.Duskmoor.
PlayerRecord& LoadPlayer();
void SavePlayer();
DuskmoorRecord& LoadDuskmoor();
void SaveDuskmoor();
