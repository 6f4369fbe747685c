// The local copy of the caller's screen, made by interpreting the very bytes sent to him:
// the ANSI sequences a BBS door uses, taken byte by byte (LocalPutChar, in door/console.h)
// into an escape state (Door.PendingSequence and the saved cursor) and drawn on the cell
// grid of Door.Screen.
#pragma once

// PC colour order (blue = 1, red = 4) to the ANSI order and back; the table is its own inverse.
inline constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
