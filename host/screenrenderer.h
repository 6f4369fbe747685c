// Shows a TextScreen on an ECMA-48 terminal, sending only the cells that changed since the
// last draw.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "host/textscreen.h"

namespace host {

// The terminal's graphic rendition for a PC attribute: reset, then blink (5), the foreground
// (30-37, 90-97 when bright) and the background (40-47), in ANSI colour order.
std::string TerminalSgr(uint8_t attribute);

// Keeps the picture the terminal shows and produces the bytes that bring it to a new
// TextScreen. The first update (and the first after Invalidate) clears the terminal and
// draws every cell. Each BEL the screen counted since the last update is sent as BEL.
class ScreenRenderer {
 public:
  std::string Update(const TextScreen& screen);
  void Invalidate();
  // The terminal's size in columns and rows (0: not known, drawn as if large enough). A
  // terminal that changed size has lost or moved what it showed: the next update clears it
  // and draws every cell. One smaller than the screen gets a one-line notice instead.
  void SetTerminalSize(int columns, int rows);
  // The last update left the whole screen on the terminal (not the notice).
  bool ShowsScreen() const { return valid_ && !TooSmall(); }
  // Bytes that give the terminal back in its ordinary state: attributes reset, cursor shown.
  static std::string Release();

 private:
  bool TooSmall() const;
  std::string Notice() const;
  bool valid_ = false;
  bool notice_shown_ = false;
  int columns_ = 0, rows_ = 0;
  int bells_ = 0;                            // the screen's BellCount already sounded
  std::array<Cell, kScreenColumns * kScreenRows> shown_{};
  int cursor_column_ = 0, cursor_row_ = 0;  // 0: not known
  bool cursor_visible_ = true;
  int attribute_ = -1;                       // -1: not known
};

}  // namespace host
