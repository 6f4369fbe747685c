#include "door/stopreport.h"

#include <cstdio>
#include <vector>

#include "door/callerline.h"
#include "door/caller.h"
#include "door/console.h"
#include "door/doorconfig.h"
#include "door/ending.h"
#include "door/exit.h"
#include "door/local.h"
#include "door/sysoplog.h"
#include "host/clock.h"
#include "host/fdio.h"
#include "host/lineidentity.h"

StopRoute StopRouting;

namespace {

std::string last_message;
std::string last_cause;
// A stop that no terminal showed (there is none, or it is too small for the screen) is
// written to stderr at exit instead, once the terminal is back in its normal mode.
bool message_pending = false;
// What the sysop is told on standard error beside the local console: written once the
// console has given the terminal back, below the last screen.
std::vector<std::string> sysop_lines;

constexpr char kMark = static_cast<char>(254);

// Is standard error the caller's line too (a BBS's pty on all three descriptors)? Then the
// caller's screen already got the stop, and the sysop's lines would only garble it.
bool StderrIsCallersLine() {
  if (!CallerLink()) return false;
  if (!StopRouting.LocalConsole) return host::SameLineOrTerminal(2, 1) || host::SameLineOrTerminal(2, 0);
  return host::SameLineOrTerminal(2, CallerLink()->Descriptor());
}

// A line for the sysop on standard error, unless that is the caller's line.
void TellSysop(const std::string& line) {
  if (StderrIsCallersLine()) return;
  if (StopRouting.LocalConsole)
    sysop_lines.push_back(line);
  else
    DoorStderrLine(line);
}

std::string WithCause(const std::string& text, const std::string& cause) {
  return cause.empty() ? text : text + " (" + cause + ")";
}

// The stop on the caller's line, in code page 437 like everything else the caller gets.
void SendToCaller(const std::string& text) {
  if (!CallerLink()) return;
  for (char c : std::string("\a\a") + kMark + " " + text + "\r\n") CallerLink()->SendByte(static_cast<uint8_t>(c));
  CallerLink()->Flush();
}

}  // namespace

const std::string& LastStartMessage() { return last_message; }

std::string StartStopLogLine(const std::string& text, const std::string& cause) {
  const host::DateTime t = host::TheClock().Now();
  char when[64];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d at %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second);
  return std::string("*** Start-up stopped on ") + when + ": " + WithCause(text, cause);
}

bool OnCallersLine() {
  return (CallerLink() != nullptr || RemoteMode() || StopRouting.StdoutMayBeCaller) && !LocalLogon &&
         !StopRouting.LocalLogonAsked;
}

void ReportStop(const std::string& logLine, const std::string& errLine, bool holdScreen) {
  DoorLogLine(logLine);
  TellSysop(errLine);
  if (holdScreen) KeepLastScreen(kStopLineHoldMs);
}

void StartMessageAndEnd(const std::string& text, const std::string& cause) {
  last_message = text;
  if (StopRouting.InDoorFolder) DoorLogLine(StartStopLogLine(text, cause));
  last_cause = cause;
  SendToCaller(text);
  KeepLastScreen(kStopLineHoldMs);
  if (StopRouting.StdoutMayBeCaller) {
    // Nothing is drawn there, and the line goes out as everything a caller gets does: in code
    // page 437. A BBS decodes its pseudo-terminal that way, so UTF-8 would arrive garbled.
    LocalConsoleAbandon();
    const bool raw = host::TerminalOutputOf(1) == host::TerminalOutput::Raw;
    const std::string line = std::string("\a\a") + kMark + " " + text + (raw ? "\r\n" : "\n");
    host::WriteBudgeted(1, reinterpret_cast<const uint8_t*>(line.data()), line.size(), 2000, false);
    if (!host::SameLineOrTerminal(2, 1)) DoorStderrLine(WithCause(text, cause));
    EndProgram();
  }
  if (StopRouting.ConsoleForStop) LocalConsoleStart(StopRouting.LocalConsole);
  if (StopRouting.LocalConsole) {
    LocalWrite(std::string("\a\a") + kMark + " " + text + "\r\n");
    RefreshLocalScreen();
    message_pending = !LocalScreenShown();
    // The console showed the text; below it, once the terminal is back, what it leaves out.
    if (!message_pending && !cause.empty()) TellSysop(cause);
  } else {
    // Standard error is the sysop's (or the BBS's log), unless the BBS made it the caller's
    // line as well: then the line above was enough.
    TellSysop(WithCause(text, cause));
  }
  EndProgram();
}

void StartLine(const std::string& text, bool endLine) {
  if (!StopRouting.LocalConsole) {
    DoorStderrLine(text, endLine);
    return;
  }
  LocalWrite(std::string(1, kMark) + " " + text + (endLine ? "\r\n" : ""));
  RefreshLocalScreen();
}

void ShowPendingStartMessage() {
  if (message_pending) {
    message_pending = false;
    if (!StderrIsCallersLine()) DoorStderrLine(WithCause(last_message, last_cause));
  }
  for (const std::string& line : sysop_lines) DoorStderrLine(line);
  sysop_lines.clear();
}

void ResetStopRouting() {
  StopRouting = StopRoute{};
  last_message.clear();
  last_cause.clear();
  message_pending = false;
  sysop_lines.clear();
}
