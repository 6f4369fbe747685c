/*
 * Keeps the cell grid, cursor and window in step as bytes are written. PutChar is the main path:
 * it stores a cell at the cursor, moves on, and calls ScrollWindowUp when it would leave the
 * bottom row. Cursor and window are held in screen coordinates; only GotoXY takes window-relative
 * ones. Version may rise more than once per call, so compare it for change only.
 */
#include "host/textscreen.h"

namespace host {

void TextScreen::SetWindow(int left, int top, int right, int bottom) {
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
  // With WindowLeft at 10, column 3 becomes screen column 12.
  int c = WindowLeft + column - 1, r = WindowTop + row - 1;
  if (column < 1 || row < 1 || c > WindowRight || r > WindowBottom) return;
  CursorColumn = c;
  CursorRow = r;
  ++Version;
}

void TextScreen::ScrollWindowUp(uint8_t attr) {
  // Rows go top to bottom, so each is copied before it is overwritten. A one-row window is just
  // blanked.
  for (int r = WindowTop; r < WindowBottom; ++r)
    for (int c = WindowLeft; c <= WindowRight; ++c) At(c, r) = At(c, r + 1);
  for (int c = WindowLeft; c <= WindowRight; ++c) At(c, WindowBottom) = Cell{' ', attr};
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
  // The wrap happens at once, so filling the bottom right cell of the window scrolls it.
  if (++CursorColumn > WindowRight) {
    CursorColumn = WindowLeft;
    if (CursorRow >= WindowBottom)
      ScrollWindowUp(attr);
    else
      ++CursorRow;
  }
}

void TextScreen::ClearWindow(uint8_t attr) {
  for (int r = WindowTop; r <= WindowBottom; ++r)
    for (int c = WindowLeft; c <= WindowRight; ++c) At(c, r) = Cell{' ', attr};
  CursorColumn = WindowLeft;
  CursorRow = WindowTop;
  ++Version;
}

void TextScreen::ClearToEndOfRow(uint8_t attr) {
  for (int c = CursorColumn; c <= WindowRight; ++c) At(c, CursorRow) = Cell{' ', attr};
  ++Version;
}

std::string TextScreen::RowText(int row, int first, int last) const {
  std::string s;
  for (int c = first; c <= last; ++c) s += static_cast<char>(At(c, row).Char);
  return s;
}

}  // namespace host
