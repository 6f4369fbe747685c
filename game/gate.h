// The town gate between realm entry and the main menu.
#pragma once

// Returns only when the player is admitted; a dead player's resurrection (or refusal) and a
// player who has used up his entries for the day end the program here.
void TownGate();
