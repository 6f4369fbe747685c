#include "door/locallogon.h"

#include <string>
#include <vector>

#include "door/callerline.h"
#include "door/caller.h"
#include "door/console.h"
#include "door/doorconfig.h"
#include "door/exit.h"
#include "door/link.h"
#include "door/local.h"
#include "door/stopreport.h"
#include "door/sysoplog.h"
#include "host/signals.h"
#include "host/wait.h"

namespace {

// The name for a local logon when the caller's link is our stdin/stdout: the prompt goes to
// stderr and the name is read from the link, so nothing is drawn on fd 1.
std::string ReadNameFromStdio() {
  FdLink* caller_link = CallerLink();
  std::string name;
  std::vector<size_t> shown;  // the columns each key's echo took
  for (;;) {
    while (!caller_link->ByteReady()) {
      if (!caller_link->CarrierPresent() || host::HangupSignalled() || host::TerminateSignalled()) EndProgram();
      host::TheWaiter().WaitReadable({caller_link->Descriptor()}, 1000);
    }
    auto c = static_cast<uint8_t>(caller_link->ReadByte());
    if (c == '\r' || c == '\n') {
      DoorStderrEndLine();
      return name;
    }
    if (c == 8 || c == 127) {
      if (!name.empty()) {
        name.pop_back();
        DoorStderrErase(shown.back());
        shown.pop_back();
      }
      continue;
    }
    if (name.size() < 255) {
      name += static_cast<char>(c);
      shown.push_back(DoorStderrEcho(c));
    }
  }
}

}  // namespace

void NeedLocalKeyboard() {
  if (HasLocalTerminal() || Door.Keyboard->Descriptor() >= 0 || Door.Keyboard->KeyWaiting()) return;
  StartMessageAndEnd("ERROR: The local console needs a terminal (or --stdio for a BBS)!");
}

void LocalLogonPrompt(const StartupOptions& options) {
  LocalLogon = true;
  const bool nameFromKeyboard = StopRouting.LocalConsole || !CallerLink();
  if (nameFromKeyboard) NeedLocalKeyboard();
  StartLine("Local Logon");
  do {
    StartLine("Please enter your name: ", false);
    CallerInfo.UserName = nameFromKeyboard ? DoorReadLine() : ReadNameFromStdio();
  } while (CallerInfo.UserName.empty());
  if (options.Node > 0) CallerInfo.NodeNumber = options.Node;
}
