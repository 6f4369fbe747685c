#include "door/exit.h"

#include <vector>

namespace {
std::vector<ExitStep> chain;
}

void ChainExitStep(ExitStep step) { chain.push_back(step); }

void RunExitChain() {
  while (!chain.empty()) {
    ExitStep step = chain.back();
    chain.pop_back();
    // A step that ends the program again must not stop the steps behind it.
    try {
      step();
    } catch (const ProgramEnd&) {
    }
  }
}
