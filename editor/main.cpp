// dmedit: run by the sysop at a terminal in the directory of the add-on's files.
#include <cstdio>
#include <cstring>

#include "editor/editor.h"
#include "host/signals.h"
#include "host/localterminal.h"
#include "host/syscalls.h"

namespace {

// Carries the console's grid to the real terminal. Console::Present calls it before waiting for a
// key, and it borrows the terminal, which must outlive it.
class TerminalDisplay : public editor::Display {
 public:
  explicit TerminalDisplay(host::LocalTerminal& terminal) : terminal_(terminal) {}
  void Show(const host::TextScreen& screen) override { terminal_.Draw(screen); }
  // A resize makes Present draw again even when Screen.Version has not moved.
  bool Outdated() override { return terminal_.Resized(); }

 private:
  host::LocalTerminal& terminal_;
};

const char kUsage[] =
    "Usage: dmedit\n"
    "The sysop's editor for Duskmoor's player file duskmoor.dat. Run it at a terminal in\n"
    "the door's folder while no node is running the door.\n"
    "\n"
    "  --help           show this help and end\n"
    "  --version        show the version and end\n";

}  // namespace

// Options are handled before any terminal is opened, so --help works with output redirected. The
// first known option wins: "--version --help" prints only the version.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("dmedit (Duskmoor) " DM_VERSION "\n", stdout);
      return 0;
    }
  }
  host::LocalTerminal terminal;
  bool open = terminal.Open(STDIN_FILENO, STDOUT_FILENO, false);
  if (!open) {
    // Started with its input redirected: the controlling terminal is still the sysop's.
    int tty = host::sys::Open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    open = tty >= 0 && terminal.Open(tty, tty, true);
    // Closed here only when Open failed; after a success the terminal goes on using tty.
    if (!open && tty >= 0) host::sys::Close(tty);
  }
  if (!open) {
    std::fputs("dmedit must be run at a terminal.\n", stderr);
    return editor::kExitFailed;
  }
  // Must precede RunEditor, whose console polls the hang-up and terminate flags.
  host::InstallDoorSignals();
  TerminalDisplay display(terminal);
  editor::TypeAheadKeyboard keyboard(terminal.Keyboard());
  // The same keyboard serves both roles, so keys set aside while looking for Ctrl-C still reach
  // later prompts.
  editor::Console console(keyboard, &display, &keyboard);
  const editor::RunEnd end = editor::RunEditor(console);
  terminal.Close();
  return editor::ExitCode(end);
}
