#include "game/locations.h"

// Not built yet: the menu key returns at once.
void GeneralStore() {}
