/*
 * Feeds the door's bytes to a libvterm terminal and reads its cells back as text, PC attributes
 * and cursor position. Feed changes the terminal's state; the other queries read what it holds at
 * that moment. Callers count columns and rows from 1, while libvterm counts from 0, so positions
 * are shifted at each crossing.
 */
#include "tests/support/caller_screen.h"

extern "C" {
#include <vterm.h>
}

namespace {
// ANSI colour order back to the PC order (the mapping is its own inverse).
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The default colours are tested before the index, so an uncoloured cell reads as light grey (7)
// on black (0).
int ColourIndex(const VTermColor& c, int fallback) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
  if (VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return fallback;
}
}  // namespace

CallerScreen::CallerScreen() {
  vt_ = vterm_new(25, 80);
  // With UTF-8 off, bytes above 127 are not joined into multi-byte characters.
  vterm_set_utf8(vt_, 0);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

CallerScreen::~CallerScreen() { vterm_free(vt_); }

void CallerScreen::Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

std::string CallerScreen::Text(int column, int row, int length) const {
  std::string s;
  for (int c = column; c < column + length && c <= 80; ++c) {
    VTermScreenCell cell{};
    VTermPos pos{row - 1, c - 1};
    vterm_screen_get_cell(screen_, pos, &cell);
    uint32_t ch = cell.chars[0];
    // An untouched cell holds 0 and reads as a blank.
    s += ch == 0 ? ' ' : static_cast<char>(ch < 256 ? ch : '?');
  }
  return s;
}

std::string CallerScreen::Row(int row) const {
  std::string s = Text(1, row, 80);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

uint8_t CallerScreen::Attribute(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  int fg = ColourIndex(cell.fg, 7);
  int bg = ColourIndex(cell.bg, 0);
  // Bold ANSI red (1) on blue (4) gives 4 | 8 = 12 and 1, so the attribute is 0x1C.
  int pcfg = kPcColour[fg & 7] | ((fg >= 8 || cell.attrs.bold) ? 8 : 0);
  int pcbg = kPcColour[bg & 7];
  return static_cast<uint8_t>(pcfg | (pcbg << 4) | (cell.attrs.blink ? 0x80 : 0));
}

int CallerScreen::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int CallerScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

bool CallerScreen::Has(const std::string& text) const {
  for (int r = 1; r <= 25; ++r)
    if (Text(1, r, 80).find(text) != std::string::npos) return true;
  return false;
}
