// dmdoor: the door layer starts, then the game; every way out unwinds here as ProgramEnd,
// the exit chain runs (the game's clean-up, then the door's) and the exit code is 0.
#include "door/exit.h"
#include "door/startup.h"
#include "game/town.h"

int main(int argc, char** argv) {
  if (PrintInfoOption(argc, argv)) return 0;
  try {
    DoorStartup(argc, argv);
    GameMain();
  } catch (const ProgramEnd&) {
  } catch (...) {
    // Still hand the line back cleanly.
  }
  RunExitChain();
  return 0;
}
