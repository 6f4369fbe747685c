// dmdoor --check, the door layer's part: the same readers start-up uses, nothing written.
#include "door/setupcheck.h"

#include <algorithm>
#include <cstring>

#include "door/caller.h"
#include "door/console.h"
#include "door/dropfiles.h"
#include "door/startup.h"
#include "host/fdio.h"
#include "host/pathfacts.h"
#include "host/textfile.h"

using dropfile::UpperCase;

namespace {

// Line n (from 1) of a small text file, line ends taken off; empty when there is none.
std::string LineOf(const std::string& path, int n) {
  std::string data;
  if (host::ReadWholeFile(path, &data) != host::FileReadResult::Ok) return "";
  size_t at = 0;
  for (int i = 1; i < n && at != std::string::npos; ++i) {
    at = data.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  // On a last line without a newline find gives npos; the count is then far too large and substr
  // stops at the end of the data.
  std::string line = data.substr(at, data.find('\n', at) - at);
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A DORINFO file on node n is DORINFOn.DEF; reading DORINFO1.DEF beside another node's file
// plays that node's caller as node 1.
void CheckDorinfoName(const std::string& dir, const std::string& nameRead, SetupReport* report) {
  // An empty nameRead means no file was named and the default one is read. A file that already
  // stands for another node cannot be mixed up this way.
  if (DorinfoNode(nameRead.empty() ? "DORINFO1.DEF" : nameRead) != 1) return;
  const std::string folder = dir.empty() ? "." : dir;
  for (const std::string& name : host::FolderNames(folder)) {
    const int node = DorinfoNode(name);
    // Each file of a higher node gets its own failure: DORINFO2.DEF and DORINFO3.DEF in the folder
    // give two.
    if (node > 1)
      report->Fail("drop file: DORINFO1.DEF is read as node 1 while " + name + " for node " + std::to_string(node) +
                   " lies beside it; give that node --dropfile " + host::RealPath(folder + "/" + name));
  }
}

// Which node the door takes itself for, and why: where the drop file gives none, two nodes
// would share one info file and one name in the log.
void CheckNode(const std::string& type, const std::string& nameRead, int16_t node, SetupReport* report) {
  // For these two types the node in CallerInfo is not taken as the file's word, so --node is never
  // reported as contradicting it.
  const bool noNodeLine = type == "WWIV" || type == "RBBS";
  const std::string file = nameRead.empty() ? DropFileName(type) : dropfile::UpperCase(nameRead);
  // Zero means --node was not given. With --node 3 and a file that says 2, the warning names both
  // numbers.
  if (node > 0) {
    if (!noNodeLine && node != CallerInfo.NodeNumber)
      report->Warn("node: " + std::to_string(node) + " (--node), though " + file + " says node " +
                   std::to_string(CallerInfo.NodeNumber));
    else
      report->Ok("node: " + std::to_string(node) + " (--node)");
    // Must follow the comparison above, which needs the drop file's own number. From here on the
    // global record holds the node from the command line.
    CallerInfo.NodeNumber = node;
    return;
  }
  if (type == "WWIV")
    report->Warn("node: CHAIN.TXT gives no node, so the door takes node 1; on a BBS with more nodes give --node N");
  else if (type == "RBBS" && CallerInfo.NodeNumber == 1)
    report->Warn("node: " + file + " is taken as node 1; a BBS that writes DORINFO1.DEF on every node needs --node N");
}

// Whether the options and the drop file give the caller a line of his own.
enum class Line { Local, Remote, Stops };

// The first source that applies decides: the options --stdio, --socket and --connect, then a
// DOOR32.SYS socket, then the serial cases, and a local call when nothing else is left. The result
// tells CheckConsole whether there is a caller's line for a console to stand beside.
Line CheckLink(const StartupOptions& o, SetupReport* report) {
  // These three write the report line and give the verdict that belongs to it, so each case below
  // is a single return. A warning still counts as a remote caller; only a failure stops.
  auto ok = [&](const std::string& text) {
    report->Ok(text);
    return Line::Remote;
  };
  auto warn = [&](const std::string& text) {
    report->Warn(text);
    return Line::Remote;
  };
  auto fail = [&](const std::string& text) {
    report->Fail(text);
    return Line::Stops;
  };
  if (o.Stdio) return ok("caller's line: standard input and output (--stdio)");
  if (o.SocketFd >= 0) {
    // A descriptor that CheckDoorSetup let through unopened has had its warning there, so no
    // second line is written for it. The call is remote all the same.
    if (o.SocketFd != o.SocketNamed || host::IsSocket(o.SocketFd))
      report->Ok("caller's line: socket descriptor " + std::to_string(o.SocketFd) + " (--socket)");
    return Line::Remote;
  }
  if (!o.Connect.empty()) return ok("caller's line: the door connects to " + o.Connect + " (--connect, not tried)");
  // An open handle is fine, one of 0 or more that is not open only warns, since the check may be
  // run outside a call, and a negative one can never be a socket and fails.
  if (DropLine.FromDoor32 && DropLine.CommType == 2) {
    if (host::IsSocket(DropLine.Handle))
      return ok("caller's line: DOOR32.SYS socket handle " + std::to_string(DropLine.Handle));
    if (DropLine.Handle >= 0)
      return warn("caller's line: DOOR32.SYS socket handle " + std::to_string(DropLine.Handle) +
                  " is not open here; the BBS opens it for each call");
    return fail("caller's line: DOOR32.SYS names socket handle " + std::to_string(DropLine.Handle) +
                ", which is not an open socket; a BBS running the door on its pseudo-terminal needs --stdio");
  }
  // Start-up's own rule, so the two never part.
  const bool serial = RemoteSerialCall();
  // The device counts only for a serial call; otherwise --device has no effect on this check.
  if (serial && !o.Device.empty()) {
    // Not opened: opening a modem line raises its DTR.
    const host::PathFacts f = host::LookAt(o.Device);
    // The order matters: the type and the access rights say something only about a path that was
    // reached, and Error explains one that was not.
    if (!f.Reached) return fail("caller's line: --device " + o.Device + ": " + std::strerror(f.Error));
    if (!f.IsCharDevice) return fail("caller's line: --device " + o.Device + " is not a serial device");
    if (!f.Readable || !f.Writable)
      return fail("caller's line: --device " + o.Device + " cannot be read and written by this user");
    return ok("caller's line: serial device " + o.Device + " (--device)");
  }
  // Comes after --device, so a device named on the command line is reported in place of the drop
  // file's handle.
  if (Door32SerialHandle())
    return ok("caller's line: DOOR32.SYS serial handle " + std::to_string(DropLine.Handle));
  // Cuts the seven characters of "ERROR: ", as the report has its own label. The stop text must
  // keep that beginning: substr throws on a text shorter than seven.
  if (serial) return fail("caller's line: " + SerialCallStopText().substr(7));
  if (Door32SaysLocal()) return fail("caller's line: " + Door32LocalStopText().substr(7));
  report->Ok("caller's line: none, a local call at the console");
  return Line::Local;
}

// The console is never guessed, but --console beside a caller's line takes whatever terminal
// the BBS starts the door on, and some start every door on the caller's pseudo-terminal.
void CheckConsole(const StartupOptions& o, Line line, SetupReport* report) {
  // A local call is played at the console anyway, and after a failure there is no line to put a
  // console beside.
  if (line != Line::Remote) return;
  if (!o.Console) return report->Ok("console: none; the sysop's keys are off (--console gives them)");
  report->Warn(std::string("console: --console makes the terminal the door is started on the sysop's console (his "
                           "keys, F9, the Alt+D shell)") +
               (o.Stdio ? ", and with --stdio that is the controlling terminal" : "") +
               "; a BBS that runs doors on a pseudo-terminal carrying the caller gives them to the caller: use it "
               "only where the BBS runs in the sysop's own terminal");
}

// Lines 2 to 5 may be left out: what the door makes of lines 2 and 5.
void ReportConfigLines(const std::string& path, const DoorConfigFile& config, bool dropFileGiven, SetupReport* report) {
  std::string data;
  // Read again as raw text because the parsed config does not show whether a line is missing or
  // just empty.
  host::ReadWholeFile(host::FindCaseBlind(path), &data);
  // Counts the newlines, plus one for a last line without its own: "WWIV\n/bbs" has one newline
  // and counts as 2 lines, the same as "WWIV\n/bbs\n".
  const size_t lines = std::count(data.begin(), data.end(), '\n') + (!data.empty() && data.back() != '\n' ? 1 : 0);
  if (dropFileGiven)
    report->Ok("configuration file: line 2 " +
               (lines < 2 ? std::string("is not there, and not needed") : "('" + config.DropFileDir + "') is not used") +
               ": --dropfile names the drop file");
  else if (config.DropFileDir.empty())
    report->Warn("configuration file: line 2, the drop file's folder, is " + std::string(lines < 2 ? "not there" : "empty") +
                 ": the drop file is looked for in the root folder /");
  else
    report->Ok("configuration file: line 2, the drop file's folder: '" + config.DropFileDir + "'");
  if (config.LockedSpeed != 0)
    report->Ok("configuration file: line 5, the port locked at " + std::to_string(config.LockedSpeed) + " bits per second");
  else
    report->Ok("configuration file: line 5 is " + std::string(lines < 5 ? "not there" : "0") +
               ": the caller's speed from the drop file");
}

}  // namespace

bool HasCheckOption(int argc, char** argv) {
  // The option has no row in kOptionRules, so TakeLinkOptions would call it unknown; it is found
  // by this scan of its own, at any place on the command line.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--check") == 0) return true;
  return false;
}

// Each step needs what the one before it found, so a step that leaves nothing further to look at
// returns at once. The result says how far the check came, not whether the set-up is good: Caller
// is returned even when the line or node checks reported failures. The check changes the working
// folder and overwrites the globals DropLine and CallerInfo.
DoorCheck CheckDoorSetup(const StartupOptions& given, SetupReport* report) {
  // A copy, because the socket case below changes the options for the rest of the check.
  StartupOptions o = given;
  // The BBS opens the socket for the call; run by hand there is none.
  if (o.SocketNamed >= 0 && o.SocketFd < 0 && o.Error.rfind("ERROR: Descriptor ", 0) == 0) {
    // Recognised by the start of the text that TakeSocket writes, so the two must change together.
    // It is turned into a warning, and with SocketFd filled in CheckLink goes on as if the BBS had
    // opened the socket.
    report->Warn("caller's line: socket descriptor " + std::to_string(o.SocketNamed) +
                 " (--socket) is not open here; the BBS opens it for each call");
    o.Error.clear();
    o.SocketFd = o.SocketNamed;
  }
  if (!o.Error.empty()) {
    // The 7 is the length of "ERROR: ", cut only when the text begins with it.
    report->Fail("options: " + o.Error.substr(o.Error.rfind("ERROR: ", 0) == 0 ? 7 : 0));
    return DoorCheck::NoFolder;
  }
  // Done before any file is looked at, since relative names of the configuration and drop files
  // count from this folder. An empty Dir means staying where we are.
  if (!o.Dir.empty() && !host::ChangeFolder(o.Dir)) {
    report->Fail("folder: " + o.Dir + ": " + std::strerror(errno));
    return DoorCheck::NoFolder;
  }
  report->Ok("folder: " + host::RealPath("."));
  if (o.Args.empty()) {
    report->Fail("configuration file: none named on the command line");
    return DoorCheck::NoCaller;
  }
  DoorConfigFile config;
  switch (ReadDoorConfigFile(o.Args[0], &config)) {
    case ConfigRead::OpenFailed:
      report->Fail("configuration file: " + o.Args[0] + " cannot be opened");
      return DoorCheck::NoCaller;
    case ConfigRead::Malformed:
      report->Fail("configuration file: " + host::RealPath(o.Args[0]) + ": line 5 (the locked speed) is not a number");
      return DoorCheck::NoCaller;
    case ConfigRead::Ok: break;
  }
  const std::string type = UpperCase(config.BbsType);
  const bool local = o.Args.size() >= 2 && UpperCase(o.Args[1]) == "/L";
  if (local) {
    report->Ok("configuration file: " + host::RealPath(o.Args[0]) + ", a local logon (/L): the name is typed at the console");
    CallerInfo = CallerInfoRecord{};
    return DoorCheck::NoCaller;  // no caller to look for in the host game
  }
  if (!KnownBbsType(type)) {
    report->Fail("configuration file: " + host::RealPath(o.Args[0]) + ": line 1, BBS type '" + type + "', is not known");
    return DoorCheck::NoCaller;
  }
  report->Ok("configuration file: " + host::RealPath(o.Args[0]) + ", BBS type " + type);
  if (o.Args.size() >= 2) {
    int64_t irq = 0;
    // A number out of range is reported but does not end the check, so drop file problems show up
    // in the same run.
    if (ParseDecimal(o.Args[1], &irq) && (irq < 0 || irq > 15)) report->Fail("IRQ " + o.Args[1] + " is not 0 to 15");
  }
  ReportConfigLines(o.Args[0], config, !o.DropFile.empty(), report);

  // The name stays empty when the folder comes from the configuration file, which stands for the
  // type's usual file name. With --dropfile both folder and name are replaced.
  std::string dir = WithSeparator(config.DropFileDir), name;
  if (!o.DropFile.empty()) SplitDropFilePath(o.DropFile, &dir, &name);
  // Both records are emptied before reading, so that nothing left from earlier is reported as
  // coming from this file.
  DropLine = DropFileLine{};
  CallerInfo = CallerInfoRecord{};
  std::string cause;
  const std::string problem = ReadDropFile(type, dir, &DropLine, name, &cause);
  // Worked out before the result is tested, because the failure message falls back on it when no
  // cause was given.
  const std::string path = DropFileReadPath(type, dir, name);
  if (!problem.empty()) {
    // The file as it is on disk and why, as the log has it.
    report->Fail("drop file: " + problem + " (" + (cause.empty() ? "looked for " + path : cause) + ")");
    return DoorCheck::NoCaller;
  }
  // The node shown is the drop file's own, so this line has to come before CheckNode, which may
  // replace it with the one from --node.
  report->Ok("drop file: " + host::RealPath(path) + ", " + DropFileName(type) + " format, node " +
             std::to_string(CallerInfo.NodeNumber) + ", caller '" + CallerInfo.UserName + "', " +
             std::to_string(CallerInfo.TimeLimit) + " minutes left, " + (Door.AnsiMode ? "ANSI colour" : "no ANSI"));
  std::string staleCause;
  const std::string stale = StaleDropFileStop(path, o.Args[0], &staleCause);
  if (!stale.empty()) {
    // Here too the first seven characters are the "ERROR: " of the stop text.
    report->Fail("drop file: " + stale.substr(7) + " (" + staleCause + ")");
    return DoorCheck::NoCaller;
  }
  CheckNode(type, name, o.Node, report);
  if (type == "WWIV") {
    // With fewer than 16 lines LineOf gives an empty text, no decimal point is found and nothing
    // is reported.
    const std::string seconds = dropfile::TrimBlanks(LineOf(path, 16));
    if (seconds.find('.') != std::string::npos)
      report->Ok("drop file: CHAIN.TXT line 16 gives seconds with a decimal part (" + seconds +
                 "), of which the whole part counts");
  }
  if (type == "RBBS") CheckDorinfoName(dir, name, report);
  if (const host::PathFacts facts = host::LookAt(path); facts.Reached && facts.OwnedByOther && !facts.Readable)
    report->Fail("drop file: owned by " + host::OwnerName(facts.Owner) + " and not readable by this user");
  // CheckLink runs first, as the argument, so the caller's line is reported ahead of the console
  // that depends on it.
  CheckConsole(o, CheckLink(o, report), report);
  return DoorCheck::Caller;
}

// Writes exactly one report line for each name. The tests go from the missing file through its
// kind to the access rights, and the first that applies ends the function.
void CheckDoorFile(const std::string& name, SetupReport* report) {
  const host::PathFacts f = host::LookAt(name);
  if (!f.Exists) {
    const size_t slash = name.rfind('/');
    // The slash is kept, so that "/duskmoor.log" gives the folder "/" and not an empty name.
    const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    if (host::MayCreateIn(dir)) return report->Ok(name + ": not there yet; the door creates it");
    return report->Fail(name + ": not there, and this user cannot create it in " + host::RealPath(dir));
  }
  const std::string shown = f.IsLink ? name + " (a link to " + host::RealPath(name) + ")" : name;
  // An entry may exist and still not be reached; the system's own error text then says why.
  if (!f.Reached) return report->Fail(shown + ": " + std::strerror(f.Error));
  if (!f.IsRegular) return report->Fail(shown + ": not a plain file");
  const std::string owner = "owner " + host::OwnerName(f.Owner);
  // Both rights are needed. Another owner alone gives only the warning below, as the file can
  // still be used.
  if (!f.Readable || !f.Writable) return report->Fail(shown + ": " + owner + ", not readable and writable by this user");
  if (f.OwnedByOther) return report->Warn(shown + ": " + owner + " (another user), readable and writable");
  report->Ok(shown + ": a plain file, readable and writable, " + owner);
}
