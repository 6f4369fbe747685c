// The editor's local console: text, colours and cursor moves go straight into a text-screen
// grid, keys come from the local keyboard, and the grid reaches the sysop's terminal in one
// piece each time the editor waits for a key.
#pragma once
#include <cstdint>
#include <deque>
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

constexpr uint8_t kCtrlC = 3;

// A keyboard whose keys can be looked through for Ctrl-C while the editor is busy: the
// terminal is raw, so Ctrl-C is a key, not a signal. The other keys typed meanwhile are kept,
// in order, for the prompts that follow.
class TypeAheadKeyboard : public host::LocalKeyboard {
 public:
  explicit TypeAheadKeyboard(host::LocalKeyboard& inner) : inner_(inner) {}
  bool KeyWaiting() override { return !ahead_.empty() || inner_.KeyWaiting(); }
  uint8_t ReadKey() override;
  int Descriptor() override { return inner_.Descriptor(); }
  // Takes in every key typed so far; true when one of them was Ctrl-C (which is dropped).
  bool CtrlCTyped();

 private:
  static constexpr size_t kMostKept = 4096;
  void Keep(uint8_t k) {
    if (ahead_.size() < kMostKept) ahead_.push_back(k);
  }
  host::LocalKeyboard& inner_;
  std::deque<uint8_t> ahead_;
};

class Console {
 public:
  Console(host::LocalKeyboard& keyboard, Display* display = nullptr, TypeAheadKeyboard* interrupts = nullptr)
      : keyboard_(keyboard), display_(display), interrupts_(interrupts) {}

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

  // Between the steps of a long pass over the file: a hang-up or termination signal came, or
  // Ctrl-C was typed (where the keyboard is the TypeAheadKeyboard given).
  bool StopAsked();

 private:
  host::LocalKeyboard& keyboard_;
  Display* display_;
  TypeAheadKeyboard* interrupts_;
  uint8_t attribute_ = 7;
  uint64_t shown_version_ = ~uint64_t{0};
};

}  // namespace editor
