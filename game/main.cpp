// dmdoor: the door layer starts, then the game; every way out unwinds here as ProgramEnd,
// the exit chain runs (the game's clean-up, then the door's) and the exit code is 0.
#include <exception>

#include "door/exit.h"
#include "door/setupcheck.h"
#include "door/startup.h"
#include "game/setupcheck.h"
#include "game/town.h"

int main(int argc, char** argv) {
  if (PrintInfoOption(argc, argv)) return 0;
  // The set-up looked at instead of run: the only exit status that is not 0.
  if (HasCheckOption(argc, argv)) return RunSetupCheck(argc, argv);
  try {
    DoorStartup(argc, argv);
    GameMain();
  } catch (const ProgramEnd&) {
  } catch (const std::exception& e) {
    // Said on both screens and in the log, then the line is still handed back cleanly.
    UnexpectedStop(e.what());
  } catch (...) {
    UnexpectedStop("unknown");
  }
  RunExitChain();
  return 0;
}
