// Byte I/O on the descriptor that carries the caller: never blocks on reading, and a write
// that makes no progress within its budget is given up instead of holding the door.
#pragma once
#include <cstddef>
#include <cstdint>
#include <termios.h>

#include <string>

namespace host {

struct ReadOutcome {
  size_t Count = 0;     // bytes placed in the buffer (0: nothing waiting right now)
  bool Closed = false;  // end of input or a read error: the far end is gone
  int Error = 0;        // errno of that read error; 0 for end of input
};
// Takes what is waiting on fd, at most cap bytes, without blocking. Sockets are read with
// MSG_DONTWAIT so the descriptor's flags, shared with the BBS, stay untouched.
ReadOutcome ReadNow(int fd, uint8_t* buf, size_t cap, bool socket);

struct WriteOutcome {
  size_t Written = 0;
  bool Broken = false;       // EPIPE, EIO, reset: the far end is gone
  bool TimedOut = false;     // no progress within the budget; the rest was not sent
  bool Interrupted = false;  // a hang-up or termination signal arrived while waiting
};
// Writes all of data, waiting in poll() while the far end is full. budgetMs bounds each wait
// without progress. Sockets are written with MSG_NOSIGNAL.
WriteOutcome WriteBudgeted(int fd, const uint8_t* data, size_t n, int budgetMs, bool socket);

// Blocks up to ms until fd is readable (or hung up); false on time-out or a signal.
bool WaitForInput(int fd, int ms);

bool IsOpenDescriptor(int fd);
bool IsSocket(int fd);
bool IsTerminal(int fd);

// File status flags of fd, to put back at exit; -1 when fd is not open.
int GetStatusFlags(int fd);
void SetStatusFlags(int fd, int flags);
bool SetNonBlocking(int fd);

// Raw mode for a terminal that carries the caller: no echo, no line editing, no signal keys,
// no CR/LF translation either way, 8-bit clean, reads return each byte as it comes.
bool MakeRawTerminal(int fd, termios* saved);
// Puts the saved mode back without waiting for output to drain (the far end may be gone).
// False when the terminal is hung up: it then answers every call with EIO, for good.
bool RestoreTerminal(int fd, const termios& saved);
// What a terminal does with a line feed written to it: turns it into CR LF itself (cooked
// mode), or writes each byte as it is (raw). Anything that is no terminal, or whose mode
// cannot be read, is neither: each caller says what such a line end gets.
enum class TerminalOutput { NotATerminal, AddsCarriageReturn, Raw };
TerminalOutput TerminalOutputOf(int fd);
// Drops what a terminal holds typed and not yet read; nothing for anything else.
void DiscardInput(int fd);
void CloseDescriptor(int fd);  // -1 is left alone

// Writes bytes to standard error without ever holding the run: a terminal or pipe that
// takes nothing for a second, or any wait once a hang-up or termination came, drops them.
void WriteStderr(const std::string& bytes);

}  // namespace host

namespace host {

enum class FileReadResult { Ok, OpenFailed, ReadFailed };
// A small text file (host/fileopen.h, kSmallTextLimits) whole into *data, a link at the
// name followed. OpenFailed when it cannot be opened; ReadFailed when something that is no
// regular file is there (a directory, a FIFO, a device), a read fails, or the file goes
// beyond the bound.
FileReadResult ReadWholeFile(const std::string& path, std::string* data);
// Opens a regular file for reading and closes it at once.
bool CanOpenForReading(const std::string& path);

}  // namespace host
