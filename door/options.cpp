/*
 * Turns argv into a StartupOptions by matching each argument that begins with "--" against a table
 * of rules; the rest is passed on in order as Args. A rule says whether the option is a flag, a
 * path or a value with its own parser, so the parsing loop knows no option by name. Parsers hand
 * back a stop text, empty when all is well, and the first such text ends up in Error while parsing
 * goes on. Pairs of options that exclude each other are looked at after the loop, once all values
 * are in. Help and version are found by a separate scan that prints and fills in nothing.
 */
#include "door/options.h"

#include <cstdint>

#include "door/dropfiles.h"
#include "door/link.h"
#include "host/fdio.h"
#include "host/startupio.h"

namespace {

bool ParseDescriptor(const std::string& text, int* fd) {
  int64_t v = 0;
  // The shift binds before the comparison, so the highest number taken is 1048576. That bound also
  // keeps the cast to int below from overflowing. On failure *fd is left as it was.
  if (!ParseDecimal(text, &v) || v < 0 || v > 1 << 20) return false;
  *fd = static_cast<int>(v);
  return true;
}

// The options that take a value of their own kind: the value taken in, or the stop text for
// a malformed one.
std::string TakeConnect(StartupOptions& o, const std::string& value) {
  // Only the form of the text is judged here; no connection is tried.
  if (!ValidHostPort(value)) return "ERROR: Option '--connect' needs HOST:PORT, not '" + value + "'!";
  o.Connect = value;
  return "";
}

std::string TakeNode(StartupOptions& o, const std::string& value) {
  int64_t n = 0;
  // Zero is refused because Node == 0 means "not given" to the code that reads it, and the upper
  // bound makes the cast to int16_t exact.
  if (!ParseDecimal(value, &n) || n < 1 || n > INT16_MAX)
    return "ERROR: Option '--node' needs a node number from 1 to 32767, not '" + value + "'!";
  o.Node = static_cast<int16_t>(n);
  return "";
}

std::string TakeSocket(StartupOptions& o, const std::string& value) {
  int fd = -1;
  if (!ParseDescriptor(value, &fd)) return "ERROR: Option '--socket' needs a descriptor number, not '" + value + "'!";
  // Noted before the socket test, so that a well-formed number that is not open leaves SocketNamed
  // set and SocketFd at -1. CheckDoorSetup tells this case from a malformed number that way.
  o.SocketNamed = fd;
  if (!host::IsSocket(fd)) return "ERROR: Descriptor " + value + " given with --socket is not an open socket!";
  o.SocketFd = fd;
  return "";
}

// One option of the command line. A flag takes no value ("--stdio=1" is no option of ours);
// every other option takes one, after '=' or as the next argument.
struct OptionRule {
  // Each row sets just one of Flag, Path and Value. TakeLinkOptions tries them in that order and
  // calls Value without a null test, so a row with none of the three would crash.
  const char* Name;
  bool StartupOptions::*Flag = nullptr;
  // A path: an empty one is refused with what it should name.
  std::string StartupOptions::*Path = nullptr;
  // Goes with Path: it ends the message "needs ..." and must not be null on a row that has a Path.
  const char* PathNeeds = nullptr;
  // Set as soon as the option appears, whatever its value.
  bool StartupOptions::*Given = nullptr;
  std::string (*Value)(StartupOptions& o, const std::string& value) = nullptr;
};

const OptionRule kOptionRules[] = {
    {.Name = "--stdio", .Flag = &StartupOptions::Stdio},
    {.Name = "--raw", .Flag = &StartupOptions::Raw},
    {.Name = "--console", .Flag = &StartupOptions::Console},
    {.Name = "--connect", .Value = TakeConnect},
    {.Name = "--dropfile", .Path = &StartupOptions::DropFile, .PathNeeds = "a path"},
    {.Name = "--dir", .Path = &StartupOptions::Dir, .PathNeeds = "a folder", .Given = &StartupOptions::DirGiven},
    {.Name = "--node", .Value = TakeNode},
    {.Name = "--device", .Path = &StartupOptions::Device, .PathNeeds = "a device path"},
    {.Name = "--socket", .Value = TakeSocket},
};

// The whole name must match, so shortened options are not found. The pointer leads into the static
// table and stays good for the whole run.
const OptionRule* FindOptionRule(const std::string& name) {
  for (const OptionRule& rule : kOptionRules)
    if (name == rule.Name) return &rule;
  return nullptr;
}

// Nothing in the code ties this text to kOptionRules, so a new option has to be entered in both.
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

}  // namespace

bool PrintInfoOption(int argc, char** argv) {
  // Every argument is compared, even one that stands as another option's value: "--dir --help"
  // prints the usage. With both options given, the one further left wins.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") {
      host::WriteAll(1, kUsage);
      return true;
    }
    if (a == "--version") {
      host::WriteAll(1, std::string("dmdoor (Duskmoor) ") + DM_VERSION + "\n");
      return true;
    }
  }
  return false;
}

StartupOptions TakeLinkOptions(int argc, char** argv) {
  StartupOptions o;
  // The first problem is the one reported.
  auto fail = [&](const std::string& text) {
    // Later problems are dropped, and an empty text from a parser means success, so each result
    // can be passed in untested.
    if (o.Error.empty() && !text.empty()) o.Error = text;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A single dash is no option here: "-x" goes to Args just like "/L".
    if (a.rfind("--", 0) != 0) {
      o.Args.push_back(a);
      continue;
    }
    std::string name = a, value;
    bool hasValue = false;
    // The first '=' divides, so "--dir=/a=b" names the folder "/a=b". With "--dir=" hasValue is
    // true and the value empty, which keeps the next argument from being taken for it.
    size_t eq = a.find('=');
    if (eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      hasValue = true;
    }
    const OptionRule* rule = FindOptionRule(name);
    if (!rule || (rule->Flag && hasValue)) {
      fail("ERROR: Unknown option '" + a + "'!");
      continue;
    }
    // Comes before the value is looked at, so DirGiven is true even for a "--dir" that ends the
    // command line.
    if (rule->Given) o.*rule->Given = true;
    if (rule->Flag) {
      o.*rule->Flag = true;
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        fail("ERROR: Option '" + name + "' needs a value!");
        continue;
      }
      // Moves i past the value so that the loop does not read it again as an argument. A value
      // beginning with "--" is taken as it stands.
      value = argv[++i];
    }
    if (rule->Path) {
      if (value.empty()) fail("ERROR: Option '" + name + "' needs " + rule->PathNeeds + "!");
      // A path given twice keeps the last value.
      o.*rule->Path = value;
    } else {
      fail(rule->Value(o, value));
    }
  }
  // Tested after the loop so that the order of the options does not matter. SocketFd is 0 or more
  // only when the descriptor was an open socket.
  if (o.Stdio && o.SocketFd >= 0) fail("ERROR: Options --stdio and --socket cannot be used together!");
  if (!o.Connect.empty() && (o.Stdio || o.SocketFd >= 0))
    fail("ERROR: Option --connect cannot be used with --stdio or --socket!");
  return o;
}
