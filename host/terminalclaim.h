// Taking a terminal for the sysop's console. The console gets a descriptor of its own, so
// nothing it does there (non-blocking writes) touches the descriptors it shares with the BBS
// or the shell; one door at a time holds a terminal; and only a terminal whose foreground
// the door is in, since a door in the background would be stopped by the first change of
// mode, or with job-control signals ignored would take the terminal from whoever is in front.
#pragma once
#include <sys/types.h>

namespace host {

enum class ClaimResult { Taken, NotATerminal, NotReopened, Background, InUse };

// A new descriptor of the terminal behind fd (/dev/tty resolved to the device it stands
// for): read and write, non-blocking, close-on-exec, never made the controlling terminal,
// with an exclusive lock on the device held until the descriptor is closed. -1 when the
// terminal is not ours to take, with the reason in *why.
int ClaimTerminal(int fd, ClaimResult* why = nullptr);

// Another descriptor of the terminal behind fd, blocking and without the lock: what a child
// gets, so nothing it leaves running holds the console's lock or its descriptor's flags.
int OpenTerminalAgain(int fd);

// The terminal device a claim of fd takes: the node fd names, but for /dev/tty the device
// behind it (host::TerminalDeviceOf), or where the kernel will not say, our controlling
// terminal found among the standard descriptors and the pseudo-terminals; 0 for no terminal.
dev_t TerminalToClaim(int fd);

}  // namespace host
