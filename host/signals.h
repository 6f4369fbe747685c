// Hang-up and termination signals. The handlers only set flags: the caller's link reports a
// hang-up as lost carrier and the guard ends the run through the exit chain, so nothing is
// left half done. A blocked poll() returns at once with EINTR when one arrives.
#pragma once

namespace host {

// SIGHUP sets the hang-up flag; SIGTERM, SIGINT and SIGQUIT the termination flag. SIGPIPE is
// ignored so a write to a closed link reports EPIPE instead of killing the door; so are
// SIGTTOU, SIGTTIN and SIGTSTP, which would stop it.
void InstallDoorSignals();
// The flags are Seam.Hangup and Seam.Terminate (host/seams.h).
bool HangupSignalled();
bool TerminateSignalled();
// SIGWINCH, the terminal's size changed: counted, so a screen drawn on it can be repainted.
// A poll() in progress returns with EINTR; other calls are restarted.
void InstallResizeSignal();
unsigned ResizeSignals();

}  // namespace host
