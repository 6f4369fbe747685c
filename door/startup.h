// Door start-up: the command line, the door configuration file and the drop file (or a local
// logon), the caller's line, the local console and the status line, in that order. Ends the
// program with a message on any problem. Each step has a file of its own (the headers below);
// the end of a call is door/ending.h.
#pragma once
#include "door/callerline.h"
#include "door/doorconfig.h"
#include "door/ending.h"
#include "door/options.h"
#include "door/stopreport.h"

void DoorStartup(int argc, char** argv);

// The pieces of start-up, for tests.

// Gives the console what it calls up into the door layer: the sysop key handler, the status
// line and the sysop's terminal.
void InstallConsoleHooks();
// Clears what a previous start-up left (tests run several).
void ResetStartupState();
