#include "door/exit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string ran;

// Every way out ends in the same chain: the newest step first, each once, and a step that
// ends the program again (the link is gone, the guard fires) does not cost the ones behind.
TEST(ExitChain, RunsNewestFirstOnceEachEvenWhenAStepEndsTheProgramAgain) {
  ran.clear();
  ChainExitStep([] { ran += "door "; });
  ChainExitStep([] {
    ran += "game ";
    EndProgram();
  });
  ChainExitStep([] { ran += "last-chained "; });
  RunExitChain();
  EXPECT_EQ(ran, "last-chained game door ");
  RunExitChain();  // emptied: nothing runs twice
  EXPECT_EQ(ran, "last-chained game door ");
}

bool ending_inside_test = false;

// The end of a run travels to the entry point as ProgramEnd, past whatever is in between,
// and never leaves the process from where it was called (that would end this test with
// status 0, so an exit() meanwhile is made to fail it).
TEST(ExitChain, EndProgramReachesTheCallerAsProgramEnd) {
  std::atexit([] {
    if (ending_inside_test) std::_Exit(3);
  });
  bool unwound = false;
  struct Frame {
    bool& flag;
    ~Frame() { flag = true; }
  };
  auto deep = [&] {
    Frame f{unwound};
    EndProgram();
  };
  ending_inside_test = true;
  EXPECT_THROW(deep(), ProgramEnd);
  ending_inside_test = false;
  EXPECT_TRUE(unwound);
}

}  // namespace
