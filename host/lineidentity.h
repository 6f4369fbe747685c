// Whether a descriptor is the caller's line: the one rule the door asks before it draws the
// sysop's console on a terminal or writes the sysop's lines to standard error. A caller's
// byte must never arrive as a sysop key, nor a sysop's line on the caller's screen.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

namespace host {

// Do the two descriptors reach the same line: the same file or pipe, the same terminal
// device (also when one of them is /dev/tty, which does not show which terminal it is), or
// both the terminal that controls this process's session? False for a closed descriptor.
bool SameLineOrTerminal(int a, int b);
// The terminal that controls this process (/dev/tty), opened for reading and writing without
// becoming anyone's controlling terminal; -1 when there is none.
int OpenControllingTerminal();
// The terminal device behind fd, as the kernel names it (seeing through /dev/tty); 0 when fd
// is no terminal, or is /dev/tty and the kernel will not say which terminal that is.
dev_t TerminalDeviceOf(int fd);
// The node /dev/tty, which stands for whatever terminal controls the process.
bool IsDevTty(const struct stat& st);

}  // namespace host
