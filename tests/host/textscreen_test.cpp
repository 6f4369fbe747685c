// The text screen's clears, scrolls and runs of text, against the plain cell-by-cell console
// they stand for, in windows of every shape: what lies outside the window is never touched.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/textscreen.h"

namespace {

using host::Cell;
using host::TextScreen;

// The console cell by cell, as the BIOS drew it.
struct Reference {
  // Both sides keep their state in the same type, so cells, cursor, window and counters compare
  // directly.
  TextScreen s;
  // Goes from the top row down, so each row is read before it is overwritten. In a window one row
  // high nothing is copied and the row is just blanked. The cursor stays put.
  void Scroll(uint8_t attr) {
    for (int r = s.WindowTop; r < s.WindowBottom; ++r)
      for (int c = s.WindowLeft; c <= s.WindowRight; ++c) s.At(c, r) = s.At(c, r + 1);
    for (int c = s.WindowLeft; c <= s.WindowRight; ++c) s.At(c, s.WindowBottom) = Cell{' ', attr};
    ++s.Version;
  }
  void Put(uint8_t ch, uint8_t attr) {
    // Counted before the switch, so a bell or a backspace at the left edge counts too. A character
    // that scrolls adds two, one here and one in Scroll, and ExpectSame holds the real screen to
    // that number.
    ++s.Version;
    switch (ch) {
      case 13: s.CursorColumn = s.WindowLeft; return;
      case 10:
        if (s.CursorRow >= s.WindowBottom)
          Scroll(attr);
        else
          ++s.CursorRow;
        return;
      case 8:
        if (s.CursorColumn > s.WindowLeft) --s.CursorColumn;
        return;
      case 7: ++s.BellCount; return;
      default: break;
    }
    s.At(s.CursorColumn, s.CursorRow) = Cell{ch, attr};
    // The wrap comes right after the last column is written, not before the next glyph. In the
    // window 5..40 a glyph at column 40 leaves the cursor at column 5, one row down or on the
    // freshly scrolled bottom row.
    if (++s.CursorColumn > s.WindowRight) {
      s.CursorColumn = s.WindowLeft;
      if (s.CursorRow >= s.WindowBottom)
        Scroll(attr);
      else
        ++s.CursorRow;
    }
  }
  void Clear(uint8_t attr) {
    for (int r = s.WindowTop; r <= s.WindowBottom; ++r)
      for (int c = s.WindowLeft; c <= s.WindowRight; ++c) s.At(c, r) = Cell{' ', attr};
    s.CursorColumn = s.WindowLeft;
    s.CursorRow = s.WindowTop;
    ++s.Version;
  }
  void ClearToEnd(uint8_t attr) {
    for (int c = s.CursorColumn; c <= s.WindowRight; ++c) s.At(c, s.CursorRow) = Cell{' ', attr};
    ++s.Version;
  }
};

// Compares the whole screen, not just the window, so a stray write outside it shows. A failed
// ASSERT_EQ leaves this helper alone; the caller has to check for it.
void ExpectSame(const TextScreen& got, const TextScreen& want, const std::string& what) {
  for (int r = 1; r <= host::kScreenRows; ++r)
    for (int c = 1; c <= host::kScreenColumns; ++c)
      ASSERT_EQ(got.At(c, r), want.At(c, r)) << what << " at " << c << "," << r;
  EXPECT_EQ(got.CursorColumn, want.CursorColumn) << what;
  EXPECT_EQ(got.CursorRow, want.CursorRow) << what;
  EXPECT_EQ(got.Version, want.Version) << what;
  EXPECT_EQ(got.BellCount, want.BellCount) << what;
}

TEST(TextScreen, ClearsScrollsAndTextRunsChangeWhatTheCellByCellConsoleChanges) {
  struct Window {
    int left, top, right, bottom;
  };
  // The later shapes are the edge cases: one column, where each glyph wraps, one row, where each
  // wrap scrolls, and a single cell, where each glyph is scrolled away at once.
  const Window windows[] = {{1, 1, 80, 25}, {1, 1, 80, 23}, {5, 3, 40, 10}, {41, 2, 80, 24},
                            {10, 7, 10, 20}, {3, 12, 77, 12}, {80, 25, 80, 25}};
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    // The fixed seed and the unsigned wraparound give the same steps on each run, so a reported
    // step number can be reproduced.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (const Window& w : windows) {
    TextScreen got;
    Reference ref;
    // A screen full of distinct cells, so a cell moved or cleared by mistake shows.
    for (int i = 0; i < host::kScreenColumns * host::kScreenRows; ++i)
      got.Cells[i] = ref.s.Cells[i] = Cell{static_cast<uint8_t>('!' + i % 90), static_cast<uint8_t>(i % 256)};
    got.SetWindow(w.left, w.top, w.right, w.bottom);
    ref.s.SetWindow(w.left, w.top, w.right, w.bottom);
    const std::string where = std::to_string(w.left) + "," + std::to_string(w.top) + "-" + std::to_string(w.right) +
                              "," + std::to_string(w.bottom);
    for (int step = 0; step < 400; ++step) {
      const auto attr = static_cast<uint8_t>(next(256));
      const std::string what = where + " step " + std::to_string(step);
      switch (next(8)) {
        case 0:
          got.ClearWindow(attr);
          ref.Clear(attr);
          break;
        case 1:
          got.ScrollWindowUp(attr);
          ref.Scroll(attr);
          break;
        case 2:
          got.ClearToEndOfRow(attr);
          ref.ClearToEnd(attr);
          break;
        case 3: {
          const uint8_t controls[] = {13, 10, 8, 7};
          const uint8_t c = controls[next(4)];
          got.PutChar(c, attr);
          ref.Put(c, attr);
          break;
        }
        case 4: {
          // Columns 0 to 89 and rows 0 to 29 include positions off the 1-based screen; both sides
          // get the same request.
          const int column = static_cast<int>(next(90)), row = static_cast<int>(next(30));
          got.GotoXY(column, row);
          ref.s.GotoXY(column, row);
          break;
        }
        default: {
          // A run of up to three screen widths: it wraps and scrolls inside the window.
          std::vector<uint8_t> run(next(240) + 1);
          // Gives bytes 32 to 254, so none of Put's control codes turns up in a run.
          for (uint8_t& b : run) b = static_cast<uint8_t>(' ' + next(223));
          got.PutGlyphs(run.data(), run.size(), attr);
          for (uint8_t b : run) ref.Put(b, attr);
          break;
        }
      }
      ExpectSame(got, ref.s, what);
      // Stops at the first differing cell; later steps would only repeat the same difference.
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
