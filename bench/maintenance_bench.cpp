// The daily maintenance on a realm of 100,000 accounts: the first caller of a new day pays
// every account its interest. Beside it, the same entry on a day the maintenance already ran,
// and duskmoor.dat read once (and read and written once), which the maintenance cannot beat.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "bench/bench_realm.h"
#include "host/textfile.h"
#include "records/records.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  char buffer[1 << 16];
  ssize_t got;
  while (fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(got));
  if (fd >= 0) close(fd);
  return bytes;
}

bool WriteAll(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return ok;
}

// Player 1 enters and leaves; with newDay the maintenance runs first. Every account's gold
// is put back between runs, so each run pays interest on all of them.
void EnterAndLeave(benchmark::State& state, bool newDay) {
  const int accounts = static_cast<int>(state.range(0));
  bench::BenchRealm realm(accounts, true);
  const std::string original = ReadAll(realm.DuskmoorFile());
  const int today = realm.clock.Now().Day;
  const std::string otherDay = std::to_string(today == 1 ? 2 : today - 1);
  for (auto _ : state) {
    state.PauseTiming();
    if (!WriteAll(realm.DuskmoorFile(), original)) {
      state.SkipWithError("cannot put duskmoor.dat back");
      break;
    }
    host::WriteLines(realm.Dir() + "duskmoor.mnt", {newDay ? otherDay : std::to_string(today)});
    state.ResumeTiming();
    if (!realm.Visit(1, "\rX")) {
      state.SkipWithError("the visit did not leave through X");
      break;
    }
  }
  // Proof the maintenance ran (or did not): the last account's gold moved only on a new day.
  const std::string after = ReadAll(realm.DuskmoorFile());
  if (newDay == (after.substr(after.size() - DuskmoorRecord::Size) ==
                 original.substr(original.size() - DuskmoorRecord::Size)))
    state.SkipWithError(newDay ? "no interest was paid" : "the maintenance ran on the same day");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(original.size()));
}

void BM_DailyMaintenance(benchmark::State& state) { EnterAndLeave(state, true); }
BENCHMARK(BM_DailyMaintenance)->Arg(100000)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

void BM_EntryWithoutMaintenance(benchmark::State& state) { EnterAndLeave(state, false); }
BENCHMARK(BM_EntryWithoutMaintenance)->Arg(100000)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

// Baselines: duskmoor.dat read once, and read and written back once, in 64 KiB pieces.
void BaselineDuskmoorFile(benchmark::State& state, bool writeBack) {
  const int accounts = static_cast<int>(state.range(0));
  bench::BenchRealm realm(accounts, true);
  static char buffer[1 << 16];
  int64_t total = 0;
  for (auto _ : state) {
    int fd = open(realm.DuskmoorFile().c_str(), writeBack ? O_RDWR : O_RDONLY);
    off_t at = 0;
    ssize_t got;
    while ((got = pread(fd, buffer, sizeof buffer, at)) > 0) {
      if (writeBack && pwrite(fd, buffer, static_cast<size_t>(got), at) != got) {
        state.SkipWithError("pwrite failed");
        break;
      }
      at += got;
      total += got;
    }
    close(fd);
  }
  benchmark::DoNotOptimize(total);
  state.SetBytesProcessed(total);
}

void BM_BaselineReadDuskmoor(benchmark::State& state) { BaselineDuskmoorFile(state, false); }
BENCHMARK(BM_BaselineReadDuskmoor)->Arg(100000)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

void BM_BaselineReadWriteDuskmoor(benchmark::State& state) { BaselineDuskmoorFile(state, true); }
BENCHMARK(BM_BaselineReadWriteDuskmoor)->Arg(100000)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);

}  // namespace
