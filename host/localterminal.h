// The sysop's local terminal: raw mode, the screen drawn on it and its keyboard, and the
// hand-over of the terminal to a child program. Nothing here knows about the door; the
// editor uses the same pieces.
#pragma once
#include <memory>
#include <string>

#include "host/rawmode.h"
#include "host/screenrenderer.h"
#include "host/terminalkeyboard.h"
#include "host/textscreen.h"

namespace host {

// One local terminal: input and output descriptors (the same one for /dev/tty).
class LocalTerminal {
 public:
  // Takes the terminal: raw mode on inFd, the screen is drawn on outFd. false when inFd is
  // not a terminal. ownsFds: the descriptors are closed by Close(). On a non-blocking outFd
  // output the terminal does not take within a moment is dropped, and drawn whole later.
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
  bool ShowsScreen() const { return open_ && renderer_->ShowsScreen(); }
  TerminalKeyboard& Keyboard() { return *keyboard_; }
  int InputFd() const { return in_fd_; }
  int OutputFd() const { return out_fd_; }

 private:
  void Send(const std::string& bytes);
  // Looks at the terminal's size and the resize signals; true when either changed.
  bool ReadSize();
  static constexpr int kStallMs = 100, kStallSliceMs = 20;
  bool open_ = false;
  bool stalled_ = false;
  bool blocking_in_ = true, blocking_out_ = true;
  int columns_ = 0, rows_ = 0;
  unsigned resize_signals_ = 0;
  bool owns_ = false;
  int in_fd_ = -1, out_fd_ = -1;
  RawMode raw_;
  // Made at the first Open: a door with no console never carries its copy of the screen.
  std::unique_ptr<ScreenRenderer> renderer_;
  std::unique_ptr<TerminalKeyboard> keyboard_;
};

}  // namespace host
