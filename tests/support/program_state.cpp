#include "tests/support/program_state.h"

#include "door/startup.h"
#include "host/syscalls.h"

ProgramState::ProgramState() : seams_(host::Seam), door_(Door), caller_(CallerInfo), sysop_(Sysop), realm_(Realm) {}

ProgramState::~ProgramState() {
  // Start-up keeps its state to itself; what a test leaves of it goes back to what a run
  // starts with, before the door's state (whose link it may close) is put back.
  ResetStartupState();
  Realm = realm_;
  Sysop = sysop_;
  CallerInfo = caller_;
  Door = door_;
  host::Seam = seams_;
  host::RestoreSystemCalls();
}
