#include "host/screenrenderer.h"

#include <cstddef>

#include "host/cp437.h"

namespace host {

namespace {

// PC colour order (blue = 1, red = 4) to the ANSI order; the table is its own inverse.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string MoveTo(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::string TerminalSgr(uint8_t a) {
  std::string s = "\x1b[0";
  if (a & 0x80) s += ";5";
  s += (a & 0x08) ? ";9" : ";3";
  s += std::to_string(kAnsiColour[a & 7]);
  s += ";4" + std::to_string(kAnsiColour[(a >> 4) & 7]);
  s += 'm';
  return s;
}

void ScreenRenderer::Invalidate() {
  valid_ = false;
  notice_shown_ = false;
  cursor_column_ = cursor_row_ = 0;
  attribute_ = -1;
}

void ScreenRenderer::SetTerminalSize(int columns, int rows) {
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  Invalidate();
}

bool ScreenRenderer::TooSmall() const {
  return columns_ > 0 && rows_ > 0 && (columns_ < kScreenColumns || rows_ < kScreenRows);
}

std::string ScreenRenderer::Notice() const {
  std::string text = "Please enlarge this terminal to " + std::to_string(kScreenColumns) + "x" +
                     std::to_string(kScreenRows) + " (it is " + std::to_string(columns_) + "x" +
                     std::to_string(rows_) + ").";
  // One line: a narrower terminal would wrap it.
  if (text.size() > static_cast<size_t>(columns_)) text.resize(static_cast<size_t>(columns_));
  return text;
}

std::string ScreenRenderer::Update(const TextScreen& screen) {
  std::string out;
  // The local speaker: BELs went into the grid as a count, not as cells.
  if (screen.BellCount < bells_) bells_ = screen.BellCount;  // another screen than before
  out.append(static_cast<size_t>(screen.BellCount - bells_), '\a');
  bells_ = screen.BellCount;
  if (TooSmall()) {
    // The notice stays until the size changes; the screen is drawn whole once it fits.
    if (!notice_shown_) {
      out += "\x1b[0m\x1b[2J\x1b[H" + Notice() + "\x1b[?25h";
      notice_shown_ = true;
      valid_ = false;
      cursor_visible_ = true;
    }
    return out;
  }
  bool full = !valid_;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    cursor_column_ = cursor_row_ = 0;
    attribute_ = -1;
  }
  std::string cells;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      size_t i = static_cast<size_t>((r - 1) * kScreenColumns + (c - 1));
      const Cell& cell = screen.At(c, r);
      if (!full && shown_[i] == cell) continue;
      if (cursor_column_ != c || cursor_row_ != r) cells += MoveTo(c, r);
      if (attribute_ != cell.Attr) {
        cells += TerminalSgr(cell.Attr);
        attribute_ = cell.Attr;
      }
      cells += Cp437ToUtf8(cell.Char);
      shown_[i] = cell;
      // After the last column the terminal waits to wrap; its position is not to be trusted.
      cursor_row_ = r;
      cursor_column_ = c < kScreenColumns ? c + 1 : 0;
    }
  }
  // The cursor stays hidden while cells are drawn, so it does not run across the screen.
  if (!cells.empty() && (cursor_visible_ || full)) {
    out += "\x1b[?25l";
    cursor_visible_ = false;
  }
  out += cells;
  if (screen.CursorColumn != cursor_column_ || screen.CursorRow != cursor_row_) {
    out += MoveTo(screen.CursorColumn, screen.CursorRow);
    cursor_column_ = screen.CursorColumn;
    cursor_row_ = screen.CursorRow;
  }
  if (full || screen.CursorVisible != cursor_visible_) {
    out += screen.CursorVisible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = screen.CursorVisible;
  }
  valid_ = true;
  return out;
}

std::string ScreenRenderer::Release() { return "\x1b[0m\x1b[?25h"; }

}  // namespace host
