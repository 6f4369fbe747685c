// The sysop's local terminal for the door: the text screen drawn on it, its keyboard as
// the local keyboard, and lending it to a child program.
#pragma once
#include <string>

// Installs the local terminal's keyboard and renderer when the door has a local terminal
// that is not the caller's (stdin/stdout when both are the same terminal, else /dev/tty),
// in whose foreground the door is and which no other door holds. With localConsoleAllowed
// false there is no local keyboard and nothing is drawn.
void LocalConsoleStart(bool localConsoleAllowed);
// Draws the last screen and gives the terminal back in its normal mode. Safe to call twice.
void LocalConsoleStop();
// Gives the terminal back without drawing on it: it may be the caller's.
void LocalConsoleAbandon();
bool HasLocalTerminal();
// Shows the local text screen on the sysop's terminal, if there is one.
void RefreshLocalScreen();
// The sysop's terminal shows the whole screen as last drawn (not there, or too small for it:
// false).
bool LocalScreenShown();
// Runs program with an empty command line on the local terminal, handed to it in its
// normal mode and taken back after (the child gets /dev/null without a local terminal).
// Returns the exit status, or -1 when it could not be started.
int RunOnLocalTerminal(const std::string& program);
