// Text from outside (a caller's name, an option, a line of a drop file or the info file) as
// it may be written where the sysop reads it with his own terminal: duskmoor.log and
// standard error. Raw, a name holding escape sequences sets his terminal's title or clears
// it when he runs cat on the log, and a run of backspaces or a line end forges another
// name or another line.
#pragma once
#include <string>
#include <string_view>

namespace host {

// Every control byte as "\x" and two lower-case hexadecimal digits, and a backslash as two,
// so no text can look like a control byte shown this way; every other byte as it is.
// Control bytes are C0 (00-1F), DEL (7F) and 80-9F: taken alone those are C1 controls on an
// 8-bit terminal, and on a UTF-8 one the C1 controls are C2 80 to C2 9F (as are the
// invisible and direction-changing characters from U+2000 on, E2 80 ...). In code page 437,
// which the log is written in, 80-9F are accented letters; they show as their codes.
std::string VisibleText(std::string_view text);

}  // namespace host
