// Time and carrier guard, and the door's own exit step.
#pragma once
#include <cstdint>
#include <string>

int16_t ElapsedMinutes();
int16_t DoorTimeLeft();
// Tells the caller why the door ends (after a pause of pauseMs) and ends the program.
[[noreturn]] void ExpiryMessage(const std::string& text, int pauseMs);
// Exit step: colour reset, the link handed back with DTR raised, status rows cleared.
void DoorExit();
