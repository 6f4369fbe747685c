// Start-up's messages and the stops of a run: where each goes (the local console, the
// caller's line, standard error, duskmoor.log), learnt step by step as start-up goes.
#pragma once
#include <string>

// Where a stop can go, learnt as start-up goes; set by start-up and read when a stop comes.
struct StopRoute {
  // No --stdio: the door's terminal may be the sysop's console.
  bool LocalConsole = true;
  // Start-up stops go to duskmoor.log only once we are in the door's folder: with --dir, after
  // changing to it; a log elsewhere would be one nobody looks at.
  bool InDoorFolder = false;
  // Set for a stop because the drop file does not say how the caller is reached (a serial port
  // without --device, DOOR32.SYS comm type 0): standard output is then most likely the BBS's
  // pseudo-terminal, that is the caller.
  bool StdoutMayBeCaller = false;
  // "/L" on the command line, known before the configuration is read, so that a stop before
  // then is not held on a local logon either.
  bool LocalLogonAsked = false;
  // Until the drop file tells whether the call is local, a stop may still be shown on the
  // door's terminal: the door ends with it, so no sysop key can come of it.
  bool ConsoleForStop = false;
};
extern StopRoute StopRouting;

// Writes a start-up message and ends the program: on the local console (or standard error
// when the caller is on our standard output, unless that is the caller's line too), on the
// caller's line in code page 437 when there is one, and with the date and time in
// duskmoor.log once start-up is in the door's folder.
// cause, when not empty, is what the sysop needs beyond the caller's text: the file's path as
// it is on disk and the system's reason ("/home/bbs/door.cfg: Permission denied"). It goes
// to duskmoor.log and standard error only; the caller's screen keeps the text alone.
[[noreturn]] void StartMessageAndEnd(const std::string& text, const std::string& cause = "");
// The line StartMessageAndEnd appends to duskmoor.log.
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
// Start-up's own lines (not stops): the local screen, or stderr without a local console.
void StartLine(const std::string& text, bool endLine = true);
// A start-up stop that no terminal showed goes to stderr, after the local console has given
// the terminal back, and the sysop's lines below it. Called by DoorExit last.
void ShowPendingStartMessage();
// Clears what a previous start-up left (tests run several).
void ResetStopRouting();
