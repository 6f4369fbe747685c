// Realm entry: configuration, the info file, the caller's two records, the daily counters,
// the once-a-day maintenance, the log and the closing draws.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Runs once per run before the town gate; returns with every run-wide value set, or ends
// the program.
void EnterRealm();

// A stored name matches the caller's as it is, or followed by one blank or one CR.
bool NameMatches(std::string_view stored, std::string_view callerName);
// The day's interest a balance earns, or 0 when it earns nothing. Exact for any balance
// (no 32-bit overflow); never lifts the balance above maxBalance.
int32_t DailyInterest(int32_t balance, int16_t rate, int32_t maxBalance);
// Pays the day's interest to every account at the first entry of a day, on whichever node;
// at most once a day however many nodes enter together.
void DailyMaintenance();
// duskmoor.mnt beside duskmoor.dat, or beside the file it leads to when it is a symbolic link.
std::string MaintenanceFilePath();
// Empties duskmoor.log when it has grown beyond 250,000 bytes.
void KeepLogSmall();
