// The editor's local console: text, colours and cursor moves go straight into a text-screen
// grid, keys come from the local keyboard, and the grid reaches the sysop's terminal in one
// piece each time the editor waits for a key.
#pragma once
#include <cstdint>
#include <string>

#include "host/keyboard.h"
#include "host/textscreen.h"

namespace editor {

// Shows the grid on a terminal. Tests leave it out and read the grid.
class Display {
 public:
  virtual ~Display() = default;
  virtual void Show(const host::TextScreen& screen) = 0;
  // What it shows was lost (a resized terminal): show the grid again even if unchanged.
  virtual bool Outdated() { return false; }
};

// Thrown when the keyboard can give no more keys (the terminal is gone); ends the run.
struct KeyboardGone {};

class Console {
 public:
  Console(host::LocalKeyboard& keyboard, Display* display = nullptr) : keyboard_(keyboard), display_(display) {}

  host::TextScreen Screen;

  void SetColor(int fg, int bg) { attribute_ = static_cast<uint8_t>((fg & 15) | ((bg & 7) << 4)); }
  void SetBackground(int bg) { attribute_ = static_cast<uint8_t>((attribute_ & 0x0F) | ((bg & 7) << 4)); }
  uint8_t Attribute() const { return attribute_; }

  void Write(const std::string& text);
  void WriteLn(const std::string& text = "");
  void GotoXY(int column, int row) { Screen.GotoXY(column, row); }
  void ClearScreen() { Screen.ClearWindow(attribute_); }

  // One key, after showing the screen. Extended keys (0 and a scan code) mean nothing to
  // the editor and are passed over, so their scan codes never pass for letters.
  uint8_t ReadKey();
  // A line typed at the cursor with echo; Backspace erases, Enter ends it and moves to the
  // next row. Keys beyond maxLength and control keys are ignored.
  std::string ReadLine(size_t maxLength);

  // Sends the grid to the display when it changed since the last time or the display lost it.
  void Present();

 private:
  host::LocalKeyboard& keyboard_;
  Display* display_;
  uint8_t attribute_ = 7;
  uint64_t shown_version_ = ~uint64_t{0};
};

}  // namespace editor
