// The sysop's shell and other programs run on the local terminal while the door waits.
#pragma once
#include <string>

namespace host {

// Runs program with an empty command line and waits for it. Its standard input, output and
// error are inFd/outFd (or /dev/null when -1); no other descriptor of ours reaches it. It runs
// in a process group of its own that holds the terminal, so the terminal's interrupt and
// quit keys reach only the child. A hang-up or termination signal to us while it runs is
// passed on to its group as SIGHUP; after kHangUpMomentMs the wait ends whether or not it
// has gone. Returns the exit status, or -1 when the program could not be started or was left.
int RunInteractive(const std::string& program, int inFd, int outFd);
constexpr int kHangUpMomentMs = 2000;

}  // namespace host
