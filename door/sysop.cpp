// The sysop console: the status rows, the sysop's function keys, the split-screen chat and
// the drop to a command shell. Screen copies come from the one local text screen.
#include "door/sysop.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "door/caller.h"
#include "door/console.h"
#include "door/ending.h"
#include "door/exit.h"
#include "door/guard.h"
#include "door/calltime.h"
#include "door/local.h"
#include "host/keyboard.h"
#include "host/signals.h"
#include "host/startupio.h"
#include "host/wait.h"

SysopState Sysop;

namespace {

constexpr uint8_t kStatusAttribute = 0x70;  // black on light grey

void StatusText(int column, int row, const std::string& text) {
  host::TextScreen& s = Door.Screen;
  for (unsigned char ch : text) {
    if (column > host::kScreenColumns) break;  // a long name is cut at the screen's edge
    if (column >= 1) s.At(column, row) = host::Cell{ch, kStatusAttribute};
    ++column;
  }
}

std::string Width3(int n) {
  std::string s = std::to_string(n);
  return s.size() < 3 ? std::string(3 - s.size(), ' ') + s : s;
}

// Bytes the local interpreter would act on rather than show (a cell can hold the ESC glyph);
// resent from a copy they would start sequences or move the cursor, so they go as blanks.
uint8_t Showable(uint8_t c) {
  switch (c) {
    case 0: case 7: case 8: case 9: case 10: case 12: case 13: case 27: case 127: return ' ';
    default: return c;
  }
}

std::optional<bool> remembered_cursor;

// Five minutes more or less, kept inside the 16-bit limit: a caller with the most time a drop
// file can give would otherwise wrap round to none at all.
int16_t TimeLimitPlus(int minutes) {
  int v = CallerInfo.TimeLimit + minutes;
  return static_cast<int16_t>(std::clamp(v, INT16_MIN, INT16_MAX));
}

class SysopKeys : public SysopKey {
 public:
  void HandleSysopKey(uint8_t scanCode) override {
    switch (scanCode) {
      case host::kScanF6:
        CallerInfo.TimeLimit = TimeLimitPlus(-5);
        DrawStatusLine(false);
        break;
      case host::kScanF7:
        CallerInfo.TimeLimit = TimeLimitPlus(5);
        DrawStatusLine(false);
        break;
      case host::kScanF9:
        NoteEnding("sent back by the sysop");
        EndProgram();
      case host::kScanF10:
        if (!Sysop.InChat) SysopChat();
        break;
      case host::kScanAltD:
        SysopShell();
        break;
      case host::kScanHome:
        Sysop.HelpMode = !Sysop.HelpMode;
        DrawStatusLine(true);
        break;
      default:
        break;  // every other extended key is ignored
    }
  }
};
SysopKeys sysop_keys;

}  // namespace

SysopKey& SysopKeyHandler() { return sysop_keys; }

void HideCursor() {
  if (!remembered_cursor) remembered_cursor = Door.Screen.CursorVisible;
  Door.Screen.CursorVisible = false;
}

void ShowCursor() {
  if (!remembered_cursor) remembered_cursor = Door.Screen.CursorVisible;
  Door.Screen.CursorVisible = *remembered_cursor;
}

// Written cell by cell into rows 24-25, never through the interpreter or to the caller, so
// the door window's cursor, colour and pending sequence are untouched.
void DrawStatusLine(bool clearFirst) {
  if (Sysop.StatusLineHeld) return;
  HideCursor();
  if (clearFirst)
    for (int r = 24; r <= 25; ++r)
      for (int c = 1; c <= host::kScreenColumns; ++c) Door.Screen.At(c, r) = host::Cell{' ', kStatusAttribute};
  if (!Sysop.HelpMode) {
    StatusText(2, 24, CallerInfo.UserName + " ");
    StatusText(40 - static_cast<int>(Sysop.StatusTitle.size() / 2), 24, Sysop.StatusTitle);
    StatusText(66, 24, "Time On  : " + Width3(ElapsedMinutes()));
    StatusText(2, 25, "Security Level: " + std::to_string(CallerInfo.SecurityLevel));
    StatusText(33, 25, "[HOME] For Help");
    std::string speed = CallerInfo.ConnectSpeed != 0 ? "(" + std::to_string(CallerInfo.ConnectSpeed) + ")" : "(LOCAL)";
    StatusText(55 - static_cast<int>(speed.size() / 2), 25, speed);
    StatusText(66, 25, "Time Left :" + Width3(DoorTimeLeft()));
  } else {
    StatusText(2, 24, "[F6] Take 5 Minutes");
    StatusText(30, 24, "[ALT]+[D] Drop To DOS");
    StatusText(65, 24, "[F9] Quit Door");
    StatusText(2, 25, "[F7] Give 5 Minutes");
    StatusText(30, 25, "[F10] Chat Mode");
  }
  ++Door.Screen.Version;
  ShowCursor();
}

namespace {
bool ValidRect(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= host::kScreenColumns && bottom <= host::kScreenRows && left <= right &&
         top <= bottom;
}
}  // namespace

void SaveScreenRect(int left, int top, int right, int bottom, ScreenCopy& buffer) {
  if (!ValidRect(left, top, right, bottom)) return;
  size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      buffer[i++] = Door.Screen.At(c, r).Char;
      buffer[i++] = Door.Screen.At(c, r).Attr;
    }
}

void RestoreScreenRect(int left, int top, int right, int bottom, const ScreenCopy& buffer) {
  if (!ValidRect(left, top, right, bottom)) return;
  size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      Door.Screen.At(c, r) = host::Cell{buffer[i], buffer[i + 1]};
      i += 2;
    }
  ++Door.Screen.Version;
}

void RepaintFromCopy(const ScreenCopy& copy) {
  // A clear screen homes the cursor on the PC and on BBS terminals, not on every terminal.
  DoorGotoXY(1, 1);
  int last = 0;
  std::string run;
  for (int r = 1; r <= 23; ++r) {
    int lastColumn = r == 23 ? 78 : 80;  // the last two cells would scroll the caller's screen
    for (int c = 1; c <= lastColumn; ++c) {
      size_t at = static_cast<size_t>((r - 1) * 160 + (c - 1) * 2);
      uint8_t attr = copy[at + 1];
      if (Door.AnsiMode && attr != last) {
        if (!run.empty()) DoorWrite(run);
        run.clear();
        last = attr;
        DoorWrite(SgrSequence(attr));
      }
      run += static_cast<char>(Showable(copy[at]));
      if (run.size() >= 200) {
        DoorWrite(run);
        run.clear();
      }
    }
  }
  if (!run.empty()) DoorWrite(run);
}

// ---------------------------------------------------------------------------------------
// Chat

void ChatScrollArea(ChatSide side) {
  bool sysop = side == ChatSide::Sysop;
  int first = sysop ? 7 : 18, top = sysop ? 1 : 12;
  ScreenCopy band{};
  SaveScreenRect(1, first, 80, first + 3, band);
  DoorGotoXY(1, top);
  for (int i = 0; i < 10; ++i) DoorWriteLn("\x1b[K");
  DoorGotoXY(1, top);
  DoorSetColor(sysop ? 15 : 11, 0);
  std::string text;
  for (int i = 0; i < 320; ++i) text += static_cast<char>(Showable(band[static_cast<size_t>(i) * 2]));
  for (size_t i = 0; i < text.size(); i += 160) DoorWrite(text.substr(i, 160));
}

std::string ChatSplitWord(const std::string& line, uint8_t c) {
  if (c == ' ') return "";
  size_t p = line.rfind(' ');
  if (p == std::string::npos) {
    DoorWriteLn("");
    return std::string(1, static_cast<char>(c));
  }
  // Erases the word being typed and the blank before it.
  for (size_t i = 0; i < line.size() - p; ++i) DoorWrite("\b \b");
  return line.substr(p + 1) + static_cast<char>(c);
}

namespace {

struct ChatPen {
  int Column, Row;
};

void ChatNewLine(ChatSide side, ChatPen& pen) {
  ++pen.Row;
  pen.Column = 1;
  if (side == ChatSide::Sysop && pen.Row == 11) {
    ChatScrollArea(side);
    pen.Row = 5;
  } else if (side == ChatSide::Caller && pen.Row == 22) {
    ChatScrollArea(side);
    pen.Row = 16;
  }
  DoorGotoXY(pen.Column, pen.Row);
}

void SplitScreenChat() {
  // A form feed clears a BBS terminal; most other terminals take it as a line feed, so the
  // erase sequence follows for them.
  DoorWrite("\f");
  DoorWrite("\x1b[2J");
  DoorGotoXY(1, 11);
  DoorSetColor(14, 0);
  DoorWrite(std::string(80, static_cast<char>(205)));
  DoorGotoXY(33, 11);
  DoorWrite("[");
  DoorSetColor(10, 0);
  DoorWrite(" Chat Mode ");
  DoorSetColor(14, 0);
  DoorWrite("]");
  DoorGotoXY(1, 1);
  DoorSetColor(15, 0);

  ChatPen sysopPen{1, 1}, callerPen{1, 12};
  std::optional<ChatSide> active;
  for (;;) {
    ChatSide side;
    uint8_t k;
    // Each key is taken from the side it is waiting on, so a caller's byte can never be
    // mistaken for the sysop's (and end the chat as an ESC would).
    if (Door.Keyboard->KeyWaiting()) {
      Door.Guard->BeginWait();
      k = LocalReadKey();  // function keys keep working; F10 is ignored while in chat
      side = ChatSide::Sysop;
      if (k == 0 || k == 12) continue;
    } else if (RemoteMode() && Door.Link->ByteReady()) {
      Door.Guard->BeginWait();
      k = static_cast<uint8_t>(Door.Link->ReadByte());
      side = ChatSide::Caller;
      if (k == 12) continue;
    } else {
      // A caller who hangs up (or a hang-up or termination signal) while nobody types would
      // otherwise hold the node for ever: the guard ends the call, else the chat ends.
      if ((RemoteMode() && !Door.Link->CarrierPresent()) || host::HangupSignalled() || host::TerminateSignalled()) {
        Door.Guard->BeginWait();
        return;
      }
      DoorFlush();
      std::vector<int> fds{Door.Keyboard->Descriptor()};
      if (RemoteMode()) fds.push_back(Door.Link->Descriptor());
      host::TheWaiter().WaitReadable(fds, Door.IdlePollMs);
      continue;
    }
    ChatPen& pen = side == ChatSide::Sysop ? sysopPen : callerPen;
    if (active != side) {
      active = side;
      DoorSetColor(side == ChatSide::Sysop ? 15 : 11, 0);
      DoorGotoXY(pen.Column, pen.Row);
    }
    if (side == ChatSide::Sysop && k == 27) return;
    if (k == 13 || (k == ' ' && pen.Column == 79)) {
      ChatNewLine(side, pen);
    } else if (k == 8) {
      if (pen.Column > 1) {
        DoorWrite("\b \b");
        --pen.Column;
      }
    } else if (pen.Column >= 80) {
      ScreenCopy row{};
      SaveScreenRect(1, pen.Row, 80, pen.Row, row);
      std::string line;
      for (int c = 0; c < 79; ++c) line += static_cast<char>(row[static_cast<size_t>(c) * 2]);
      std::string carry = ChatSplitWord(line, k);
      ChatNewLine(side, pen);
      DoorWrite(carry);
      pen.Column = static_cast<int>(carry.size()) + 1;
    } else {
      DoorWrite(std::string(1, static_cast<char>(k)));
      ++pen.Column;
    }
  }
}

struct ChatFlag {
  ChatFlag() { Sysop.InChat = true; }
  ~ChatFlag() { Sysop.InChat = false; }
};

}  // namespace

void SysopChat() {
  int column = Door.Screen.WhereX(), row = Door.Screen.WhereY();
  int fg = DoorForeground(), bg = DoorBackground();
  // Made only for a chat: few calls see one, and every door would carry it as a written page.
  const auto copy = std::make_unique<ScreenCopy>();
  {
    ChatFlag inChat;
    SaveScreenRect(1, 1, 80, 25, *copy);
    SplitScreenChat();
  }
  DoorSetColor(fg, bg);
  DoorClearScreen();
  RepaintFromCopy(*copy);
  DoorSetColor(fg, bg);
  DoorWrite(" \b");
  DoorGotoXY(column, row);
}

// ---------------------------------------------------------------------------------------
// Shell

namespace {
std::string CommandInterpreter() {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "/bin/sh";
}
}  // namespace

void SysopShell() {
  int column = Door.Screen.WhereX(), row = Door.Screen.WhereY();
  int fg = DoorForeground(), bg = DoorBackground();
  const auto copy = std::make_unique<ScreenCopy>();  // only for a shell, as chat's
  SaveScreenRect(1, 1, 80, 25, *copy);
  DoorSetColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn("Your sysop has dropped to DOS.....");

  const std::string folder = host::CurrentFolder();

  LocalSetColor(7);
  LocalWrite("\f");
  LocalWrite("Type EXIT to return to the door.....\r\n");
  DoorFlush();  // the caller has the notice before the shell takes the terminal

  // Whether it ran or could not be started, the door goes on with its screen restored.
  RunOnLocalTerminal(CommandInterpreter());

  if (!folder.empty()) host::EnterFolder(folder, nullptr);

  RestoreScreenRect(1, 1, 80, 25, *copy);
  Door.Screen.GotoXY(column, row);
  // A hang-up or termination while the shell ran has been passed on to it: the run ends now,
  // with the door's screen back on the sysop's terminal.
  if (host::HangupSignalled() || host::TerminateSignalled()) EndProgram();
  DoorSetColor(fg, bg);
  DoorClearScreen();
  RepaintFromCopy(*copy);
  DoorSetColor(fg, bg);
  DoorWrite(" \b");
  DoorGotoXY(column, row);
}
