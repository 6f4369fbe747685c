#include "door/doorconfig.h"

#include "door/caller.h"
#include "door/locallogon.h"
#include "door/callerline.h"
#include "door/stopreport.h"
#include "host/filewhy.h"
#include "host/startupio.h"
#include "host/textfile.h"

DoorConfigFile DoorConfig;
DropFileLine DropLine;
bool LocalLogon = false;
int16_t IrqOverride = 0;

using dropfile::UpperCase;

void ReadDoorConfig(const StartupOptions& options) {
  const std::vector<std::string>& args = options.Args;
  StopRouting.LocalLogonAsked = args.size() >= 2 && UpperCase(args[1]) == "/L";
  if (args.empty()) StartMessageAndEnd("ERROR: Config file name not specified on command line!");
  // The name as found on disk, for the messages only (the reading finds it for itself).
  const auto configPath = [&] { return host::FindCaseBlind(args[0]); };
  switch (ReadDoorConfigFile(args[0], &DoorConfig)) {
    case ConfigRead::OpenFailed:
      StartMessageAndEnd("ERROR: Unable to open file '" + args[0] + "'!",
                   host::FileCause(configPath(), host::WhyNotReadable(configPath(), host::NameRule::MayBeLink)));
    case ConfigRead::Malformed: {
      std::string why = host::WhyNotReadable(configPath(), host::NameRule::MayBeLink);
      StartMessageAndEnd("Error in configuration file '" + args[0] + "'!",
                   host::FileCause(configPath(), why.empty() ? "line 5 (the locked port speed) is not a number" : why));
    }
    case ConfigRead::Ok: break;
  }

  if (args.size() >= 2 && UpperCase(args[1]) == "/L") {
    LocalLogonPrompt(options);
    return;
  }

  DoorConfig.DropFileDir = WithSeparator(DoorConfig.DropFileDir);
  // The node's own drop file from the command line wins over the folder of line 2, so one
  // configuration file serves every node.
  std::string dropName;
  if (!options.DropFile.empty()) SplitDropFilePath(options.DropFile, &DoorConfig.DropFileDir, &dropName);
  const std::string type = UpperCase(DoorConfig.BbsType);
  if (!KnownBbsType(type))
    StartMessageAndEnd("Error in configuration--invalid BBS type '" + type + "'!",
                 host::FileCause(configPath(), "line 1 names none of GAP, DOOR32, PCB, SF, RBBS, WC, TRIBBS, WWIV"));
  std::string cause;
  std::string problem = ReadDropFile(type, DoorConfig.DropFileDir, &DropLine, dropName, &cause);
  if (!problem.empty()) StartMessageAndEnd(problem, cause);
  // Without a link option, a drop file that says the caller is not at the console (a COM
  // port, any DOOR32.SYS) means standard output is most likely the BBS's pseudo-terminal, that
  // is the caller: every stop from here on is written there as to a caller.
  const bool linkGiven = options.Stdio || options.SocketFd >= 0 || !options.Connect.empty() || !options.Device.empty();
  if (!linkGiven && (DropLine.FromDoor32 || RemoteSerialCall())) StopRouting.StdoutMayBeCaller = true;
  problem = StaleDropFileStop(DropFileReadPath(type, DoorConfig.DropFileDir, dropName), args[0], &cause);
  if (!problem.empty()) StartMessageAndEnd(problem, cause);
  // CHAIN.TXT has no node, and some BBSes write DORINFO1.DEF on every node: the sysop's
  // command line says which node this is.
  if (options.Node > 0) CallerInfo.NodeNumber = options.Node;

  if (DoorConfig.LockedSpeed != 0) StartLine("Serial port locked at: " + std::to_string(DoorConfig.LockedSpeed));
}

void SplitDropFilePath(const std::string& path, std::string* dir, std::string* name) {
  if (path.empty()) return;
  const bool folder = path.back() == '/' || host::IsFolder(path);
  if (folder) {
    *dir = WithSeparator(path);
    name->clear();
    return;
  }
  size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

void TakeIrqOverride(const StartupOptions& options) {
  if (options.Args.size() < 2) return;
  int64_t n = 0;
  if (!ParseDecimal(options.Args[1], &n)) n = 0;  // "/L" and other words give 0
  if (n < 0 || n > 15) StartMessageAndEnd("ERROR: Invalid Nonstandard IRQ!");
  IrqOverride = static_cast<int16_t>(n);
}

void ResetDoorConfig() {
  DoorConfig = DoorConfigFile{};
  DropLine = DropFileLine{};
  LocalLogon = false;
  IrqOverride = 0;
}
