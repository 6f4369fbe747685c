// The local console: the door's text screen shown on the sysop's terminal and its keyboard.
// The terminal is never the caller's: a terminal that turns out to carry the caller's link is
// dropped, so no caller byte can ever arrive as a sysop key.
#include "door/local.h"

#include <cstdlib>

#include "door/console.h"
#include "host/childprogram.h"
#include "host/fdio.h"
#include "host/lineidentity.h"
#include "host/localterminal.h"
#include "host/startupio.h"
#include "host/terminalclaim.h"

namespace {

host::LocalTerminal terminal;
host::NoKeyboard no_keyboard;
const SerialLink* checked_link = nullptr;

bool CarriesLink(int fd) {
  const int link = Door.Link ? Door.Link->Descriptor() : -1;
  return host::SameLineOrTerminal(fd, link);
}

void Drop() {
  // A terminal never opened has no keyboard to take a reference to.
  if (terminal.IsOpen() && Door.Keyboard == &terminal.Keyboard()) Door.Keyboard = &no_keyboard;
  terminal.Close();
}

// The link may be installed after the console started: look again whenever it changes.
void CheckLink() {
  if (!terminal.IsOpen() || Door.Link == checked_link) return;
  checked_link = Door.Link;
  if (CarriesLink(terminal.InputFd()) || CarriesLink(terminal.OutputFd())) Drop();
}

void StopAtExit() { LocalConsoleStop(); }

}  // namespace

void LocalConsoleStart(bool localConsoleAllowed) {
  if (!localConsoleAllowed || terminal.IsOpen()) return;
  // The terminal on our standard input and output, else the one that controls us; never
  // the caller's. Each is taken on a descriptor of the console's own (see ClaimTerminal).
  int own = -1;
  if (host::IsTerminal(0) && host::IsTerminal(1) && host::SameLineOrTerminal(0, 1) && !CarriesLink(0) && !CarriesLink(1))
    own = host::ClaimTerminal(1);
  if (own < 0) {
    int fd = host::OpenControllingTerminal();
    if (fd >= 0 && !CarriesLink(fd)) own = host::ClaimTerminal(fd);
    host::CloseDescriptor(fd);
  }
  if (own < 0) return;
  if (CarriesLink(own) || !terminal.Open(own, own, true)) {
    host::CloseDescriptor(own);
    return;
  }
  checked_link = Door.Link;
  Door.Keyboard = &terminal.Keyboard();
  static bool registered = false;
  // DoorExit gives the terminal back; this is the net for an end that skips it.
  if (!registered) registered = std::atexit(StopAtExit) == 0;
}

void LocalConsoleStop() {
  if (!terminal.IsOpen()) return;
  terminal.Draw(Door.Screen);
  Drop();
}

void LocalConsoleAbandon() {
  if (terminal.IsOpen()) Drop();
}

bool HasLocalTerminal() {
  CheckLink();
  return terminal.IsOpen();
}

bool LocalScreenShown() { return HasLocalTerminal() && terminal.ShowsScreen(); }

void RefreshLocalScreen() {
  CheckLink();
  terminal.Draw(Door.Screen);
}

int RunOnLocalTerminal(const std::string& program) {
  if (!HasLocalTerminal()) return host::RunInteractive(program, -1, -1);
  terminal.Draw(Door.Screen);
  terminal.Release();
  // The child gets a descriptor of its own: one it passes on to something left running
  // would otherwise keep the terminal locked for every later door.
  const int lent = host::OpenTerminalAgain(terminal.OutputFd());
  int status = lent >= 0 ? host::RunInteractive(program, lent, lent)
                         : host::RunInteractive(program, terminal.InputFd(), terminal.OutputFd());
  host::CloseDescriptor(lent);
  terminal.Reclaim();
  return status;
}
