#include "host/random.h"

#include <unistd.h>

#include "host/clock.h"
#include "host/syscalls.h"
#include "host/seams.h"

namespace host {

namespace {
SeededRandom default_source;

// splitmix64's finalizer: a bijection that spreads every input bit over the whole word.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
}  // namespace

uint64_t SeededRandom::Next() { return Mix(state_ += 0x9e3779b97f4a7c15ULL); }

void SeededRandom::Seed(uint32_t seed) {
  // The new state depends on the old one and on the seed through the mixer, so seeding twice
  // with the same value moves the state on instead of back to where the first seed put it.
  state_ = Mix(state_ ^ Mix(seed + 0x9e3779b97f4a7c15ULL));
}

uint32_t SeededRandom::Below(uint32_t n) {
  if (n == 0) return 0;
  uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  uint64_t v;
  do {
    v = Next();
  } while (v >= limit);
  return static_cast<uint32_t>(v % n);
}

RandomSource& TheRandom() { return Seam.Random ? *Seam.Random : default_source; }

}  // namespace host

int32_t RandomBelow(int32_t n) {
  if (n <= 0) return 0;
  return static_cast<int32_t>(host::TheRandom().Below(static_cast<uint32_t>(n)));
}

void SeedRandom() {
  host::DateTime t = host::TheClock().Now();
  // Time of day in hundredths, as the PC tick-based seed was.
  uint32_t seed = static_cast<uint32_t>(((t.Hour * 60 + t.Minute) * 60 + t.Second) * 100 + t.Hundredths);
  host::TheRandom().Seed(seed);
}

void SeedRandomForRun(int node) {
  host::Clock& c = host::TheClock();
  const host::DateTime t = c.Now();
  host::RandomSource& r = host::TheRandom();
  r.Seed(static_cast<uint32_t>(((t.Hour * 60 + t.Minute) * 60 + t.Second) * 100 + t.Hundredths));
  r.Seed(static_cast<uint32_t>(c.MonotonicMs()));
  r.Seed(static_cast<uint32_t>(host::sys::Getpid()));
  r.Seed(static_cast<uint32_t>(node));
}
