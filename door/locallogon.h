// The local logon: the name asked for at the sysop's keyboard, or on standard error with the
// name read from the link when the BBS runs the door on its standard input and output.
#pragma once
#include "door/options.h"

// Asks until a name is given and fills CallerInfo. Ends the program with a start-up message
// when nobody could type one.
void LocalLogonPrompt(const StartupOptions& options);
// A local call is played at the sysop's keyboard: without one nobody could type a key, and
// the door would only wait out the idle minutes. Ends the program with a start-up message.
void NeedLocalKeyboard();
