/*
 * Edits a grid of character cells in memory, keeping one cursor in absolute screen coordinates
 * inside a movable window. Text goes in through PutChar, or faster through PutGlyphs; both wrap at
 * the window's right edge and call ScrollWindowUp once the bottom row is passed. Clearing and
 * scrolling blank their cells through FillRows. Version rises with each accepted operation, even
 * one that leaves the cells as they were.
 */
#include "host/textscreen.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {
// Cells left..right of rows top..bottom to one cell: the first row filled, the others copied
// from it (a screen is cleared several times a menu).
void FillRows(TextScreen& s, int left, int right, int top, int bottom, Cell fill) {
  // Callers may pass an empty range, such as a cursor right of the window; without this the width
  // would come out zero or wrap to a huge count.
  if (left > right || top > bottom) return;
  const size_t width = static_cast<size_t>(right - left + 1);
  Cell* first = &s.At(left, top);
  std::fill_n(first, width, fill);
  for (int r = top + 1; r <= bottom; ++r) std::memcpy(&s.At(left, r), first, width * sizeof(Cell));
}
}  // namespace

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
  // A bad rectangle is refused whole, so the old window, cursor and Version all stay.
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right || top > bottom)
    return;
  WindowLeft = left;
  WindowTop = top;
  WindowRight = right;
  WindowBottom = bottom;
  CursorColumn = left;
  CursorRow = top;
  ++Version;
}

void TextScreen::GotoXY(int column, int row) {
  // With WindowLeft 10, column 3 becomes screen column 12.
  int c = WindowLeft + column - 1, r = WindowTop + row - 1;
  if (column < 1 || row < 1 || c > WindowRight || r > WindowBottom) return;
  CursorColumn = c;
  CursorRow = r;
  ++Version;
}

void TextScreen::ScrollWindowUp(uint8_t attr) {
  if (WindowLeft <= WindowRight && WindowTop < WindowBottom) {
    const size_t width = static_cast<size_t>(WindowRight - WindowLeft + 1);
    // Full-width rows lie end to end in Cells, so one move shifts them all: 80 * 24 cells for the
    // whole screen. Narrower windows go row by row from the top, each row read before it is
    // overwritten.
    if (width == static_cast<size_t>(kScreenColumns)) {
      std::memmove(&At(1, WindowTop), &At(1, WindowTop + 1),
                   width * static_cast<size_t>(WindowBottom - WindowTop) * sizeof(Cell));
    } else {
      for (int r = WindowTop; r < WindowBottom; ++r)
        std::memmove(&At(WindowLeft, r), &At(WindowLeft, r + 1), width * sizeof(Cell));
    }
  }
  FillRows(*this, WindowLeft, WindowRight, WindowBottom, WindowBottom, Cell{' ', attr});
  ++Version;
}

void TextScreen::PutChar(uint8_t ch, uint8_t attr) {
  ++Version;
  switch (ch) {
    case 13:
      CursorColumn = WindowLeft;
      return;
    case 10:
      if (CursorRow >= WindowBottom)
        ScrollWindowUp(attr);
      else
        ++CursorRow;
      return;
    case 8:
      if (CursorColumn > WindowLeft) --CursorColumn;
      return;
    case 7:
      ++BellCount;
      return;
    default:
      break;
  }
  At(CursorColumn, CursorRow) = Cell{ch, attr};
  // The wrap comes with the last column's character, not with the next one, so filling the bottom
  // right cell scrolls at once.
  if (++CursorColumn > WindowRight) {
    CursorColumn = WindowLeft;
    if (CursorRow >= WindowBottom)
      ScrollWindowUp(attr);
    else
      ++CursorRow;
  }
}

void TextScreen::PutGlyphs(const uint8_t* text, size_t n, uint8_t attr) {
  while (n > 0) {
    if (CursorColumn < WindowLeft || CursorColumn > WindowRight || CursorRow < 1 || CursorRow > kScreenRows) {
      PutChar(*text++, attr);
      --n;
      continue;
    }
    const size_t room = static_cast<size_t>(WindowRight - CursorColumn + 1);
    // From column 71 of an 80-column window, 100 bytes go as runs of 10, 80 and 10.
    const size_t k = n < room ? n : room;
    Cell* at = &At(CursorColumn, CursorRow);
    for (size_t i = 0; i < k; ++i) at[i] = Cell{text[i], attr};
    text += k;
    n -= k;
    // One per byte, the same count PutChar would give.
    Version += k;
    CursorColumn += static_cast<int>(k);
    if (CursorColumn > WindowRight) {
      CursorColumn = WindowLeft;
      if (CursorRow >= WindowBottom)
        ScrollWindowUp(attr);
      else
        ++CursorRow;
    }
  }
}

void TextScreen::ClearWindow(uint8_t attr) {
  FillRows(*this, WindowLeft, WindowRight, WindowTop, WindowBottom, Cell{' ', attr});
  CursorColumn = WindowLeft;
  CursorRow = WindowTop;
  ++Version;
}

void TextScreen::ClearToEndOfRow(uint8_t attr) {
  FillRows(*this, CursorColumn, WindowRight, CursorRow, CursorRow, Cell{' ', attr});
  ++Version;
}

std::string TextScreen::RowText(int row, int first, int last) const {
  std::string s;
  for (int c = first; c <= last; ++c) s += static_cast<char>(At(c, row).Char);
  return s;
}

}  // namespace host
