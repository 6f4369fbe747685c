// Door start-up: command line, door configuration file, drop file, the caller's link, the
// local console and the status line. Ends the program with a message on any problem.
#pragma once

void DoorStartup(int argc, char** argv);
// Exit step: colour reset, the link handed back with DTR raised, status rows cleared.
void DoorExit();

// The pieces of start-up, for tests.

// Gives the console what it calls up into the door layer: the sysop key handler, the status
// line and the sysop's terminal.
void InstallConsoleHooks();
#include <cstdint>
#include <string>
#include <vector>

#include "door/dropfiles.h"

// Options beginning with "--", taken out of the command line before anything else.
struct StartupOptions {
  std::vector<std::string> Args;  // what is left, in order: config file, then "/L" or an IRQ
  std::string Device;             // --device PATH: the serial device for the drop file's port
  int SocketFd = -1;              // --socket FD: a connected telnet socket from the BBS
  int SocketNamed = -1;           // the number given with --socket, whether open or not
  bool Stdio = false;             // --stdio: the caller is on fd 0 and fd 1
  std::string Connect;            // --connect HOST:PORT: a port the BBS listens on for the door
  bool Raw = false;               // --raw: no telnet layer on a socket link
  bool Console = false;           // --console: the sysop's console on the door's terminal
  std::string DropFile;           // --dropfile PATH: the drop file itself, or its folder
  std::string Dir;                // --dir PATH: the door's folder, entered before anything is read
  bool DirGiven = false;          // --dir appeared (even without a usable value)
  int16_t Node = 0;               // --node N: the node, where the drop file gives none; 0 = not given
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
// Where --dropfile PATH points: the folder (ending in a separator) and the file name, empty
// when PATH is a folder and the BBS type's own name is meant.
void SplitDropFilePath(const std::string& path, std::string* dir, std::string* name);
// How long --connect waits for the BBS to answer.
constexpr int kConnectTimeoutMs = 5000;
// The second argument as an IRQ; stops with the IRQ message outside 0..15.
void TakeIrqOverride(const StartupOptions& options);
// The link of --socket or --connect, made at once so start-up stops reach the caller too.
void OpenOptionLink(const StartupOptions& options);
// The drop file puts the caller on a line of his own (any port but 0, or DOOR32.SYS comm
// type 1), and the stop when no option names that line.
bool RemoteSerialCall();
// DOOR32.SYS comm type 1 with the BBS's own open serial line as the handle.
bool Door32SerialHandle();
std::string SerialCallStopText();
// DOOR32.SYS comm type 0, and the stop when no option names the caller's line.
bool Door32SaysLocal();
std::string Door32LocalStopText();
// Opens the caller's link the options or the drop file name and installs it in Door.
void OpenCallerLink(const StartupOptions& options);
// Writes a start-up message and ends the program: on the local console (or standard error
// when the caller is on our standard output, unless that is the caller's line too), on the
// caller's line in code page 437 when there is one, and with the date and time in
// duskmoor.log once start-up is in the door's folder.
// cause, when not empty, is what the sysop needs beyond the caller's text: the file's path as
// it is on disk and the system's reason ("/home/bbs/door.cfg: Permission denied"). It goes
// to duskmoor.log and standard error only; the caller's screen keeps the text alone.
[[noreturn]] void StartMessage(const std::string& text, const std::string& cause = "");
// The line StartMessage appends to duskmoor.log.
std::string StartStopLogLine(const std::string& text, const std::string& cause = "");
// The way the game's stops reach the sysop, as start-up's do (the door is in its folder by
// then): logLine appended to duskmoor.log, and errLine written to standard error unless
// that is the caller's line (beside the sysop's console, once the door has given the
// terminal back). With holdScreen the caller's last screen is kept readable before the door
// lets the line go.
void ReportStop(const std::string& logLine, const std::string& errLine, bool holdScreen = true);
// Whether the door has a caller's line that is not a local logon.
bool OnCallersLine();
// The text of the last start-up message (for tests and for the sysop's terminal at exit).
const std::string& LastStartMessage();
// Clears what a previous start-up left (tests run several).
void ResetStartupState();
