// One record read-change-write as every location does it (PLAYER.DAT opened and closed
// around each access, duskmoor.dat kept open, a lock over the record for each read and each
// write), beside the same reads and writes without the game's file layer as the baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "bench/bench_realm.h"
#include "game/files.h"
#include "game/realm.h"
#include "records/records.h"

namespace {

constexpr int kPlayers = 1000;

void BM_PlayerReadChangeWrite(benchmark::State& state) {
  bench::BenchRealm realm(kPlayers, false);
  Realm = RealmState{};
  Realm.Config.HostGameDir = realm.Dir() + "lord/";
  int32_t n = 0;
  for (auto _ : state) {
    PlayerRecord r = ReadPlayerRecord(n);
    r.SetGold(r.Gold() + 1);
    WritePlayerRecord(n, r);
    n = (n + 1) % kPlayers;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayerReadChangeWrite);

void BM_DuskmoorReadChangeWrite(benchmark::State& state) {
  bench::BenchRealm realm(kPlayers, true);
  Realm = RealmState{};
  OpenDuskmoorFile();
  int32_t n = 0;
  for (auto _ : state) {
    DuskmoorRecord r = ReadDuskmoorRecord(n);
    r.SetMoolaGold(r.MoolaGold() + 1);
    WriteDuskmoorRecord(n, r);
    n = (n + 1) % kPlayers;
  }
  CloseDuskmoorFile();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DuskmoorReadChangeWrite);

// Baseline: open, pread, pwrite, close of the same record, no locks.
void BM_BaselinePlayerPreadPwrite(benchmark::State& state) {
  bench::BenchRealm realm(kPlayers, false);
  const std::string path = realm.PlayerFile();
  int32_t n = 0;
  PlayerRecord r;
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDWR);
    off_t at = static_cast<off_t>(n) * PlayerRecord::Size;
    if (pread(fd, r.Bytes.data(), PlayerRecord::Size, at) != static_cast<ssize_t>(PlayerRecord::Size))
      state.SkipWithError("short read");
    r.SetGold(r.Gold() + 1);
    if (pwrite(fd, r.Bytes.data(), PlayerRecord::Size, at) != static_cast<ssize_t>(PlayerRecord::Size))
      state.SkipWithError("short write");
    close(fd);
    n = (n + 1) % kPlayers;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BaselinePlayerPreadPwrite);

}  // namespace
