// Ending the program. Every way out throws ProgramEnd, which unwinds to main; main then runs
// the exit chain (latest step first: the game's clean-up, then DoorExit) and returns 0.
// Nothing deep in the program calls exit(), so a whole run can be driven inside a test.
#pragma once

struct ProgramEnd {};

// Inline, so the unwinder has one frame less to pass on the way to main.
[[noreturn]] inline void EndProgram() { throw ProgramEnd{}; }

using ExitStep = void (*)();
// Adds a step in front of those already chained.
void ChainExitStep(ExitStep step);
// Runs every chained step once, newest first, and empties the chain.
void RunExitChain();
