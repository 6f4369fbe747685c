// The two places the sysop reads with his own terminal: duskmoor.log (with cat or less,
// later) and standard error (his terminal or the BBS's log, at once). Everything the door
// and the game write to either goes through here, and here whatever it holds is made
// visible (host::VisibleText): a caller's name, an option's value, a line of a drop file or
// of the info file cannot drive the terminal or forge a line. Our own texts hold no control
// characters; the line ends are added here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Appends one line to duskmoor.log in the current folder; false when it could not. The log
// stays open between lines (host::AppendLineKeptOpen) until DoorLogClose.
bool DoorLogLine(const std::string& line);
void DoorLogClose();

// A line on standard error behind the start-up mark, in plain ASCII (bytes above 7Eh shown
// as \xNN), ended with LF on a terminal that adds the CR itself and with CR LF everywhere
// else (a raw terminal, a BBS's log, the caller's stream of a BBS that copies standard error
// there). Without endLine it is a prompt and the line stays open.
void DoorStderrLine(const std::string& text, bool endLine = true);
// Echo of one key typed at such a prompt; the columns it took, for taking it back.
size_t DoorStderrEcho(uint8_t key);
// Takes back the last `columns` columns of the echo.
void DoorStderrErase(size_t columns);
// Ends the line typed at the prompt.
void DoorStderrEndLine();
