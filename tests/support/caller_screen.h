// The caller's 80x25 screen as a real terminal emulator (libvterm) shows it, fed with every
// byte the door sent. Tests read text and PC colours at (column, row) as the caller sees them.
#pragma once
#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

class CallerScreen {
 public:
  CallerScreen();
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  void Feed(const std::string& bytes);
  // Row text, trailing blanks removed; 1-based like the door's positions.
  std::string Row(int row) const;
  // Text starting at (column,row), `length` characters.
  std::string Text(int column, int row, int length) const;
  // The cell's colours as a PC attribute: foreground 0-15 (bold = bright), background << 4, blink bit 7.
  uint8_t Attribute(int column, int row) const;
  int CursorColumn() const;
  int CursorRow() const;
  bool Has(const std::string& text) const;

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};
