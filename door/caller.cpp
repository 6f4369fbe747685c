#include "door/caller.h"

// Filled by start-up; read by the whole door and the game.
CallerInfoRecord CallerInfo;
