// Whole runs of the game, driven in the process by a scripted caller: a short visit (gate,
// menu, status, bank, leave), and realm entry against PLAYER.DAT and duskmoor.dat of
// growing size with the caller as the last player, beside reading the same bytes once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "bench/bench_realm.h"
#include "host/textfile.h"

namespace {

// Gate, status, bank, then X.
const char* const kVisit = "\rV\rBQX";

void BM_WholeVisit(benchmark::State& state) {
  bench::BenchRealm realm(10, true);
  uint64_t sent = 0;
  for (auto _ : state) {
    if (!realm.Visit(3, kVisit)) {
      state.SkipWithError("the visit did not leave through X");
      break;
    }
    state.PauseTiming();
    realm.ResetEntries();
    state.ResumeTiming();
  }
  sent = realm.link.Sent();
  state.counters["bytes_sent_per_visit"] =
      benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeVisit)->Unit(benchmark::kMicrosecond);

// Entry and straight out: the cost is finding the caller's two records.
void BM_RealmEntry(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  bench::BenchRealm realm(players, true);
  for (auto _ : state) {
    if (!realm.Visit(players, "\rX")) {
      state.SkipWithError("the visit did not leave through X");
      break;
    }
    state.PauseTiming();
    realm.ResetEntries();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          (host::FileSize(realm.PlayerFile()) + host::FileSize(realm.DuskmoorFile())));
}
BENCHMARK(BM_RealmEntry)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

// Baseline: both files read once, front to back.
void BM_BaselineReadBothFiles(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  bench::BenchRealm realm(players, true);
  static char buffer[1 << 16];
  int64_t total = 0;
  for (auto _ : state) {
    for (const std::string& path : {realm.PlayerFile(), realm.DuskmoorFile()}) {
      int fd = open(path.c_str(), O_RDONLY);
      ssize_t got;
      while ((got = read(fd, buffer, sizeof buffer)) > 0) total += got;
      close(fd);
    }
  }
  benchmark::DoNotOptimize(total);
  state.SetBytesProcessed(total);
}
BENCHMARK(BM_BaselineReadBothFiles)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

}  // namespace
