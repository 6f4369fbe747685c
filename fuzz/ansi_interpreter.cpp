// The local ANSI interpreter fed any bytes: it must keep the cursor inside the door window,
// never touch the status rows, and keep its pending sequence within its room.
#include <cstdint>
#include <cstdlib>

#include "door/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DoorConsoleReset();
  host::TextScreen& s = Door.Screen;
  // Mark the status rows so any write there shows.
  for (int row = 24; row <= 25; ++row)
    for (int col = 1; col <= host::kScreenColumns; ++col) s.At(col, row) = host::Cell{'#', 0x1E};
  const host::TextScreen before = s;

  for (size_t i = 0; i < size; ++i) {
    LocalPutChar(data[i]);
    if (s.CursorRow < 1 || s.CursorRow > 23 || s.CursorColumn < 1 || s.CursorColumn > host::kScreenColumns)
      std::abort();
    if (s.WindowLeft != 1 || s.WindowTop != 1 || s.WindowRight != 80 || s.WindowBottom != 23) std::abort();
    if (Door.PendingSequence.size() > 255) std::abort();
  }
  for (int row = 24; row <= 25; ++row)
    for (int col = 1; col <= host::kScreenColumns; ++col)
      if (!(s.At(col, row) == before.At(col, row))) std::abort();
  return 0;
}
