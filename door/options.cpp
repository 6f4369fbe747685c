#include "door/options.h"

#include "door/dropfiles.h"
#include "door/link.h"
#include "host/fdio.h"
#include "host/startupio.h"

namespace {

bool ParseDescriptor(const std::string& text, int* fd) {
  int64_t v = 0;
  if (!ParseDecimal(text, &v) || v < 0 || v > 1 << 20) return false;
  *fd = static_cast<int>(v);
  return true;
}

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
