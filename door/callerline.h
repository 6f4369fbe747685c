// The caller's line: which one the options or the drop file name, opened at start-up and
// installed as Door.Link, and let settle before the first prompt.
#pragma once
#include <memory>
#include <string>

#include "door/link.h"
#include "door/options.h"

// --stdio's link, opened before anything else so that every stop reaches the caller.
void OpenStdioLink();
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
// The line opened, or null before one is opened and after it is handed back.
FdLink* CallerLink();
// Takes the line out of start-up's hands (to hand it back; see CloseCallerLink).
std::unique_ptr<FdLink> ReleaseCallerLink();
// Keys that arrive in the first moment of a call are the BBS's, not answers: dropped, after
// the caller's screen is cleared. A line that cannot be read stops start-up.
void SettleCallerLine();
