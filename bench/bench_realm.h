// A realm in a temporary directory for the benchmarks: PLAYER.DAT with any number of
// players, duskmoor.1, and a door whose caller plays a script and hangs up at its end, with
// a clock, random source and waiter that never sleep.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "door/console.h"
#include "host/clock.h"
#include "host/random.h"
#include "host/wait.h"
#include "tests/support/doubles.h"

namespace bench {

// Repeated runs reported as their median, mean, spread (standard deviation, min and max)
// instead of one figure: the large-realm benchmarks take only a few iterations a run.
inline void Repeated(benchmark::internal::Benchmark* b) {
  b->Repetitions(9)
      ->MinTime(0.2)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// Counts what the door sends and types the script; carrier drops when the script is used up.
class ScriptLink : public SerialLink {
 public:
  void Type(const std::string& keys) { keys_ = keys, pos_ = 0; }
  void SendByte(uint8_t) override { ++sent_; }
  bool ByteReady() override { return pos_ < keys_.size(); }
  int16_t ReadByte() override { return pos_ < keys_.size() ? static_cast<uint8_t>(keys_[pos_++]) : -1; }
  bool CarrierPresent() override { return pos_ < keys_.size(); }
  void Flush() override { ++flushes_; }
  uint64_t Sent() const { return sent_; }
  uint64_t Flushes() const { return flushes_; }

 private:
  std::string keys_;
  size_t pos_ = 0;
  uint64_t sent_ = 0, flushes_ = 0;
};

// Every draw gives its highest value, so no place is closed and no chance event (a lost bag,
// a robber caught) breaks into the script.
class HighestRandom : public host::RandomSource {
 public:
  void Seed(uint32_t) override {}
  uint32_t Below(uint32_t n) override { return n == 0 ? 0 : n - 1; }
};

class BenchRealm {
 public:
  // players records in PLAYER.DAT, named "PLAYER 1" .. "PLAYER n"; accounts of as many
  // in duskmoor.dat when withAccounts.
  BenchRealm(int players, bool withAccounts);
  ~BenchRealm();
  BenchRealm(const BenchRealm&) = delete;
  BenchRealm& operator=(const BenchRealm&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string PlayerFile() const { return dir_ + "lord/PLAYER.DAT"; }
  std::string DuskmoorFile() const { return dir_ + "duskmoor.dat"; }

  // One whole run of the game for player n (1-based) typing keys: realm entry, the town
  // gate, the main menu and whatever the keys do. Returns true when the run left the town
  // through X (the exited line was logged), false when it ended another way.
  bool Visit(int player, const std::string& keys);
  // Lets the last visitor in again today (the town counts entries per day).
  void ResetEntries();

  ScriptLink link;
  host::TestClock clock;
  HighestRandom random;
  host::TestWaiter waiter;

 private:
  std::string dir_, old_cwd_;
  int players_;
};

}  // namespace bench
