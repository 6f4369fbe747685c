// What a UTF-8 terminal draws of the bytes the door sends: the PC's code page 437 written out
// glyph by glyph, and a libvterm screen read back as PC cells, for tests of what reaches a
// terminal.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/textscreen.h"

extern "C" {
#include <vterm.h>
}

namespace terminal_view {

using host::Cell;
using host::TextScreen;

// Code page 437 as the PC draws it, written out here glyph by glyph rather than taken from
// the door's own table, so the renderer is checked against the page itself: a glyph swapped
// in the door's table shows up as a wrong cell. Bytes 0 and 255 draw as blanks.
inline const char* const kPcGlyphRows[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼", " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno", "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ", "áíóúñÑªº¿⌐¬½¼¡«»", "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀", "αßΓπΣσµτΦΘΩδ∞φε∩", "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ",
};

// The code points of a UTF-8 text.
inline std::vector<uint32_t> CodePoints(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = static_cast<unsigned char>(text[i++]);
    int more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    if (more) cp &= 0x3Fu >> more;
    for (; more > 0 && i < text.size(); --more) cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    out.push_back(cp);
  }
  return out;
}

// The code point of each byte's glyph, from the rows above.
inline const std::vector<uint32_t>& PcGlyphs() {
  static const std::vector<uint32_t> glyphs = [] {
    std::vector<uint32_t> out;
    for (const char* row : kPcGlyphRows)
      for (uint32_t cp : CodePoints(row)) out.push_back(cp);
    return out;
  }();
  return glyphs;
}

// The byte whose PC glyph this is; the blank is the space. -1 for a glyph not on the page.
inline int PcByteOf(uint32_t cp) {
  if (cp == ' ') return ' ';
  const std::vector<uint32_t>& g = PcGlyphs();
  for (size_t b = 0; b < g.size(); ++b)
    if (g[b] == cp) return static_cast<int>(b);
  return -1;
}

// A UTF-8 terminal emulator to check what the renderer's bytes draw.
class Emulator {
 public:
  Emulator() {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  void Feed(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }
  // As a terminal window is resized: what falls outside is lost, what comes in is blank.
  void Resize(int columns, int rows) { vterm_set_size(vt_, rows, columns); }
  std::string Row(int row, int columns = 80) const {
    std::string text;
    for (int c = 1; c <= columns; ++c) text += static_cast<char>(At(c, row).Char);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // The cell as a code page 437 character and PC attribute.
  Cell At(int column, int row) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    int ch = cell.chars[0] == 0 ? ' ' : PcByteOf(cell.chars[0]);
    static const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fg = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : 7;
    int bg = VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : 0;
    int attr = pc[fg & 7] | (fg >= 8 ? 8 : 0) | (pc[bg & 7] << 4) | (cell.attrs.blink ? 0x80 : 0);
    return Cell{static_cast<uint8_t>(ch), static_cast<uint8_t>(attr)};
  }
  int CursorColumn() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.col + 1;
  }
  int CursorRow() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.row + 1;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

inline void ExpectSame(const TextScreen& s, const Emulator& e) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      Cell want = s.At(c, r);
      if (want.Char == 0 || want.Char == 255) want.Char = ' ';
      ASSERT_EQ(e.At(c, r), want) << "column " << c << " row " << r;
    }
  EXPECT_EQ(e.CursorColumn(), s.CursorColumn);
  EXPECT_EQ(e.CursorRow(), s.CursorRow);
}

// A menu, a status line on rows 24-25 and the cursor at the prompt.
inline TextScreen MenuScreen(const std::string& prompt) {
  TextScreen s;
  for (int r = 1; r <= 23; ++r)
    for (int c = 1; c <= 80; ++c) s.At(c, r) = Cell{static_cast<uint8_t>('a' + (r + c) % 26), static_cast<uint8_t>(r % 16)};
  for (int r = 24; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) s.At(c, r) = Cell{' ', 0x70};
  for (size_t i = 0; i < prompt.size(); ++i) s.At(static_cast<int>(2 + i), 24).Char = static_cast<uint8_t>(prompt[i]);
  s.At(66, 25) = Cell{'T', 0x70};
  s.CursorColumn = 12;
  s.CursorRow = 22;
  return s;
}

}  // namespace terminal_view
