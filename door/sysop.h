// The sysop console: the two status rows, the function keys, chat and the drop to a shell.
#pragma once
#include <array>
#include <cstdint>
#include <string>

class SysopKey;

struct SysopState {
  std::string StatusTitle;
  bool HelpMode = false;
  bool InChat = false;
  // Start-up has not put the status line up yet: before the caller is known there is
  // nothing to show on it, so the waits of a local logon's name prompt draw nothing.
  bool StatusLineHeld = false;
};
extern SysopState Sysop;

// The 80x25 text screen as 2000 cells of (character, attribute), row by row; the cell at
// (c, r) starts at byte (r - 1) * 160 + (c - 1) * 2. A copy of a smaller rectangle stores
// its rows one after another.
using ScreenCopy = std::array<uint8_t, 4000>;

// Rows 24-25: the caller, the status title and the time left, or the help rows; clearFirst
// blanks both rows first. Nothing while StatusLineHeld.
void DrawStatusLine(bool clearFirst);
// The handler DoorReadKey's local keys reach (F6, F7, F9, F10, Home, Alt+D).
SysopKey& SysopKeyHandler();
void HideCursor();
void ShowCursor();
void SysopChat();
void SysopShell();
// Columns and rows from 1, inclusive; a rectangle outside the screen copies nothing.
void SaveScreenRect(int left, int top, int right, int bottom, ScreenCopy& buffer);
void RestoreScreenRect(int left, int top, int right, int bottom, const ScreenCopy& buffer);
// Sends the door window (rows 1-23, without the last two cells of row 23) to both sides.
void RepaintFromCopy(const ScreenCopy& copy);
enum class ChatSide { Sysop, Caller };
void ChatScrollArea(ChatSide side);
std::string ChatSplitWord(const std::string& line, uint8_t c);
