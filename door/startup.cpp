// Door start-up: the command line with our Linux link options, the door configuration file,
// the drop file (or a local logon), the caller's link, the clock and the local screen.
#include "door/startup.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "door/caller.h"
#include "door/console.h"
#include "door/exit.h"
#include "door/guard.h"
#include "door/link.h"
#include "door/local.h"
#include "door/sysop.h"
#include "door/sysoplog.h"
#include "host/clock.h"
#include "host/fdio.h"
#include "host/filewhy.h"
#include "host/serialport.h"
#include "host/random.h"
#include "host/signals.h"
#include "host/textfile.h"
#include "host/wait.h"

DoorConfigFile DoorConfig;
DropFileLine DropLine;
bool LocalLogon = false;
int16_t IrqOverride = 0;

using dropfile::UpperCase;

namespace {

std::unique_ptr<FdLink> caller_link;
NullLink null_link;
bool local_console = true;
std::string last_message;
std::string last_cause;
// A stop that no terminal showed (there is none, or it is too small for the screen) is
// written to stderr at exit instead, once the terminal is back in its normal mode.
bool message_pending = false;
// Start-up stops go to duskmoor.log only once we are in the door's folder: with --dir, after
// changing to it; a log elsewhere would be one nobody looks at.
bool in_door_folder = false;
// Set for a stop because the drop file does not say how the caller is reached (a serial port
// without --device, DOOR32.SYS comm type 0): standard output is then most likely the BBS's
// pseudo-terminal, that is the caller.
bool stdout_may_be_caller = false;
// "/L" on the command line, known before the configuration is read, so that a stop before
// then is not held on a local logon either.
bool local_logon_asked = false;
// Until the drop file tells whether the call is local, a stop may still be shown on the
// door's terminal: the door ends with it, so no sysop key can come of it.
bool console_for_stop = false;
// What the sysop is told on standard error beside the local console: written once the
// console has given the terminal back, below the last screen.
std::vector<std::string> sysop_lines;
int hold_ms = 0;

constexpr char kMark = static_cast<char>(254);

// Do the two descriptors reach the same file or terminal?
bool SameFile(int a, int b) {
  struct stat sa{}, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// Is standard error the caller's line too (a BBS's pty on all three descriptors)? Then the
// caller's screen already got the stop, and the sysop's lines would only garble it.
bool StderrIsCallersLine() {
  if (!caller_link) return false;
  if (!local_console) return SameFile(2, 1) || SameFile(2, 0);
  return caller_link->Descriptor() >= 0 && SameFile(2, caller_link->Descriptor());
}

// A line for the sysop on standard error, unless that is the caller's line.
void TellSysop(const std::string& line) {
  if (StderrIsCallersLine()) return;
  if (local_console)
    sysop_lines.push_back(line);
  else
    DoorStderrLine(line);
}

std::string WithCause(const std::string& text, const std::string& cause) {
  return cause.empty() ? text : text + " (" + cause + ")";
}

// The stop on the caller's line, in code page 437 like everything else the caller gets.
void SendToCaller(const std::string& text) {
  if (!caller_link) return;
  for (char c : std::string("\a\a") + kMark + " " + text + "\r\n") caller_link->SendByte(static_cast<uint8_t>(c));
  caller_link->Flush();
}

int64_t caller_link_opened_ms = 0;

// Keys typed at the BBS before the door started (the Enter after a menu choice) are not
// answers to anything the door asks: what the line holds when it is taken over is dropped.
void NewCallerLink(std::unique_ptr<FdLink> link) {
  caller_link = std::move(link);
  caller_link_opened_ms = host::TheClock().MonotonicMs();
  caller_link->DiscardWaitingInput();
}

// The BBS's keys can still be on their way when the door starts (the Enter after a menu
// choice came 185 ms late on one): what arrives in the first moment is dropped as well,
// before anything that asks for a key is drawn. A line that cannot be read by then stops
// start-up, before the caller's visit is counted.
constexpr int kSettleMs = 300;

void SettleCallerLine() {
  if (!caller_link || LocalLogon) return;
  // His screen is cleared at once: the caller sees the door has started while it waits.
  DoorClearScreen();
  DoorFlush();
  const int64_t until = caller_link_opened_ms + kSettleMs;
  for (int64_t now; !caller_link->Lost() && (now = host::TheClock().MonotonicMs()) < until;) {
    if (host::HangupSignalled() || host::TerminateSignalled()) EndProgram();
    host::TheWaiter().WaitReadable({caller_link->Descriptor()}, static_cast<int>(until - now));
    caller_link->DiscardWaitingInput();
  }
  if (caller_link->Lost())
    StartMessage("ERROR: The caller's line cannot be read (" + caller_link->LostReason() + ")!");
}

// Start-up's own lines (not stops): the local screen, or stderr without a local console.
void StartLine(const std::string& text, bool endLine = true) {
  if (!local_console) {
    DoorStderrLine(text, endLine);
    return;
  }
  LocalWrite(std::string(1, kMark) + " " + text + (endLine ? "\r\n" : ""));
  RefreshLocalScreen();
}

bool ParseDescriptor(const std::string& text, int* fd) {
  int64_t v = 0;
  if (!ParseDecimal(text, &v) || v < 0 || v > 1 << 20) return false;
  *fd = static_cast<int>(v);
  return true;
}

// The name for a local logon when the caller's link is our stdin/stdout: the prompt goes to
// stderr and the name is read from the link, so nothing is drawn on fd 1.
std::string ReadNameFromStdio() {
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

// A local call is played at the sysop's keyboard: without one nobody could type a key, and
// the door would only wait out the idle minutes.
void NeedLocalKeyboard() {
  if (HasLocalTerminal() || Door.Keyboard->Descriptor() >= 0 || Door.Keyboard->KeyWaiting()) return;
  StartMessage("ERROR: The local console needs a terminal (or --stdio for a BBS)!");
}

}  // namespace

const std::string& LastStartMessage() { return last_message; }

void ResetStartupState() {
  CloseCallerLink();
  DoorConfig = DoorConfigFile{};
  DropLine = DropFileLine{};
  LocalLogon = false;
  IrqOverride = 0;
  local_console = true;
  last_message.clear();
  last_cause.clear();
  message_pending = false;
  in_door_folder = false;
  stdout_may_be_caller = false;
  local_logon_asked = false;
  console_for_stop = false;
  sysop_lines.clear();
  hold_ms = 0;
}

std::string StartStopLogLine(const std::string& text, const std::string& cause) {
  const host::DateTime t = host::TheClock().Now();
  char when[64];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d at %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second);
  return std::string("*** Start-up stopped on ") + when + ": " + WithCause(text, cause);
}

bool OnCallersLine() {
  return (caller_link != nullptr || RemoteMode() || stdout_may_be_caller) && !LocalLogon && !local_logon_asked;
}

void KeepLastScreen(int ms) { hold_ms = std::max(hold_ms, ms); }

// Called by DoorExit before the line is handed back. A caller who has hung up gets nothing.
void HoldLastScreen() {
  const int ms = hold_ms;
  hold_ms = 0;
  if (ms <= 0 || !OnCallersLine() || host::HangupSignalled() || host::TerminateSignalled()) return;
  if (!Door.Link->CarrierPresent() || (caller_link && !caller_link->CarrierPresent())) return;
  DoorFlush();
  if (caller_link) caller_link->Flush();
  host::TheWaiter().SleepMs(ms);
}

void ReportStop(const std::string& logLine, const std::string& errLine, bool holdScreen) {
  DoorLogLine(logLine);
  TellSysop(errLine);
  if (holdScreen) KeepLastScreen(kStopLineHoldMs);
}

void StartMessage(const std::string& text, const std::string& cause) {
  last_message = text;
  if (in_door_folder) DoorLogLine(StartStopLogLine(text, cause));
  last_cause = cause;
  SendToCaller(text);
  KeepLastScreen(kStopLineHoldMs);
  if (stdout_may_be_caller) {
    // Nothing is drawn there, and the line goes out as everything a caller gets does: in code
    // page 437. A BBS decodes its pseudo-terminal that way, so UTF-8 would arrive garbled.
    LocalConsoleAbandon();
    termios t{};
    const bool raw = host::IsTerminal(1) && tcgetattr(1, &t) == 0 && !((t.c_oflag & OPOST) && (t.c_oflag & ONLCR));
    const std::string line = std::string("\a\a") + kMark + " " + text + (raw ? "\r\n" : "\n");
    host::WriteBudgeted(1, reinterpret_cast<const uint8_t*>(line.data()), line.size(), 2000, false);
    if (!SameFile(2, 1)) DoorStderrLine(WithCause(text, cause));
    EndProgram();
  }
  if (console_for_stop) LocalConsoleStart(local_console);
  if (local_console) {
    LocalWrite(std::string("\a\a") + kMark + " " + text + "\r\n");
    RefreshLocalScreen();
    message_pending = !LocalScreenShown();
    // The console showed the text; below it, once the terminal is back, what it leaves out.
    if (!message_pending && !cause.empty()) TellSysop(cause);
  } else {
    // Standard error is the sysop's (or the BBS's log), unless the BBS made it the caller's
    // line as well: then the line above was enough.
    TellSysop(WithCause(text, cause));
  }
  EndProgram();
}

namespace {

const char kUsage[] =
    "Usage: dmdoor [OPTION]... CONFIG-FILE [/L | IRQ]\n"
    "Duskmoor, a town for Legend Of The Red Dragon, run by a BBS as a door.\n"
    "\n"
    "CONFIG-FILE is the door configuration file: BBS type, drop-file folder, two lines\n"
    "not used, locked port speed. /L is a local logon (the name is typed at the console);\n"
    "a number 1 to 15 is a nonstandard IRQ for the serial port (checked only).\n"
    "\n"
    "  --dir PATH        change to the folder of Duskmoor's files (duskmoor.1,\n"
    "                    duskmoor.dat, duskmoor.log) before anything is read\n"
    "  --dropfile PATH   this node's drop file, or the folder holding it; wins over\n"
    "                    line 2 of CONFIG-FILE, so one CONFIG-FILE serves every node\n"
    "  --node N          this is node N (wins over the drop file; CHAIN.TXT gives no\n"
    "                    node, and some BBSes write DORINFO1.DEF on every node)\n"
    "\n"
    "The caller's line (without one, a drop file's port 0, COM0:, is a local call,\n"
    "and any other port stops the door):\n"
    "  --stdio           the caller is on standard input and output\n"
    "  --socket FD       descriptor FD is the caller's telnet connection\n"
    "  --connect HOST:PORT  connect to the port the BBS listens on for the door\n"
    "                    (HOST an IPv4 address, [IPv6 address] or localhost)\n"
    "  --raw             no telnet on the socket of --socket, --connect or DOOR32.SYS:\n"
    "                    the caller's plain bytes\n"
    "  --device PATH     the serial device (modem line) of the drop file's port\n"
    "\n"
    "  --console         the terminal the door is started on is the sysop's console\n"
    "                    beside the caller's line (status line, F6, F7, F9, F10,\n"
    "                    Alt+D); without it only a local call has one. Never on a\n"
    "                    terminal that carries the caller, in the background, or\n"
    "                    held by another door\n"
    "\n"
    "  --check           look at the set-up this command line gives instead of running:\n"
    "                    one line for each thing the door would use, nothing written;\n"
    "                    exit status 0 when the door would run, else 1\n"
    "  --help            show this help and end\n"
    "  --version         show the version and end\n"
    "\n"
    "Without --dir the door's folder is the one it is started in. A start-up problem is\n"
    "shown on the console, sent to the caller, and written to duskmoor.log there.\n"
    "The exit code is always 0, except with --check.\n";

void PrintOut(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(1, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

bool PrintInfoOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      PrintOut(kUsage);
      return true;
    }
    if (a == "--version") {
      PrintOut(std::string("dmdoor (Duskmoor) ") + DM_VERSION + "\n");
      return true;
    }
  }
  return false;
}

StartupOptions TakeLinkOptions(int argc, char** argv) {
  StartupOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      o.Args.push_back(a);
      continue;
    }
    std::string name = a, value;
    bool hasValue = false;
    size_t eq = a.find('=');
    if (eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      hasValue = true;
    }
    auto needValue = [&]() {
      if (hasValue) return true;
      if (i + 1 < argc) {
        value = argv[++i];
        return true;
      }
      if (o.Error.empty()) o.Error = "ERROR: Option '" + name + "' needs a value!";
      return false;
    };
    // An option whose value is a path: an empty one is refused with what it should name.
    auto takePath = [&](std::string& into, const char* needs) {
      if (!needValue()) return;
      if (value.empty() && o.Error.empty()) o.Error = "ERROR: Option '" + name + "' needs " + needs + "!";
      into = value;
    };
    if (name == "--stdio" && !hasValue) {
      o.Stdio = true;
    } else if (name == "--raw" && !hasValue) {
      o.Raw = true;
    } else if (name == "--console" && !hasValue) {
      o.Console = true;
    } else if (name == "--connect") {
      if (needValue()) {
        if (!ValidHostPort(value)) {
          if (o.Error.empty()) o.Error = "ERROR: Option '--connect' needs HOST:PORT, not '" + value + "'!";
        } else {
          o.Connect = value;
        }
      }
    } else if (name == "--dropfile") {
      takePath(o.DropFile, "a path");
    } else if (name == "--dir") {
      o.DirGiven = true;
      takePath(o.Dir, "a folder");
    } else if (name == "--node") {
      if (needValue()) {
        int64_t n = 0;
        if (ParseDecimal(value, &n) && n >= 1 && n <= INT16_MAX)
          o.Node = static_cast<int16_t>(n);
        else if (o.Error.empty())
          o.Error = "ERROR: Option '--node' needs a node number from 1 to 32767, not '" + value + "'!";
      }
    } else if (name == "--device") {
      takePath(o.Device, "a device path");
    } else if (name == "--socket") {
      if (needValue()) {
        int fd = -1;
        if (ParseDescriptor(value, &fd)) o.SocketNamed = fd;
        if (!ParseDescriptor(value, &fd)) {
          if (o.Error.empty()) o.Error = "ERROR: Option '--socket' needs a descriptor number, not '" + value + "'!";
        } else if (!host::IsSocket(fd)) {
          if (o.Error.empty()) o.Error = "ERROR: Descriptor " + value + " given with --socket is not an open socket!";
        } else {
          o.SocketFd = fd;
        }
      }
    } else if (o.Error.empty()) {
      o.Error = "ERROR: Unknown option '" + a + "'!";
    }
  }
  if (o.Stdio && o.SocketFd >= 0 && o.Error.empty()) o.Error = "ERROR: Options --stdio and --socket cannot be used together!";
  if (!o.Connect.empty() && (o.Stdio || o.SocketFd >= 0) && o.Error.empty())
    o.Error = "ERROR: Option --connect cannot be used with --stdio or --socket!";
  return o;
}

void ReadDoorConfig(const StartupOptions& options) {
  const std::vector<std::string>& args = options.Args;
  local_logon_asked = args.size() >= 2 && UpperCase(args[1]) == "/L";
  if (args.empty()) StartMessage("ERROR: Config file name not specified on command line!");
  const std::string configPath = host::FindCaseBlind(args[0]);
  switch (ReadDoorConfigFile(args[0], &DoorConfig)) {
    case ConfigRead::OpenFailed:
      StartMessage("ERROR: Unable to open file '" + args[0] + "'!",
                   host::FileCause(configPath, host::WhyNotReadable(configPath, host::NameRule::MayBeLink)));
    case ConfigRead::Malformed: {
      std::string why = host::WhyNotReadable(configPath, host::NameRule::MayBeLink);
      StartMessage("Error in configuration file '" + args[0] + "'!",
                   host::FileCause(configPath, why.empty() ? "line 5 (the locked port speed) is not a number" : why));
    }
    case ConfigRead::Ok: break;
  }

  if (args.size() >= 2 && UpperCase(args[1]) == "/L") {
    LocalLogon = true;
    const bool nameFromKeyboard = local_console || !caller_link;
    if (nameFromKeyboard) NeedLocalKeyboard();
    StartLine("Local Logon");
    do {
      StartLine("Please enter your name: ", false);
      CallerInfo.UserName = nameFromKeyboard ? DoorReadLine() : ReadNameFromStdio();
    } while (CallerInfo.UserName.empty());
    if (options.Node > 0) CallerInfo.NodeNumber = options.Node;
    return;
  }

  DoorConfig.DropFileDir = WithSeparator(DoorConfig.DropFileDir);
  // The node's own drop file from the command line wins over the folder of line 2, so one
  // configuration file serves every node.
  std::string dropName;
  if (!options.DropFile.empty()) SplitDropFilePath(options.DropFile, &DoorConfig.DropFileDir, &dropName);
  const std::string type = UpperCase(DoorConfig.BbsType);
  if (!KnownBbsType(type))
    StartMessage("Error in configuration--invalid BBS type '" + type + "'!",
                 host::FileCause(configPath, "line 1 names none of GAP, DOOR32, PCB, SF, RBBS, WC, TRIBBS, WWIV"));
  std::string cause;
  std::string problem = ReadDropFile(type, DoorConfig.DropFileDir, &DropLine, dropName, &cause);
  if (!problem.empty()) StartMessage(problem, cause);
  // Without a link option, a drop file that says the caller is not at the console (a COM
  // port, any DOOR32.SYS) means standard output is most likely the BBS's pseudo-terminal, that
  // is the caller: every stop from here on is written there as to a caller.
  const bool linkGiven = options.Stdio || options.SocketFd >= 0 || !options.Connect.empty() || !options.Device.empty();
  if (!linkGiven && (DropLine.FromDoor32 || RemoteSerialCall())) stdout_may_be_caller = true;
  problem = StaleDropFileStop(DropFileReadPath(type, DoorConfig.DropFileDir, dropName), args[0], &cause);
  if (!problem.empty()) StartMessage(problem, cause);
  // CHAIN.TXT has no node, and some BBSes write DORINFO1.DEF on every node: the sysop's
  // command line says which node this is.
  if (options.Node > 0) CallerInfo.NodeNumber = options.Node;

  if (DoorConfig.LockedSpeed != 0) StartLine("Serial port locked at: " + std::to_string(DoorConfig.LockedSpeed));
}

void SplitDropFilePath(const std::string& path, std::string* dir, std::string* name) {
  if (path.empty()) return;
  struct stat st{};
  const bool folder = path.back() == '/' || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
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
  if (n < 0 || n > 15) StartMessage("ERROR: Invalid Nonstandard IRQ!");
  IrqOverride = static_cast<int16_t>(n);
}

void OpenOptionLink(const StartupOptions& options) {
  if (caller_link) return;
  if (options.SocketFd >= 0) {
    NewCallerLink(options.Raw ? MakeRawSocketLink(options.SocketFd) : MakeTelnetLink(options.SocketFd));
  } else if (!options.Connect.empty()) {
    std::string why;
    int fd = ConnectToBbs(options.Connect, kConnectTimeoutMs, &why);
    if (fd < 0) StartMessage("ERROR: Unable to connect to '" + options.Connect + "' (" + why + ")!");
    NewCallerLink(options.Raw ? MakeRawSocketLink(fd, true) : MakeTelnetLink(fd, true));
  }
}

// Port 0 is the only local call: BBSes name any line by a port (Maximus writes COM7: for a
// caller on descriptor 7), and one taken as local would give that caller the console.
bool RemoteSerialCall() {
  if (DropLine.FromDoor32) return DropLine.CommType == 1;
  return CallerInfo.ComPort != 0;
}

bool Door32SerialHandle() {
  return DropLine.FromDoor32 && DropLine.CommType == 1 && DropLine.Handle >= 0 && host::IsTerminal(DropLine.Handle);
}

std::string SerialCallStopText() {
  const std::string where =
      DropLine.FromDoor32 ? std::string("a serial line without a handle") : "serial port COM" + std::to_string(CallerInfo.ComPort);
  return "ERROR: The drop file puts the caller on " + where +
         "; start the door with --stdio (the BBS's standard input and output), --socket FD, --connect HOST:PORT "
         "or --device PATH!";
}

// DOOR32.SYS comm type 0 is "local", but Synchronet (Standard I/O) and WWIV write it for
// every caller on their pseudo-terminal: taken as a local call, the caller would have the
// console and the sysop's keys.
bool Door32SaysLocal() { return DropLine.FromDoor32 && DropLine.CommType == 0; }

std::string Door32LocalStopText() {
  return "ERROR: DOOR32.SYS comm type 0 does not tell where the caller is (BBSes write it for a caller on "
         "their pseudo-terminal); start the door with --stdio, --socket FD or --connect HOST:PORT, or /L for a "
         "local logon!";
}

void OpenCallerLink(const StartupOptions& options) {
  const int32_t speed = DoorConfig.LockedSpeed != 0 ? DoorConfig.LockedSpeed : CallerInfo.ConnectSpeed;
  int serialFd = -1;
  // An option on the command line wins over whatever the drop file says about the line.
  if (options.Stdio) {
    if (!caller_link) NewCallerLink(MakeStdioLink(0, 1));
    Door.ForceRemote = true;
  } else if (options.SocketFd >= 0 || !options.Connect.empty()) {
    OpenOptionLink(options);
    Door.ForceRemote = true;
  } else if (DropLine.FromDoor32 && DropLine.CommType == 2) {
    if (!host::IsSocket(DropLine.Handle))
      StartMessage("ERROR: DOOR32.SYS names socket handle " + std::to_string(DropLine.Handle) +
                   ", which is not an open socket! Use --stdio or --socket.");
    NewCallerLink(options.Raw ? MakeRawSocketLink(DropLine.Handle) : MakeTelnetLink(DropLine.Handle));
    Door.ForceRemote = true;
  } else if (!options.Device.empty() && RemoteSerialCall()) {
    std::string why;
    int fd = host::OpenSerialDevice(options.Device, speed, &why);
    if (fd < 0) StartMessage("ERROR: Unable to open serial device '" + options.Device + "' (" + why + ")!");
    NewCallerLink(MakeSerialLink(fd));
    serialFd = fd;
  } else if (Door32SerialHandle()) {
    // The BBS's own open serial line, handed over as the handle.
    if (!host::ConfigureSerial(DropLine.Handle, speed))
      StartMessage("ERROR: DOOR32.SYS names serial handle " + std::to_string(DropLine.Handle) +
                   ", which is not an open serial device! Use --device.");
    NewCallerLink(MakeSerialLink(DropLine.Handle));
    serialFd = DropLine.Handle;
  } else if (RemoteSerialCall()) {
    // A modem line on Linux is always named by hand. Without a link the caller is on our
    // standard input and output (BBSes write COM1 for a caller on their pseudo-terminal), and
    // a serial device opened on a guess would leave that line to the local console's keys.
    stdout_may_be_caller = true;
    StartMessage(SerialCallStopText());
  } else if (Door32SaysLocal()) {
    stdout_may_be_caller = true;
    StartMessage(Door32LocalStopText());
  }
  if (!caller_link) return;
  const bool hadConsole = HasLocalTerminal();
  Door.Link = caller_link.get();
  // A console on the line's own terminal is dropped now, and gives the terminal back in the
  // mode it found it in: the line's mode goes back on top.
  if (hadConsole && !HasLocalTerminal() && serialFd >= 0) host::ConfigureSerial(serialFd, speed);
}

void CloseCallerLink() {
  if (Door.Link == caller_link.get() || !caller_link) Door.Link = &null_link;
  if (caller_link) {
    caller_link->Close();
    caller_link.reset();
  }
}

void InstallConsoleHooks() {
  Door.Keys = &SysopKeyHandler();
  Door.Hooks = {DrawStatusLine, RefreshLocalScreen};
}

void DoorStartup(int argc, char** argv) {
  DetectMultitasker();
  ChainExitStep(DoorExit);
  host::InstallDoorSignals();
  host::Seam.GoOn = DoorBusyWaitMayGoOn;
  Sysop.StatusLineHeld = true;  // until the caller is known (the last step below)
  InstallConsoleHooks();
  // The monochrome or colour text memory choice has no meaning here: there is one text
  // screen, and the local console shows it.
  StartupOptions options = TakeLinkOptions(argc, argv);
  local_console = !options.Stdio;
  local_logon_asked = options.Args.size() >= 2 && UpperCase(options.Args[1]) == "/L";
  // The caller's line first where it is already there, so every stop can reach the caller.
  if (options.Stdio) NewCallerLink(MakeStdioLink(0, 1));
  if (options.SocketFd >= 0 && options.Error.empty()) OpenOptionLink(options);
  // The sysop's console only where he is at it (a local logon, a local call) or asks for it:
  // a terminal taken on a guess may be the caller's.
  const bool consoleAsked = options.Console || local_logon_asked;
  const bool hasLinkOption = options.Stdio || options.SocketFd >= 0 || !options.Connect.empty() ||
                             options.SocketNamed >= 0 || !options.Device.empty();
  if (consoleAsked) LocalConsoleStart(options.Console || local_console);
  console_for_stop = !consoleAsked && !hasLinkOption;
  // Into the door's folder before anything is read; until then no log is written.
  if (!options.Dir.empty() && chdir(options.Dir.c_str()) != 0)
    StartMessage("ERROR: Unable to change to folder '" + options.Dir + "'!",
                 host::FileCause(options.Dir, std::strerror(errno)));
  in_door_folder = !options.DirGiven || !options.Dir.empty();
  if (!options.Error.empty()) StartMessage(options.Error);
  OpenOptionLink(options);

  // The guard watches the local logon's prompt too (idle minutes, signals); the caller's
  // time is counted from the clock step below.
  MarkStartTime();
  Door.Guard = &DoorGuard();
  ReadDoorConfig(options);
  TakeIrqOverride(options);
  OpenCallerLink(options);
  console_for_stop = false;
  // No line of the caller's: he is at the sysop's keyboard.
  if (!caller_link && !consoleAsked) LocalConsoleStart(local_console);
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

// A start-up stop that no terminal showed goes to stderr, after the local console has given
// the terminal back. Called by DoorExit last.
void ShowPendingStartMessage() {
  if (message_pending) {
    message_pending = false;
    if (!StderrIsCallersLine()) DoorStderrLine(WithCause(last_message, last_cause));
  }
  for (const std::string& line : sysop_lines) DoorStderrLine(line);
  sysop_lines.clear();
}

// The door's exit step, last in the chain: colour reset, the link handed back with DTR
// raised, status rows cleared, the local terminal given back.
void DoorExit() {
  BeginEnding();
  // Every ending's last screen is kept as the farewell is: some BBSes stop relaying the
  // door's output the moment it exits.
  KeepLastScreen(kFarewellHoldMs);
  DoorSetColor(7, 0);
  HoldLastScreen();
  CloseCallerLink();
  Door.CurrentAttribute = 7;
  Door.Screen.SetWindow(1, 24, host::kScreenColumns, host::kScreenRows);
  Door.Screen.ClearWindow(7);  // the status line goes; the cursor is left at row 24, column 1
  RefreshLocalScreen();
  LocalConsoleStop();
  ShowPendingStartMessage();
}
