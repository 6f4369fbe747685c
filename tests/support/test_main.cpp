// The tests' entry point: each test runs inside a ProgramState, so nothing one test sets of
// the program's seams or program-wide values reaches the next.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/program_state.h"

namespace {

class EachTestInItsOwnState : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { state_ = std::make_unique<ProgramState>(); }
  void OnTestEnd(const testing::TestInfo&) override { state_.reset(); }
  std::unique_ptr<ProgramState> state_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new EachTestInItsOwnState);
  return RUN_ALL_TESTS();
}
