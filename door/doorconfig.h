// The door configuration file and the drop file it leads to (or the local logon instead),
// read at start-up into the globals below and CallerInfo.
#pragma once
#include <cstdint>
#include <string>

#include "door/dropfiles.h"
#include "door/options.h"

// Start-up results besides CallerInfo.
extern DoorConfigFile DoorConfig;
extern DropFileLine DropLine;
extern bool LocalLogon;
// A nonstandard IRQ from the command line. It is checked as it always was, and has no other
// effect on Linux, where the kernel's serial driver owns the interrupt.
extern int16_t IrqOverride;

// Command line, configuration file and drop file (or the local logon). Ends the program
// with a start-up message on any problem.
void ReadDoorConfig(const StartupOptions& options);
// Where --dropfile PATH points: the folder (ending in a separator) and the file name, empty
// when PATH is a folder and the BBS type's own name is meant.
void SplitDropFilePath(const std::string& path, std::string* dir, std::string* name);
// The second argument as an IRQ; stops with the IRQ message outside 0..15.
void TakeIrqOverride(const StartupOptions& options);
// Clears what a previous start-up read (tests run several).
void ResetDoorConfig();
