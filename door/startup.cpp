// Door start-up: the command line with our Linux link options, the door configuration file,
// the drop file (or a local logon), the caller's link, the clock and the local screen.
#include "door/startup.h"

#include "door/caller.h"
#include "door/console.h"
#include "door/exit.h"
#include "door/guard.h"
#include "door/local.h"
#include "door/locallogon.h"
#include "door/sysop.h"
#include "host/filewhy.h"
#include "host/random.h"
#include "host/signals.h"
#include "host/startupio.h"
#include "host/wait.h"

using dropfile::UpperCase;

void ResetStartupState() {
  CloseCallerLink();
  ResetDoorConfig();
  ResetStopRouting();
  ResetEnding();
}

void InstallConsoleHooks() {
  Door.Keys = &SysopKeyHandler();
  Door.Hooks = {DrawStatusLine, RefreshLocalScreen};
}

void DoorStartup(int argc, char** argv) {
  ChainExitStep(DoorExit);
  host::InstallDoorSignals();
  host::Seam.GoOn = DoorBusyWaitMayGoOn;
  Sysop.StatusLineHeld = true;  // until the caller is known (the last step below)
  InstallConsoleHooks();
  StartupOptions options = TakeLinkOptions(argc, argv);
  StopRouting.LocalConsole = !options.Stdio;
  StopRouting.LocalLogonAsked = options.Args.size() >= 2 && UpperCase(options.Args[1]) == "/L";
  // The caller's line first where it is already there, so every stop can reach the caller.
  if (options.Stdio) OpenStdioLink();
  if (options.SocketFd >= 0 && options.Error.empty()) OpenOptionLink(options);
  // The sysop's console only where he is at it (a local logon, a local call) or asks for it:
  // a terminal taken on a guess may be the caller's.
  const bool consoleAsked = options.Console || StopRouting.LocalLogonAsked;
  const bool hasLinkOption = options.Stdio || options.SocketFd >= 0 || !options.Connect.empty() ||
                             options.SocketNamed >= 0 || !options.Device.empty();
  if (consoleAsked) LocalConsoleStart(options.Console || StopRouting.LocalConsole);
  StopRouting.ConsoleForStop = !consoleAsked && !hasLinkOption;
  // Into the door's folder before anything is read; until then no log is written.
  std::string why;
  if (!options.Dir.empty() && !host::EnterFolder(options.Dir, &why))
    StartMessageAndEnd("ERROR: Unable to change to folder '" + options.Dir + "'!", host::FileCause(options.Dir, why));
  StopRouting.InDoorFolder = !options.DirGiven || !options.Dir.empty();
  if (!options.Error.empty()) StartMessageAndEnd(options.Error);
  OpenOptionLink(options);

  // The guard watches the local logon's prompt too (idle minutes, signals); the caller's
  // time is counted from the clock step below.
  MarkStartTime();
  Door.Guard = &DoorGuard();
  ReadDoorConfig(options);
  TakeIrqOverride(options);
  OpenCallerLink(options);
  StopRouting.ConsoleForStop = false;
  // No line of the caller's: he is at the sysop's keyboard.
  if (!CallerLink() && !consoleAsked) LocalConsoleStart(StopRouting.LocalConsole);
  if (!RemoteMode()) NeedLocalKeyboard();

  Door.CurrentAttribute = 7;
  Door.Screen.SetWindow(1, 1, host::kScreenColumns, host::kScreenRows);
  Door.Screen.ClearWindow(7);
  Door.Screen.SetWindow(1, 1, host::kScreenColumns, 23);
  Sysop.StatusLineHeld = false;
  DrawStatusLine(true);
  SettleCallerLine();

  MarkStartTime();
  SeedRandomForRun(CallerInfo.NodeNumber);
}
