// Limits of user-mode emulation (qemu-user runs the arm builds' tests on an x86 machine),
// each found by probing the limit itself. A test that cannot work past one skips with the
// reason returned; everywhere else these return "".
#pragma once
#include <string>

namespace emulation {

// The TIOCGSID ioctl reports success without writing the session (so tcgetsid() answers
// with whatever the memory held). "" when it writes the session.
std::string SessionIoctlIgnored();

// /proc/PID/syscall names the call a sleeping process is in by the host's numbers, not this
// architecture's. "" when a process sleeping in read() shows as SYS_read (or when there is no
// such file at all: tests that need it say so themselves).
std::string ProcSyscallNumbersForeign();

}  // namespace emulation
