/*
 * Checks the way from terminal bytes to PC keys, the way from a PC text screen back to terminal
 * bytes, and the running of a child program. Decoder tests compare the keys taken out with a
 * table. Renderer tests feed the output of Update to a libvterm emulator, which ExpectSame
 * compares with the TextScreen cell by cell. Raw mode, keyboard and local terminal run on the
 * slave end of a pseudo-terminal while the test types and reads at the master end. The child tests
 * run shell scripts that report through a marker file; those that signal us clear the process-wide
 * signal flags before and after.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/childprogram.h"
#include "host/cp437.h"
#include "host/keydecoder.h"
#include "host/localterminal.h"
#include "host/rawmode.h"
#include "host/screenrenderer.h"
#include "host/signals.h"
#include "host/terminalkeyboard.h"

extern "C" {
#include <vterm.h>
}

namespace {

using host::Cell;
using host::TextScreen;

std::vector<int> Decode(const std::string& bytes, bool timeoutAfter = false) {
  host::KeyDecoder d;
  for (unsigned char b : bytes) d.Feed(b);
  // Stands for the pause in typing: the decoder holds back a lone ESC until it is told that
  // nothing more is coming.
  if (timeoutAfter) d.Timeout();
  std::vector<int> keys;
  while (d.KeyWaiting()) keys.push_back(d.TakeKey());
  return keys;
}

// An extended key takes two entries in keys, a 0 and then its code, so F10 is {0, 0x44}; a plain
// character takes one.
struct KeyCase {
  const char* name;
  // A string made from a bare literal ends at its first NUL, so rows with a NUL pass the length as
  // well.
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
  // Some literals are split because a hex escape takes every hex digit after it: "\x1bd" would be
  // one escape, not ESC and d. In the same way "\0" "0~" keeps the typed 0 out of the octal
  // escape.
  const KeyCase cases[] = {
      {"F1 (SS3)", "\x1bOP", {0, 0x3B}},
      {"F4 (SS3)", "\x1bOS", {0, 0x3E}},
      {"F1 (Linux console)", "\x1b[[A", {0, 0x3B}},
      {"F5 (Linux console)", "\x1b[[E", {0, 0x3F}},
      {"F5", "\x1b[15~", {0, 0x3F}},
      {"F6", "\x1b[17~", {0, 0x40}},
      {"F7", "\x1b[18~", {0, 0x41}},
      {"F8", "\x1b[19~", {0, 0x42}},
      {"F9", "\x1b[20~", {0, 0x43}},
      {"F10", "\x1b[21~", {0, 0x44}},
      {"F11", "\x1b[23~", {0, 0x85}},
      {"F12", "\x1b[24~", {0, 0x86}},
      {"Shift+F6", "\x1b[17;2~", {0, 0x59}},
      {"Ctrl+F1", "\x1b[1;5P", {0, 0x5E}},
      {"Alt+F10", "\x1b[21;3~", {0, 0x71}},
      {"Home (CSI H)", "\x1b[H", {0, 0x47}},
      {"Home (SS3 H)", "\x1bOH", {0, 0x47}},
      {"Home (1~)", "\x1b[1~", {0, 0x47}},
      {"Home (7~)", "\x1b[7~", {0, 0x47}},
      {"End (CSI F)", "\x1b[F", {0, 0x4F}},
      {"End (4~)", "\x1b[4~", {0, 0x4F}},
      {"Up", "\x1b[A", {0, 0x48}},
      {"Down (application mode)", "\x1bOB", {0, 0x50}},
      {"Right", "\x1b[C", {0, 0x4D}},
      {"Left", "\x1b[D", {0, 0x4B}},
      {"Ctrl+Up", "\x1b[1;5A", {0, 0x48}},
      {"Delete", "\x1b[3~", {0, 0x53}},
      {"Page Down", "\x1b[6~", {0, 0x51}},
      {"Alt+D", "\x1b" "d", {0, 0x20}},
      {"Alt+Shift+D", "\x1b" "D", {0, 0x20}},
      {"Alt+Q", "\x1bq", {0, 0x10}},
      {"Alt+M", "\x1bm", {0, 0x32}},
      {"Alt+1", "\x1b" "1", {0, 0x78}},
      {"plain text", "aZ9 ", {'a', 'Z', '9', ' '}},
      {"Enter and Ctrl keys", "\r\x03", {13, 3}},
      {"terminal Backspace", "\x7f", {8}},
      {"two keys in one read", "x\x1b[21~y", {'x', 0, 0x44, 'y'}},
      {"ESC then a sequence", "\x1b\x1b[17~", {27, 0, 0x40}},
      {"unknown sequence dropped", "\x1b[99~k", {'k'}},
      {"bracketed paste mark dropped", "\x1b[200~", {}},
      {"UTF-8 e acute", "\xc3\xa9", {0x82}},
      {"UTF-8 double line", "\xe2\x95\x90", {0xCD}},
      {"UTF-8 without a code page 437 glyph", "\xe2\x82\xac" "a", {'a'}},
      {"stray continuation byte", "\x80" "b", {'b'}},
      // A NUL typed (Ctrl-Space, Ctrl-@) is no key, and never the start of an extended one.
      {"NUL then C is C, not F9", std::string("\0C", 2), {'C'}},
      {"NUL then D is D, not F10", std::string("\0D", 2), {'D'}},
      {"NUL then a blank is a blank, not Alt+D", std::string("\0 ", 2), {' '}},
      {"NUL alone", std::string("\0", 1), {}},
      {"NUL between the keys of a sequence", std::string("\x1b[2\0" "0~", 6), {0, 0x43}},
  };
  // Decode makes a new decoder for each row, so a sequence left unfinished by one row cannot
  // change the next.
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, LoneEscapeIsTheEscapeKeyOnlyAfterThePause) {
  EXPECT_EQ(Decode("\x1b"), std::vector<int>{});
  EXPECT_EQ(Decode("\x1b", true), std::vector<int>{27});
  // An unfinished sequence is not a key at all.
  EXPECT_EQ(Decode("\x1b[1", true), std::vector<int>{});
}

// ---------------------------------------------------------------------------------------

// Code page 437 as the PC draws it, written out here glyph by glyph rather than taken from
// the door's own table, so the renderer is checked against the page itself: a glyph swapped
// in the door's table shows up as a wrong cell. Bytes 0 and 255 draw as blanks.
const char* const kPcGlyphRows[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼", " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno", "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ", "áíóúñÑªº¿⌐¬½¼¡«»", "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀", "αßΓπΣσµτΦΘΩδ∞φε∩", "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ",
};

// The code points of a UTF-8 text.
std::vector<uint32_t> CodePoints(const std::string& text) {
  // The first byte gives the number of bytes that follow and, through the shifted mask, its own
  // payload bits. For E2 95 90, more is 2 and the mask 0x0F, so cp goes 0x02, 0x95, 0x2550, the
  // double horizontal line.
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = static_cast<unsigned char>(text[i++]);
    int more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    if (more) cp &= 0x3Fu >> more;
    // The bound on i ends a sequence cut off by the end of the text instead of reading past it.
    for (; more > 0 && i < text.size(); --more) cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    out.push_back(cp);
  }
  return out;
}

// The code point of each byte's glyph, from the rows above.
const std::vector<uint32_t>& PcGlyphs() {
  // Built on the first call and kept. The sixteen rows follow each other in byte order, so an
  // index here is the byte itself: row 12, place 13 is byte 0xCD.
  static const std::vector<uint32_t> glyphs = [] {
    std::vector<uint32_t> out;
    for (const char* row : kPcGlyphRows)
      for (uint32_t cp : CodePoints(row)) out.push_back(cp);
    return out;
  }();
  return glyphs;
}

// The byte whose PC glyph this is; the blank is the space. -1 for a glyph not on the page.
int PcByteOf(uint32_t cp) {
  // Must come before the search: glyph 0 is a blank too, and the search would answer 0 for every
  // space.
  if (cp == ' ') return ' ';
  const std::vector<uint32_t>& g = PcGlyphs();
  for (size_t b = 0; b < g.size(); ++b)
    if (g[b] == cp) return static_cast<int>(b);
  return -1;
}

TEST(Cp437, TheDoorsGlyphsAreThePcsGlyphs) {
  // An assertion, not an expectation, because the loop below indexes the list up to 255.
  ASSERT_EQ(PcGlyphs().size(), 256u);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(CodePoints(std::string(host::Cp437ToUtf8(static_cast<uint8_t>(b)))), std::vector<uint32_t>{PcGlyphs()[b]})
        << "byte " << b;
}

// A UTF-8 terminal emulator to check what the renderer's bytes draw.
class Emulator {
 public:
  Emulator() {
    vt_ = vterm_new(25, 80);
    // Set before any input, as the renderer's glyphs arrive as UTF-8 sequences of several bytes.
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  // The screen belongs to the terminal and goes with it, so it is not freed on its own.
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
    // Columns and rows count from 1 here, as in TextScreen, and from 0 in libvterm.
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    // A cell never written has 0 as its first code point and counts as a blank. A glyph not on the
    // page gives -1, stored as 255; ExpectSame turns an expected 255 into a space, so such a cell
    // can never match.
    int ch = cell.chars[0] == 0 ? ' ' : PcByteOf(cell.chars[0]);
    // The terminal's colour order has red at 1 and blue at 4, the PC's the reverse, and likewise
    // yellow and cyan at 3 and 6. Foreground 11 becomes 6 plus the bright bit, 0x0E, and
    // background 4 becomes 1, which together make attribute 0x1E.
    static const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // A colour that is not indexed counts as the default, light grey on black, which is attribute
    // 7.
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

// Compares the whole 80x25 screen and the cursor. The first wrong cell leaves this function, so
// the cursor checks are then skipped, but the calling test goes on.
void ExpectSame(const TextScreen& s, const Emulator& e) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      Cell want = s.At(c, r);
      // Bytes 0 and 255 draw as blanks, and the emulator can only report a blank as a space.
      if (want.Char == 0 || want.Char == 255) want.Char = ' ';
      ASSERT_EQ(e.At(c, r), want) << "column " << c << " row " << r;
    }
  EXPECT_EQ(e.CursorColumn(), s.CursorColumn);
  EXPECT_EQ(e.CursorRow(), s.CursorRow);
}

// The 2000 cells are the 80 columns by 25 rows. As 7 shares no factor with 256, the attributes
// also run through all 256 values in every 256 cells; character 3, for instance, has attribute 21.
TEST(ScreenRenderer, FirstDrawShowsEveryCellGlyphAndColour) {
  TextScreen s;
  // Every byte in every attribute somewhere on the screen, the last column and row included.
  for (int i = 0; i < 2000; ++i) s.Cells[i] = Cell{static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i * 7) % 256)};
  s.CursorColumn = 17;
  s.CursorRow = 9;
  host::ScreenRenderer r;
  Emulator e;
  e.Feed(r.Update(s));
  ExpectSame(s, e);
}

TEST(ScreenRenderer, LaterDrawsSendOnlyWhatChanged) {
  TextScreen s;
  for (int c = 1; c <= 80; ++c) s.At(c, 3) = Cell{'=', 0x1E};
  host::ScreenRenderer r;
  Emulator e;
  std::string first = r.Update(s);
  e.Feed(first);
  EXPECT_EQ(r.Update(s), "");  // nothing changed: not a byte

  s.At(40, 12) = Cell{0xDB, 0x8C};  // blinking bright red full block
  s.At(80, 25) = Cell{'Z', 0x70};
  s.CursorColumn = 41;
  s.CursorRow = 12;
  std::string second = r.Update(s);
  // One whole row would need at least 80 bytes for its characters alone, so this bound proves that
  // only the two cells and the cursor were sent.
  EXPECT_LT(second.size(), 80u);
  EXPECT_EQ(second.find("\x1b[2J"), std::string::npos);
  // The same emulator takes both outputs, because the second makes sense only on top of the first.
  e.Feed(second);
  ExpectSame(s, e);
  EXPECT_EQ(e.At(40, 12), (Cell{0xDB, 0x8C}));
}

TEST(ScreenRenderer, CursorVisibilityFollowsTheScreen) {
  TextScreen s;
  host::ScreenRenderer r;
  std::string first = r.Update(s);
  // The sequence that shows the cursor is six bytes long and has to be the last thing sent, after
  // the cells are drawn.
  EXPECT_EQ(first.substr(first.size() - 6), "\x1b[?25h");
  s.CursorVisible = false;
  EXPECT_EQ(r.Update(s), "\x1b[?25l");
  s.CursorVisible = true;
  EXPECT_EQ(r.Update(s), "\x1b[?25h");
}

TEST(ScreenRenderer, InvalidateRepaintsEverything) {
  TextScreen s;
  s.At(1, 1) = Cell{'A', 7};
  host::ScreenRenderer r;
  // The output is thrown away: the renderer now takes the screen as drawn, and without Invalidate
  // the next Update would send nothing.
  r.Update(s);
  r.Invalidate();
  Emulator e;  // a terminal some other program has scribbled on
  e.Feed("garbage everywhere\x1b[10;10Hmore");
  e.Feed(r.Update(s));
  ExpectSame(s, e);
}

// A menu, a status line on rows 24-25 and the cursor at the prompt.
TextScreen MenuScreen(const std::string& prompt) {
  // The letter moves on by one with each row and column and the colour changes with the row, so a
  // piece drawn one place off shows up: column 1 of row 1 is 'c' in attribute 1. The prompt starts
  // at column 2, so it may have at most 79 characters to stay on row 24.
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

TEST(ScreenRenderer, AShrunkAndRestoredTerminalGetsTheWholeScreenBack) {
  TextScreen s = MenuScreen("Sir Toby");
  host::ScreenRenderer r;
  r.SetTerminalSize(80, 25);
  Emulator e;
  e.Feed(r.Update(s));
  ExpectSame(s, e);

  // 80x25 to 60x20 and back: the terminal lost rows 21-25 and columns 61-80.
  e.Resize(60, 20);
  // Resize changes the emulator alone; the renderer knows the size only by being told, so the two
  // calls go in pairs.
  r.SetTerminalSize(60, 20);
  e.Feed(r.Update(s));
  e.Resize(80, 25);
  r.SetTerminalSize(80, 25);
  // The next screen differs only a little from the one before the resize.
  s = MenuScreen("Your Choice");
  s.At(70, 24).Char = '9';
  e.Feed(r.Update(s));
  ExpectSame(s, e);
}

TEST(ScreenRenderer, ATerminalSmallerThanTheScreenShowsOneLineToEnlargeIt) {
  struct SizeCase {
    int columns, rows;
    bool fits;
  };
  // Both measures have to be large enough: 20x40 has rows to spare and still does not fit.
  const SizeCase cases[] = {{60, 20, false}, {79, 25, false}, {80, 24, false}, {20, 40, false},
                            {80, 25, true},  {132, 50, true}, {0, 0, true}};  // 0x0: size not known
  TextScreen s = MenuScreen("Sir Toby");
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    host::ScreenRenderer r;
    r.SetTerminalSize(c.columns, c.rows);
    Emulator e;  // a terminal with leftovers of an earlier program
    e.Resize(c.columns > 0 ? c.columns : 80, c.rows > 0 ? c.rows : 25);
    e.Feed("leftover\x1b[3;3Hmore leftovers");
    std::string out = r.Update(s);
    e.Feed(out);
    EXPECT_EQ(r.ShowsScreen(), c.fits);
    if (c.fits) {
      ExpectSame(s, e);
      continue;
    }
    // One line, cut at the terminal's edge rather than wrapped.
    std::string want = "Please enlarge this terminal to 80x25 (it is " + std::to_string(c.columns) + "x" +
                       std::to_string(c.rows) + ").";
    // At 60 columns the 52 characters stay whole. At 20 the cut leaves "Please enlarge this" and a
    // blank, which is then trimmed because Row drops trailing blanks too.
    want.resize(std::min(want.size(), static_cast<size_t>(c.columns)));
    while (!want.empty() && want.back() == ' ') want.pop_back();
    EXPECT_EQ(e.Row(1, c.columns), want);
    // Empty rows below the line show that the leftovers were cleared, not just written over.
    for (int row = 2; row <= c.rows; ++row) EXPECT_EQ(e.Row(row, c.columns), "") << row;
    // Said once: it stays up while the screen changes behind it.
    TextScreen next = MenuScreen("Your Choice");
    EXPECT_EQ(r.Update(next), "");
    // Large enough again: the whole screen as it is now.
    e.Resize(80, 25);
    r.SetTerminalSize(80, 25);
    e.Feed(r.Update(next));
    EXPECT_TRUE(r.ShowsScreen());
    ExpectSame(next, e);
  }
}

TEST(ScreenRenderer, BellsReachTheTerminalOnceEach) {
  TextScreen s;
  host::ScreenRenderer r;
  s.PutChar(7, 7);
  s.PutChar(7, 7);
  s.PutChar('x', 7);
  std::string first = r.Update(s);
  // The two bells come ahead of the drawing, and the search from offset 2 finds no third.
  EXPECT_EQ(first.substr(0, 2), "\a\a");
  EXPECT_EQ(first.find('\a', 2), std::string::npos);
  EXPECT_EQ(r.Update(s), "");  // not sounded again
  s.PutChar(7, 7);
  EXPECT_EQ(r.Update(s), "\a");
  // A terminal too small for the screen still rings.
  r.SetTerminalSize(40, 10);
  // Takes the line that asks for a larger terminal out of the way, so that the next output holds
  // nothing but the bell.
  r.Update(s);
  s.PutChar(7, 7);
  EXPECT_EQ(r.Update(s), "\a");
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  EXPECT_EQ(host::Cp437ToUtf8(0xCD), "\xe2\x95\x90");  // double horizontal line
  EXPECT_EQ(host::Cp437ToUtf8(0xFE), "\xe2\x96\xa0");  // small filled square
  EXPECT_EQ(host::Cp437ToUtf8(0x01), "\xe2\x98\xba");  // smiling face
  EXPECT_EQ(host::Cp437ToUtf8('A'), "A");
  EXPECT_EQ(host::Cp437ToUtf8(0), " ");
  // Distinct glyphs for 1..254 (control bytes included): typing each gives the byte back.
  for (int b = 1; b < 255; ++b) {
    host::KeyDecoder d;
    for (unsigned char ch : host::Cp437ToUtf8(static_cast<uint8_t>(b))) d.Feed(ch);
    ASSERT_TRUE(d.KeyWaiting()) << b;
    EXPECT_EQ(d.TakeKey(), b) << b;
  }
}

// Each sequence starts with 0 to drop the colours before it. In 0x8C the top bit gives the blink,
// 5; the low half is bright PC colour 4, which is terminal colour 1, so 91; the background 0 gives
// 40.
TEST(TerminalSgr, BrightBlinkAndBackgroundInAnsiOrder) {
  EXPECT_EQ(host::TerminalSgr(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(host::TerminalSgr(0x1E), "\x1b[0;93;44m");  // yellow on blue
  EXPECT_EQ(host::TerminalSgr(0x8C), "\x1b[0;5;91;40m");
  EXPECT_EQ(host::TerminalSgr(0x70), "\x1b[0;30;47m");
}

// ---------------------------------------------------------------------------------------

struct Pty {
  // -1 marks an end that is not open. The destructor closes whatever is not -1, so a test that
  // closes an end itself must set it to -1, or the number would be closed twice.
  int master = -1, slave = -1;
  Pty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) master = slave = -1;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void Type(const std::string& s) const { ASSERT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  std::string Output() const {
    std::string out;
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    // Reads until the terminal has been quiet for 50 ms, so an empty result means that nothing
    // came in that time. A hang-up also wakes poll, and the failed read then ends the loop.
    while (poll(&p, 1, 50) > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
};

TEST(TerminalKeyboard, ReadsFunctionKeysAndALoneEscapeFromARealTerminal) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  host::RawMode raw;
  // Without raw mode the terminal would hold the bytes back until a line end, and none is typed
  // here.
  ASSERT_TRUE(raw.Enter(pty.slave));
  host::TerminalKeyboard kb(pty.slave);
  EXPECT_FALSE(kb.KeyWaiting());
  pty.Type("\x1b[21~q");
  ASSERT_TRUE(kb.KeyWaiting());
  EXPECT_EQ(kb.ReadKey(), 0);
  EXPECT_EQ(kb.ReadKey(), 0x44);
  EXPECT_EQ(kb.ReadKey(), 'q');
  pty.Type("\x1b");
  ASSERT_TRUE(kb.KeyWaiting());  // after the short pause nothing followed: the Escape key
  EXPECT_EQ(kb.ReadKey(), 27);
  EXPECT_FALSE(kb.KeyWaiting());
}

TEST(TerminalKeyboard, AHungUpTerminalStopsBeingPolled) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  host::TerminalKeyboard kb(pty.slave);
  close(pty.master);
  pty.master = -1;
  // KeyWaiting has to come first, as it meets the hang-up; the -1 afterwards is a descriptor that
  // poll skips.
  EXPECT_FALSE(kb.KeyWaiting());
  EXPECT_EQ(kb.Descriptor(), -1);
}

TEST(RawMode, EntersRawAndRestoresTheSavedMode) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  termios before{};
  tcgetattr(pty.slave, &before);
  // The terminal has to start with echo on, or finding it off later would prove nothing.
  ASSERT_TRUE(before.c_lflag & ECHO);
  {
    // The inner block ends the life of raw, and its destructor puts the saved mode back before the
    // mode is read again.
    host::RawMode raw;
    ASSERT_TRUE(raw.Enter(pty.slave));
    termios now{};
    tcgetattr(pty.slave, &now);
    EXPECT_FALSE(now.c_lflag & (ECHO | ICANON | ISIG));
    // With this flag off Enter arrives as 13 and is not turned into a line feed.
    EXPECT_FALSE(now.c_iflag & ICRNL);
  }
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  host::RawMode notTerminal;
  EXPECT_FALSE(notTerminal.Enter(fds[0]));
  close(fds[0]);
  close(fds[1]);
}

TEST(LocalTerminal, LendsTheTerminalInItsNormalModeAndRepaintsAfter) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  termios normal{};
  tcgetattr(pty.slave, &normal);
  host::LocalTerminal t;
  ASSERT_TRUE(t.Open(pty.slave, pty.slave, false));
  TextScreen s;
  s.At(5, 5) = Cell{'K', 0x0E};
  t.Draw(s);
  // Empties the first picture out of the terminal, so that the next Output holds only what the
  // second Draw sends.
  pty.Output();
  t.Draw(s);
  EXPECT_EQ(pty.Output(), "");  // unchanged screen, nothing sent

  t.Release();
  termios lent{};
  tcgetattr(pty.slave, &lent);
  EXPECT_EQ(lent.c_lflag, normal.c_lflag);
  EXPECT_NE(pty.Output().find("\x1b[?25h"), std::string::npos);

  // Typed while the terminal is lent in its normal mode, so it waits there as a finished line that
  // Reclaim has to throw away.
  pty.Type("typed for the child\r");
  t.Reclaim();
  termios back{};
  tcgetattr(pty.slave, &back);
  EXPECT_FALSE(back.c_lflag & ICANON);
  EXPECT_FALSE(t.Keyboard().KeyWaiting());  // what the child did not read is not ours
  t.Draw(s);
  Emulator e;
  e.Feed(pty.Output());
  ExpectSame(s, e);
  t.Close();
  termios closed{};
  tcgetattr(pty.slave, &closed);
  EXPECT_EQ(closed.c_lflag, normal.c_lflag);
}

TEST(LocalTerminal, RepaintsWholeWhenTheTerminalIsResizedOrSignalsIt) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  // Sets the size from the master end. The pseudo-terminal is not this process's controlling
  // terminal, so no SIGWINCH comes, and the size itself has to be looked at.
  auto setSize = [&](int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  };
  setSize(80, 25);
  host::LocalTerminal t;
  ASSERT_TRUE(t.Open(pty.slave, pty.slave, false));
  TextScreen s = MenuScreen("Sir Toby");
  t.Draw(s);
  pty.Output();
  EXPECT_TRUE(t.ShowsScreen());
  EXPECT_FALSE(t.Resized());

  setSize(60, 20);
  EXPECT_TRUE(t.Resized());
  t.Draw(s);
  EXPECT_NE(pty.Output().find("Please enlarge this terminal to 80x25 (it is 60x20)."), std::string::npos);
  EXPECT_FALSE(t.ShowsScreen());

  setSize(80, 25);
  // Draw is called without asking Resized first: it has to find the new size by itself.
  t.Draw(s);
  Emulator e;  // a fresh terminal: the repaint alone must draw everything
  e.Feed(pty.Output());
  ExpectSame(s, e);

  // Shrunk and restored before the door drew again: the size is the same, but the signal
  // says the terminal lost its picture.
  raise(SIGWINCH);
  EXPECT_TRUE(t.Resized());
  t.Draw(s);
  Emulator again;
  again.Feed(pty.Output());
  ExpectSame(s, again);
  // The Draw above has dealt with the signal, so one resize does not cause repaints for ever.
  EXPECT_FALSE(t.Resized());
  t.Close();
}

// ---------------------------------------------------------------------------------------

std::string TempPath(const std::string& name) {
  // The process number keeps test processes that run at the same time out of each other's files.
  return (testing::TempDir().empty() ? std::string("/tmp/") : testing::TempDir()) + name + std::to_string(getpid());
}

// A file that cannot be opened reads as an empty text, so a script that never wrote its marker
// shows up as a failed comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(RunInteractive, RunsWithAnEmptyCommandLineAndNoneOfOurDescriptors) {
  std::string script = TempPath("child_script");
  std::string marker = TempPath("child_marker");
  int secret[2];
  ASSERT_EQ(pipe(secret), 0);  // not close-on-exec: the child must still not get it
  {
    // The block closes the script before it is run: Linux refuses to execute a file that is still
    // open for writing.
    std::ofstream f(script);
    f << "#!/bin/sh\n"
         "echo \"args=$#\" > " << marker << "\n"
         "if [ -e /proc/$$/fd/" << secret[1] << " ]; then echo leak >> " << marker << "; fi\n"
         "read line\n"
         "echo \"stdin=$line\" >> " << marker << "\n"
         "echo to-stdout\n"
         "exit 7\n";
  }
  chmod(script.c_str(), 0700);
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(write(in[1], "hello\n", 6), 6);
  close(in[1]);
  EXPECT_EQ(host::RunInteractive(script, in[0], out[1]), 7);
  // Our copy of the write end must be closed before the read, or a child that wrote nothing would
  // leave the read waiting for ever instead of at the end of the file.
  close(out[1]);
  char buf[64] = {};
  ssize_t n = read(out[0], buf, sizeof buf - 1);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "to-stdout\n");
  EXPECT_EQ(ReadFile(marker), "args=0\nstdin=hello\n");
  for (int fd : {in[0], out[0], secret[0], secret[1]}) close(fd);
  unlink(script.c_str());
  unlink(marker.c_str());
}

// The script sends the signal to us itself, so it comes while the wait is on.
std::string SignallingScript(const std::string& name, const std::string& sig, const std::string& onHup,
                             const std::string& marker) {
  // The marker's first line holds the script's process number and its group, field 5 of stat; cut
  // counts blanks, so the name may contain none. The trap is set before the signal is sent. An
  // empty onHup makes the shell ignore HUP, and a single quote in it would end the trap's text
  // early. The loop lasts at least ten seconds, in short sleeps because the shell runs a trap only
  // between commands; "deaf" therefore means that nothing stopped it.
  std::string script = TempPath(name);
  std::ofstream f(script);
  f << "#!/bin/sh\n"
       "echo \"$$ $(cut -d' ' -f5 /proc/$$/stat)\" > " << marker << "\n"
       "trap '" << onHup << "' HUP\n"
       "kill -" << sig << " $PPID\n"
       "i=0\n"
       "while [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
       "echo deaf >> " << marker << "\n";
  f.close();
  chmod(script.c_str(), 0700);
  return script;
}

TEST(RunInteractive, AHangUpOrTerminationIsPassedToTheProgramsGroupAndEndsTheWait) {
  // Must come before the script runs, since by default each of these signals would end the test
  // process.
  host::InstallDoorSignals();
  for (const char* sig : {"HUP", "TERM", "INT", "QUIT"}) {
    SCOPED_TRACE(sig);
    // A flag left by the round before would satisfy the check below without any new signal.
    host::SetSignalFlagsForTest(false, false);
    std::string marker = TempPath("hup_marker");
    std::string script = SignallingScript("hup_script", sig, "echo heard >> " + marker + "; exit 0", marker);
    // The script traps HUP alone, so status 0 and "heard" show that HUP reaches it whichever of
    // the four signals we received.
    EXPECT_EQ(host::RunInteractive(script, -1, -1), 0);  // it left from its trap
    EXPECT_TRUE(host::HangupSignalled() || host::TerminateSignalled());
    std::string said = ReadFile(marker);
    EXPECT_NE(said.find("heard\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("deaf"), std::string::npos) << said;
    // In a group of its own: the process is its group's leader, and the group is not ours.
    long pid = 0, group = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "%ld %ld", &pid, &group), 2) << said;
    EXPECT_EQ(pid, group);
    EXPECT_NE(group, static_cast<long>(getpgrp()));
    unlink(script.c_str());
    unlink(marker.c_str());
  }
  host::SetSignalFlagsForTest(false, false);
}

TEST(RunInteractive, AProgramThatIgnoresTheHangUpIsLeftAfterAMoment) {
  host::InstallDoorSignals();
  host::SetSignalFlagsForTest(false, false);
  std::string marker = TempPath("deaf_marker");
  std::string script = SignallingScript("deaf_script", "HUP", "", marker);
  EXPECT_EQ(host::RunInteractive(script, -1, -1), -1);
  EXPECT_TRUE(host::HangupSignalled());
  std::string said = ReadFile(marker);
  EXPECT_EQ(said.find("deaf"), std::string::npos) << "the wait lasted until the program's end";
  long pid = 0;
  // The script leads its own group, so the negative number reaches it and its sleep, and SIGKILL
  // cannot be ignored. The test for a number above 0 matters because 0 would mean our own group.
  if (std::sscanf(said.c_str(), "%ld", &pid) == 1 && pid > 0) kill(static_cast<pid_t>(-pid), SIGKILL);
  unlink(script.c_str());
  unlink(marker.c_str());
  host::SetSignalFlagsForTest(false, false);
}

// -1 is also the answer for a program left behind, so a caller cannot tell the two apart by it.
// The last line shows that a program which does start gives its own status.
TEST(RunInteractive, AProgramThatCannotStartReportsMinusOne) {
  EXPECT_EQ(host::RunInteractive("/nonexistent/command-interpreter", -1, -1), -1);
  EXPECT_EQ(host::RunInteractive("", -1, -1), -1);
  EXPECT_EQ(host::RunInteractive("/bin/true", -1, -1), 0);
}

}  // namespace
