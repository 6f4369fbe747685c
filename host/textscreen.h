// The 80x25 PC text screen: a grid of (character, attribute) cells with a cursor and a
// text window, behaving as the BIOS/CRT console did. Attribute bits: 0-3 foreground
// (3 = bright), 4-6 background, 7 blink. Nothing here touches a terminal; a renderer
// (host/screenrenderer.h) shows the grid on the sysop's terminal.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

struct Cell {
  uint8_t Char = ' ';
  uint8_t Attr = 7;
  bool operator==(const Cell&) const = default;
};

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct TextScreen {
  std::array<Cell, kScreenColumns * kScreenRows> Cells{};
  // Window, 1-based screen coordinates, inclusive.
  int WindowLeft = 1, WindowTop = 1, WindowRight = kScreenColumns, WindowBottom = kScreenRows;
  // Cursor, 1-based screen coordinates.
  int CursorColumn = 1, CursorRow = 1;
  bool CursorVisible = true;
  int BellCount = 0;  // times BEL reached the local screen (the local speaker)
  uint64_t Version = 0;  // bumped on every change, so a renderer can skip idle refreshes

  Cell& At(int column, int row) { return Cells[(row - 1) * kScreenColumns + (column - 1)]; }
  const Cell& At(int column, int row) const { return Cells[(row - 1) * kScreenColumns + (column - 1)]; }

  void SetWindow(int left, int top, int right, int bottom);
  // Window-relative cursor, as the console's WhereX/WhereY report it.
  int WhereX() const { return CursorColumn - WindowLeft + 1; }
  int WhereY() const { return CursorRow - WindowTop + 1; }
  // Window-relative; a position outside the window is ignored.
  void GotoXY(int column, int row);
  // Writes one byte: CR, LF, BS and BEL act, anything else is shown as its glyph.
  void PutChar(uint8_t c, uint8_t attr);
  // PutChar of each of n bytes, none of which acts (no CR, LF, BS or BEL): a run of text
  // drawn a row at a time.
  void PutGlyphs(const uint8_t* text, size_t n, uint8_t attr);
  void ClearWindow(uint8_t attr);  // and homes the cursor
  void ClearToEndOfRow(uint8_t attr);
  void ScrollWindowUp(uint8_t attr);
  // Text of one screen row (columns first..last), for tests and logs.
  std::string RowText(int row, int first = 1, int last = kScreenColumns) const;
};

}  // namespace host
