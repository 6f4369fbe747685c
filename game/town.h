// The game's start-up after the door layer's, the main menu and its two events.
#pragma once
#include <string>

// Everything after DoorStartup: the game's exit step, status title and colour setting,
// realm entry, the town gate and the main menu. Never returns; ends through EndProgram.
void GameMain();

// The last resort, for an error nothing else caught (std::bad_alloc, say): both screens
// and duskmoor.log say the door stopped on it. Never throws.
void UnexpectedStop(const std::string& what);

// Exit step: closes duskmoor.dat; chained in front of the door layer's own.
void CloseOnExit();
// The town's menu until the caller leaves; it ends the run itself and never returns.
[[noreturn]] void MainMenu();
void LostAndFound();
[[noreturn]] void RobberCaughtAndEnd();
// Leaving with X: the info file written back, the farewell, the exited line.
[[noreturn]] void LeaveTownAndEnd();
