// Every program-wide value a test may change, saved when one of these is made and put back
// when it goes: the host's seams (the search hook and the lock wait bound with them), any
// system call replaced by name, the door's state (its link, guard, keyboard and hooks with
// it), the caller, the sysop console, the realm and the start-up state. Every test runs
// inside one (tests/support/test_main.cpp); a fixture that puts in stand-ins holds its own,
// so what it set is gone when it is.
#pragma once
#include "door/caller.h"
#include "door/console.h"
#include "door/sysop.h"
#include "game/realm.h"
#include "host/seams.h"

class ProgramState {
 public:
  ProgramState();
  ~ProgramState();
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;

 private:
  host::Seams seams_;
  DoorState door_;
  CallerInfoRecord caller_;
  SysopState sysop_;
  RealmState realm_;
};
