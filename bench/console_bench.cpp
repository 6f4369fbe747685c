// The local ANSI interpreter and the door's screen output: bytes per second through the
// interpreter alone, and through DoorWrite to both screens, beside a plain copy of the same
// bytes into a buffer as the baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/bench_realm.h"
#include "door/console.h"

namespace {

// A full door screen as the game writes it: colours, cursor moves and text.
std::string MenuScreen() {
  std::string s = "\x1b[2J\x1b[1;1H";
  for (int row = 1; row <= 20; ++row) {
    s += "\x1b[" + std::to_string(row) + ";10H";
    s += "\x1b[0;1;32;40m<\x1b[0;1;33;40m" + std::string(1, static_cast<char>('A' + row)) + "\x1b[0;1;32;40m>";
    s += "\x1b[0;32;40mSome menu item text that fills the row well enough\r\n";
  }
  s += "\x1b[0;5;1;31;40mBlinking\x1b[0;37;40m\tTab\x08\x08 done\r\n";
  return s;
}

void BM_LocalAnsiInterpreter(benchmark::State& state) {
  const std::string screen = MenuScreen();
  DoorConsoleReset();
  for (auto _ : state) {
    LocalWrite(screen);
    benchmark::DoNotOptimize(Door.Screen.Cells.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(screen.size()));
  DoorConsoleReset();
}
BENCHMARK(BM_LocalAnsiInterpreter);

// Both screens: the local interpreter and the caller's link.
void BM_DoorWriteRemote(benchmark::State& state) {
  const std::string screen = MenuScreen();
  DoorConsoleReset();
  bench::ScriptLink link;
  Door.Link = &link;
  Door.ForceRemote = true;
  for (auto _ : state) {
    DoorWrite(screen);
    benchmark::DoNotOptimize(link.Sent());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(screen.size()));
  DoorConsoleReset();
}
BENCHMARK(BM_DoorWriteRemote);

// Baseline: the same bytes copied into a buffer the size of the text screen.
void BM_BaselineCopy(benchmark::State& state) {
  const std::string screen = MenuScreen();
  static char buffer[8192];
  for (auto _ : state) {
    std::memcpy(buffer, screen.data(), screen.size() < sizeof buffer ? screen.size() : sizeof buffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(screen.size()));
}
BENCHMARK(BM_BaselineCopy);

}  // namespace
