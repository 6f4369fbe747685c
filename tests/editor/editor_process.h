// dmedit as a whole process on a pseudo-terminal of 80x25, as the sysop starts it, with what
// it draws read through a terminal emulator.
#pragma once
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>

#include "tests/support/caller_screen.h"

class EditorProcess {
 public:
  // `beforeExec` runs in the child, in `dir`, right before the program starts (to give up
  // root, set a limit); a non-empty answer is written to the terminal and the child ends.
  EditorProcess(const std::string& program, const std::string& dir,
                const std::function<std::string()>& beforeExec = {});
  ~EditorProcess();
  EditorProcess(const EditorProcess&) = delete;
  EditorProcess& operator=(const EditorProcess&) = delete;

  bool Started() const { return pid_ > 0 && master_ >= 0; }
  pid_t Pid() const { return pid_; }

  // Reads what the editor draws until the screen shows `text`; false if it ends first or
  // nothing comes for ten seconds (a bound on a hung editor only).
  bool WaitFor(const std::string& text);
  void Type(const std::string& keys);
  // Everything drawn until the editor ends; its exit code, or -1 (and the editor killed)
  // when it is still running after ten seconds of silence or did not end by exit.
  int Finish();
  // The terminal's mode as the editor left it (after Finish).
  bool TerminalMode(termios* mode) const;
  // Every byte the editor wrote.
  const std::string& Output() const { return output_; }

  const CallerScreen& Screen() const { return screen_; }
  std::string ScreenText() const;

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string output_;
  CallerScreen screen_;
};
