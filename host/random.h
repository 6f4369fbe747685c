// The random source behind RandomBelow and SeedRandom. Tests swap in a source that can be
// told the next results, so every random event of a visit can be forced and repeated.
#pragma once
#include <cstddef>
#include <cstdint>

namespace host {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Seed(uint32_t seed) = 0;
  virtual uint32_t Below(uint32_t n) = 0;  // 0..n-1; n of 0 gives 0
};

// A small uniform generator (splitmix64 with rejection, so no modulo bias). Its state lasts
// for the run: Seed stirs the seed into it instead of replacing it, so a seed given twice
// (the same hundredth of a second) never replays the draws that followed the first.
class SeededRandom : public RandomSource {
 public:
  SeededRandom() = default;
  explicit SeededRandom(uint64_t state) : state_(state) {}
  void Seed(uint32_t seed) override;
  uint32_t Below(uint32_t n) override;

 private:
  uint64_t Next();
  uint64_t state_ = 0x853c49e6748fea9bULL;
};

// Seam.Random (host/seams.h), else the program's own generator.
RandomSource& TheRandom();

}  // namespace host

// A uniform integer from 0 to n - 1.
int32_t RandomBelow(int32_t n);
// Stirs the time of day into the generator.
void SeedRandom();
// Once at start-up: the clock, the process and the node stirred in, so nodes started in the
// same moment do not draw alike.
void SeedRandomForRun(int node);
