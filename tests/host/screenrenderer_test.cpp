#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/screenrenderer.h"
#include "host/textscreen.h"
#include "tests/support/terminal_view.h"

namespace {

using namespace terminal_view;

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
  EXPECT_LT(second.size(), 80u);
  EXPECT_EQ(second.find("\x1b[2J"), std::string::npos);
  e.Feed(second);
  ExpectSame(s, e);
  EXPECT_EQ(e.At(40, 12), (Cell{0xDB, 0x8C}));
}

TEST(ScreenRenderer, CursorVisibilityFollowsTheScreen) {
  TextScreen s;
  host::ScreenRenderer r;
  std::string first = r.Update(s);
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
  r.Update(s);
  r.Invalidate();
  Emulator e;  // a terminal some other program has scribbled on
  e.Feed("garbage everywhere\x1b[10;10Hmore");
  e.Feed(r.Update(s));
  ExpectSame(s, e);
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
    want.resize(std::min(want.size(), static_cast<size_t>(c.columns)));
    while (!want.empty() && want.back() == ' ') want.pop_back();
    EXPECT_EQ(e.Row(1, c.columns), want);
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
  EXPECT_EQ(first.substr(0, 2), "\a\a");
  EXPECT_EQ(first.find('\a', 2), std::string::npos);
  EXPECT_EQ(r.Update(s), "");  // not sounded again
  s.PutChar(7, 7);
  EXPECT_EQ(r.Update(s), "\a");
  // A terminal too small for the screen still rings.
  r.SetTerminalSize(40, 10);
  r.Update(s);
  s.PutChar(7, 7);
  EXPECT_EQ(r.Update(s), "\a");
}

TEST(TerminalSgr, BrightBlinkAndBackgroundInAnsiOrder) {
  EXPECT_EQ(host::TerminalSgr(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(host::TerminalSgr(0x1E), "\x1b[0;93;44m");  // yellow on blue
  EXPECT_EQ(host::TerminalSgr(0x8C), "\x1b[0;5;91;40m");
  EXPECT_EQ(host::TerminalSgr(0x70), "\x1b[0;30;47m");
}

}  // namespace
