// The sysop's local terminal: raw mode, a renderer that shows a TextScreen on it with
// ECMA-48 sequences (only the cells that changed since the last draw), a keyboard that turns
// the terminal's key sequences into the BIOS form (ordinary keys as bytes, extended keys as
// 0 then the PC scan code), and the hand-over of the terminal to a child program.
// Nothing here knows about the door; the editor uses the same pieces.
#pragma once
#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "host/keyboard.h"
#include "host/textscreen.h"

namespace host {

// Code page 437 glyph as UTF-8. Control bytes show as their PC glyphs (1 = smiling face ...);
// 0 and 255 show as a blank.
const std::string& Cp437ToUtf8(uint8_t c);
// The code page 437 byte for a Unicode code point, or -1 when the page has no such glyph.
int UnicodeToCp437(uint32_t codePoint);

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

// Turns bytes from the terminal into keys as the BIOS gave them. Understood: F1-F12
// (ESC O P.., ESC [ n ~, ESC [ [ A..), Home, End, arrows, Insert, Delete, Page Up/Down,
// Shift/Ctrl/Alt with F1-F10 (ESC [ n ; m ~), ESC + letter or digit as Alt, DEL as
// Backspace, UTF-8 text mapped to code page 437. Sequences it does not know are dropped, and
// so is a NUL byte: the only 0 it gives is the first half of an extended key.
class KeyDecoder {
 public:
  void Feed(uint8_t b);
  // The terminal sent nothing more after an open sequence: a lone ESC is the Escape key,
  // anything longer is dropped.
  void Timeout();
  bool SequenceOpen() const { return !pending_.empty(); }
  bool KeyWaiting() const { return !keys_.empty(); }
  uint8_t TakeKey();  // 0 when none

 private:
  void Finish(const std::string& seq);
  void Extended(uint8_t scan);
  std::string pending_;      // escape sequence or UTF-8 bytes collected so far
  std::deque<uint8_t> keys_;
};

// The keyboard of a terminal descriptor in raw mode. Never blocks longer than the short
// pause that tells a lone ESC from the start of a sequence.
class TerminalKeyboard : public LocalKeyboard {
 public:
  explicit TerminalKeyboard(int fd) : fd_(fd) {}
  bool KeyWaiting() override;
  uint8_t ReadKey() override;
  int Descriptor() override { return fd_; }
  // Drops what was typed but not read yet (after the terminal was lent to a child).
  void Discard();
  // Milliseconds to wait for the rest of a sequence after ESC.
  static constexpr int kEscapePauseMs = 40;

 private:
  void Pump();
  int fd_;
  KeyDecoder decoder_;
};

// Raw mode on a terminal: no echo, no line editing, no signal keys, 8-bit input, reads
// returning each byte. Restored by Leave() or the destructor.
class RawMode {
 public:
  RawMode() = default;
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
  ~RawMode() { Leave(); }
  bool Enter(int fd);  // false when fd is not a terminal
  void Leave();
  bool Active() const { return active_; }

 private:
  int fd_ = -1;
  bool active_ = false;
  termios saved_{};
};

// One local terminal: input and output descriptors (the same one for /dev/tty).
class LocalTerminal {
 public:
  // Takes the terminal: raw mode on inFd, the screen is drawn on outFd. false when inFd is
  // not a terminal. ownsFds: the descriptors are closed by Close().
  bool Open(int inFd, int outFd, bool ownsFds);
  // Final state: the screen is left as drawn, attributes reset, cursor shown, mode restored.
  void Close();
  bool IsOpen() const { return open_; }
  void Draw(const TextScreen& screen);
  // Lends the terminal to a child: ordinary mode, attributes reset, cursor shown.
  void Release();
  // Takes it back: raw mode again, keys typed meanwhile dropped, full repaint on next Draw.
  void Reclaim();
  // The terminal was resized since the last Draw (a SIGWINCH came, or its size differs).
  bool Resized();
  // The last Draw left the whole screen on the terminal, not the notice of a small one.
  bool ShowsScreen() const { return open_ && renderer_.ShowsScreen(); }
  TerminalKeyboard& Keyboard() { return *keyboard_; }
  int InputFd() const { return in_fd_; }
  int OutputFd() const { return out_fd_; }

 private:
  void Send(const std::string& bytes);
  // Looks at the terminal's size and the resize signals; true when either changed.
  bool ReadSize();
  bool open_ = false;
  int columns_ = 0, rows_ = 0;
  unsigned resize_signals_ = 0;
  bool owns_ = false;
  int in_fd_ = -1, out_fd_ = -1;
  RawMode raw_;
  ScreenRenderer renderer_;
  std::unique_ptr<TerminalKeyboard> keyboard_;
};

// Runs program with an empty command line and waits for it. Its standard input, output and
// error are inFd/outFd (or /dev/null when -1); no other descriptor of ours reaches it. It runs
// in a process group of its own that holds the terminal, so the terminal's interrupt and
// quit keys reach only the child. A hang-up or termination signal to us while it runs is
// passed on to its group as SIGHUP; after kHangUpMomentMs the wait ends whether or not it
// has gone. Returns the exit status, or -1 when the program could not be started or was left.
int RunInteractive(const std::string& program, int inFd, int outFd);
constexpr int kHangUpMomentMs = 2000;

}  // namespace host
