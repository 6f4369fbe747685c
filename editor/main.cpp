// dmedit: run by the sysop at a terminal in the directory of the add-on's files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "editor/editor.h"
#include "host/signals.h"
#include "host/terminal.h"

namespace {

class TerminalDisplay : public editor::Display {
 public:
  explicit TerminalDisplay(host::LocalTerminal& terminal) : terminal_(terminal) {}
  void Show(const host::TextScreen& screen) override { terminal_.Draw(screen); }

 private:
  host::LocalTerminal& terminal_;
};

}  // namespace

int main() {
  host::LocalTerminal terminal;
  bool open = terminal.Open(STDIN_FILENO, STDOUT_FILENO, false);
  if (!open) {
    // Started with its input redirected: the controlling terminal is still the sysop's.
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    open = tty >= 0 && terminal.Open(tty, tty, true);
    if (!open && tty >= 0) close(tty);
  }
  if (!open) {
    std::fputs("dmedit must be run at a terminal.\n", stderr);
    return 0;
  }
  host::InstallDoorSignals();
  TerminalDisplay display(terminal);
  editor::Console console(terminal.Keyboard(), &display);
  editor::RunEditor(console);
  terminal.Close();
  return 0;
}
