// The random source behind RandomBelow and SeedRandom. Tests swap in a source that can be
// told the next results, so every random event of a visit can be forced and repeated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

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

// Repeatable: seeds are ignored, queued results come first, then a fixed-seed generator.
// Every range asked for is kept, so a test can see that a draw asks for the range it should;
// a queued result that is not below the range asked for is kept as a misfit (and given
// modulo n), since a draw asking for the wrong range would otherwise go unseen.
class TestRandom : public RandomSource {
 public:
  void Push(uint32_t value) { queued_.push_back(value); }
  void Seed(uint32_t) override {}
  uint32_t Below(uint32_t n) override;
  size_t Queued() const { return queued_.size(); }
  const std::vector<uint32_t>& Asked() const { return asked_; }  // each draw's n, in order
  void ForgetAsked() { asked_.clear(); }
  // "value V queued for a draw below N" for each queued result that did not fit.
  const std::vector<std::string>& Misfits() const { return misfits_; }

 private:
  std::deque<uint32_t> queued_;
  std::vector<uint32_t> asked_;
  std::vector<std::string> misfits_;
  SeededRandom fallback_;
};

RandomSource& TheRandom();
void SetRandom(RandomSource* source);  // nullptr restores the default generator

}  // namespace host

// A uniform integer from 0 to n - 1.
int32_t RandomBelow(int32_t n);
// Stirs the time of day into the generator.
void SeedRandom();
// Once at start-up: the clock, the process and the node stirred in, so nodes started in the
// same moment do not draw alike.
void SeedRandomForRun(int node);
