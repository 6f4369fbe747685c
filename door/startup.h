// Door start-up: command line, door configuration file, drop file, the caller's link, the
// local console and the status line. Ends the program with a message on any problem.
#pragma once

void DoorStartup(int argc, char** argv);

// The pieces of start-up, for tests.
#include <cstdint>
#include <string>
#include <vector>

#include "door/dropfiles.h"

// Options beginning with "--", taken out of the command line before anything else.
struct StartupOptions {
  std::vector<std::string> Args;  // what is left, in order: config file, then "/L" or an IRQ
  std::string Device;             // --device PATH: the serial device for the drop file's port
  int SocketFd = -1;              // --socket FD: a connected telnet socket from the BBS
  bool Stdio = false;             // --stdio: the caller is on fd 0 and fd 1
  std::string Error;              // a stop text when an option is unknown or malformed
};
StartupOptions TakeLinkOptions(int argc, char** argv);
// --help or --version anywhere on the command line: the usage or the version on stdout, and
// true (the program then ends with nothing else done).
bool PrintInfoOption(int argc, char** argv);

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
// The second argument as an IRQ; stops with the IRQ message outside 0..15.
void TakeIrqOverride(const StartupOptions& options);
// Opens the caller's link the options or the drop file name and installs it in Door.
void OpenCallerLink(const StartupOptions& options);
// Writes a start-up message and ends the program.
[[noreturn]] void StartMessage(const std::string& text);
// The text of the last start-up message (for tests and for the sysop's terminal at exit).
const std::string& LastStartMessage();
// Clears what a previous start-up left (tests run several).
void ResetStartupState();
