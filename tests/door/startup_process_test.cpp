// The door started as a BBS starts it: a separate dmdoor process on a demo realm, the caller
// on a pseudo-terminal, on pipes, or on a loopback TCP socket speaking telnet.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/records.h"
#include "tests/support/loopback.h"
#include "tests/support/caller_walk.h"
#include "tests/support/emulation.h"
#include "tests/support/fd_read.h"
#include "tests/support/proc_view.h"
#include "tests/support/temp_dir.h"
#include "tests/support/exec_door.h"

namespace {

using fdread::Clock;
using fdread::MsSince;
using fdread::ReadUntil;
using procview::BinaryDir;
using procview::IsPollCall;
using procview::ProcCounter;
using procview::SleepingIn;
using procview::WithoutCsi;

void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Waits up to ms for the child; its exit code, or -1 (and the child killed) on time-out or
// death by a signal.
int WaitExit(pid_t pid, int ms) {
  auto start = Clock::now();
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (MsSince(start) > ms) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(5000);
  }
}

// A door that sees the caller hang up ends then; one that missed it would sit out its three
// idle minutes. A bound well inside those tells the two apart however busy the machine is.
constexpr int kEndsOnTheHangUpMs = 60000;

class DoorProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    bin = BinaryDir();
    if (bin.empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    door = bin + "/dmdoor";
    ASSERT_EQ(access(door.c_str(), X_OK), 0) << door;
    std::string cmd = bin + "/mkrealm " + realm.Path() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // Child side: into the realm, the given descriptors as 0, 1, 2, then dmdoor with args.
  [[noreturn]] void ExecDoor(const std::vector<std::string>& args, int keepFd = -1) {
    if (chdir(start_dir.empty() ? realm.Path().c_str() : start_dir.c_str()) != 0) _exit(127);
    // Only what a BBS would hand over: the test's other ends must not stay open in the door.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keepFd) close(fd);
    child::ExecDoor(door, {}, args);
  }

  // dmdoor on pipes, in a session of its own without a terminal.
  pid_t SpawnOnPipes(const std::vector<std::string>& args, int* toDoor, int* fromDoor, int* errFromDoor,
                     int extraFd = -1, int extraAs = -1) {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      // Out of the way of the pipes' numbers first, then where the door is told to look.
      int high = extraFd >= 0 ? fcntl(extraFd, F_DUPFD, 50) : -1;
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        if (fd > 2) close(fd);
      if (high >= 0) {
        dup2(high, extraAs);
        close(high);
      }
      ExecDoor(args, extraAs);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    *toDoor = in[1];
    *fromDoor = out[0];
    *errFromDoor = err[0];
    return pid;
  }

  pid_t SpawnOnPty(const std::vector<std::string>& args, int* master) {
    pid_t pid = forkpty(master, nullptr, nullptr, nullptr);
    if (pid == 0) ExecDoor(args);
    return pid;
  }

  // The caller's way in, from the title to the main menu, answering what comes on the way
  // (the Enter of the arrival screen, and a Lost & Found bag left closed).
  void LogIn(int fd, std::string* seen, const std::string& enter = "\r", int writeFd = -1) {
    if (writeFd < 0) writeFd = fd;
    size_t from = seen->size();
    auto start = Clock::now();
    while (MsSince(start) < fdread::kHangMs) {
      ReadUntil(fd, seen, "\x01never", 100);
      const caller_walk::Step step = caller_walk::Next(*seen, from, {"Your Choice"});
      if (step.Found == 0) return;
      if (step.Keys == "\r") Send(writeFd, enter);
      else if (!step.Keys.empty()) Send(writeFd, step.Keys);
      from = step.Mark;
    }
    FAIL() << "main menu not reached: " << *seen;
  }

  TempDir realm;
  std::string bin, door;
  std::string start_dir;  // where the door is started; the realm when empty
};

TEST_F(DoorProcessTest, StdioOverAPseudoTerminalPlaysAndLeavesWithX) {
  int master = -1;
  pid_t pid = SpawnOnPty({"--stdio", "door32.cfg"}, &master);
  ASSERT_GT(pid, 0);
  std::string seen;
  LogIn(master, &seen);
  EXPECT_NE(seen.find("M a i n  M e n u"), std::string::npos);
  Send(master, "X");
  EXPECT_TRUE(ReadUntil(master, &seen, "Thank-You For Using Duskmoor")) << seen;
  EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
  close(master);
}

TEST_F(DoorProcessTest, HangingUpThePseudoTerminalAtTheMenuEndsTheDoorQuickly) {
  int master = -1;
  pid_t pid = SpawnOnPty({"--stdio", "door32.cfg"}, &master);
  ASSERT_GT(pid, 0);
  std::string seen;
  LogIn(master, &seen);
  close(master);
  EXPECT_EQ(WaitExit(pid, kEndsOnTheHangUpMs), 0);
}

// At the menu the door sleeps in poll() until its time-out, wakes, looks and sleeps again,
// without reading a line that is quiet. Checked over two of its own wake-ups, however long
// they take; how often it wakes and what that costs is measured by dm_procbench (idle).
TEST_F(DoorProcessTest, IdleAtTheMenuTheDoorSleepsInPollWithoutReading) {
  if (auto why = emulation::ProcSyscallNumbersForeign(); !why.empty()) GTEST_SKIP() << why;
  int master = -1;
  pid_t pid = SpawnOnPty({"--stdio", "door32.cfg"}, &master);
  ASSERT_GT(pid, 0);
  std::string seen;
  LogIn(master, &seen);
  auto inPoll = [&] { return IsPollCall(SleepingIn(pid)); };
  if (SleepingIn(pid) < 0 || ProcCounter(pid, "io", "syscr") < 0) GTEST_SKIP() << "no per-process system call view in /proc";
  int looks = 0;
  auto look = [&] {
    ReadUntil(master, &seen, "\x01never", 2);  // whatever the menu still sends, or a short pause
    return ++looks < 20000;
  };
  while (!inPoll()) ASSERT_TRUE(look()) << "the door never went to sleep in poll()";
  const int64_t reads = ProcCounter(pid, "io", "syscr");
  int64_t switches = ProcCounter(pid, "status", "voluntary_ctxt_switches");
  for (int wakes = 0; wakes < 2;) {
    ASSERT_TRUE(look()) << "the door did not wake from its poll() twice";
    const int64_t now = ProcCounter(pid, "status", "voluntary_ctxt_switches");
    if (now == switches || !inPoll()) continue;
    switches = now;
    ++wakes;
  }
  EXPECT_EQ(ProcCounter(pid, "io", "syscr") - reads, 0) << "the door read from a quiet line";
  close(master);
  EXPECT_EQ(WaitExit(pid, kEndsOnTheHangUpMs), 0);
}

TEST_F(DoorProcessTest, EndOfInputOnPipesWithoutAnySignalEndsTheDoor) {
  int to = -1, from = -1, err = -1;
  pid_t pid = SpawnOnPipes({"--stdio", "door32.cfg"}, &to, &from, &err);
  std::string seen;
  LogIn(from, &seen, "\r", to);
  close(to);
  EXPECT_EQ(WaitExit(pid, kEndsOnTheHangUpMs), 0);
  close(from);
  close(err);
}

const std::string kIac = "\xff";
// What a telnet client sends of its own accord: window size and terminal type.
const std::string kClientHello = kIac + "\xfb\x1f" + kIac + "\xfa\x1f" + std::string("\x00\x50\x00\x19", 4) + kIac +
                                 "\xf0" + kIac + "\xfb\x18";

// Every 255 the door sends must be doubled (or start a command, which it never sends).
bool OnlyDoubledIac(const std::string& wire) {
  for (size_t i = 0; i < wire.size(); ++i) {
    if (static_cast<uint8_t>(wire[i]) != 255) continue;
    if (i + 1 >= wire.size() || static_cast<uint8_t>(wire[i + 1]) != 255) return false;
    ++i;
  }
  return true;
}

TEST_F(DoorProcessTest, TelnetSocketPlaysAndLeavesWithX) {
  int server = -1, client = -1;
  ASSERT_TRUE(LoopbackPair(&server, &client));
  int to = -1, from = -1, err = -1;
  // The caller's alias holds a 255 byte, which the menu prompt shows: on the wire it must
  // go out doubled.
  {
    std::string bytes = realm.Read("lord/PLAYER.DAT");
    ASSERT_GE(bytes.size(), PlayerRecord::Size);
    PlayerRecord caller;
    std::copy_n(bytes.data(), PlayerRecord::Size, reinterpret_cast<char*>(caller.Bytes.data()));
    ASSERT_EQ(caller.RealName(), "DEMO SYSOP");
    caller.SetName("Grim\xffwald");
    bytes.replace(0, PlayerRecord::Size, reinterpret_cast<const char*>(caller.Bytes.data()), PlayerRecord::Size);
    realm.Write("lord/PLAYER.DAT", bytes);
  }
  pid_t pid = SpawnOnPipes({"--socket", "7", "door.cfg"}, &to, &from, &err, server, 7);
  // The server end stays open here, as the BBS keeps its own.
  Send(client, kClientHello);
  std::string seen;
  // Enter as a telnet client sends it (CR NUL), then at the menu a 255 key and a command,
  // which the menu ignores, and X.
  LogIn(client, &seen, std::string("\r\0", 2));
  Send(client, kIac + kIac + kIac + "\xf1" + kIac + "\xfd\x01");
  LogIn(client, &seen);  // the 255 key is not on the menu: the menu comes again
  Send(client, "X");
  EXPECT_TRUE(ReadUntil(client, &seen, "Thank-You For Using Duskmoor")) << seen;
  EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
  EXPECT_NE(seen.find("Grim" + kIac + kIac + "wald"), std::string::npos) << seen;
  EXPECT_TRUE(OnlyDoubledIac(seen));
  // The door never shut the connection down: it is still open for the BBS.
  char c;
  EXPECT_EQ(recv(client, &c, 1, MSG_DONTWAIT), -1);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  std::string errText;
  ReadUntil(err, &errText, "\x01never", 100);
  EXPECT_EQ(errText, "");
  for (int fd : {server, client, to, from, err}) close(fd);
}

TEST_F(DoorProcessTest, TelnetCallerHangingUpAtTheMenuEndsTheDoorQuickly) {
  int server = -1, client = -1;
  ASSERT_TRUE(LoopbackPair(&server, &client));
  int to = -1, from = -1, err = -1;
  pid_t pid = SpawnOnPipes({"--socket=7", "door.cfg"}, &to, &from, &err, server, 7);
  close(server);
  std::string seen;
  LogIn(client, &seen, "\r\n");
  close(client);
  EXPECT_EQ(WaitExit(pid, kEndsOnTheHangUpMs), 0);
  for (int fd : {to, from, err}) close(fd);
}

TEST_F(DoorProcessTest, Door32SocketHandleIsUsedWithoutAnOption) {
  int server = -1, client = -1;
  ASSERT_TRUE(LoopbackPair(&server, &client));
  realm.Write("node1/DOOR32.SYS", "2\r\n7\r\n38400\r\nTest BBS\r\n1\r\nDemo Sysop\r\nSysop\r\n100\r\n60\r\n1\r\n1\r\n");
  int to = -1, from = -1, err = -1;
  pid_t pid = SpawnOnPipes({"door32.cfg"}, &to, &from, &err, server, 7);
  close(server);
  std::string seen;
  LogIn(client, &seen);
  Send(client, "X");
  EXPECT_TRUE(ReadUntil(client, &seen, "Thank-You For Using Duskmoor")) << seen;
  EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
  for (int fd : {client, to, from, err}) close(fd);
}

TEST_F(DoorProcessTest, Door32SerialHandleIsUsedWithoutAnOptionAndHandedBackAsItCame) {
  // The BBS's serial line arrives as it had it: an open, blocking terminal descriptor.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int flagsBefore = fcntl(slave, F_GETFL);
  ASSERT_EQ(flagsBefore & O_NONBLOCK, 0);
  realm.Write("node1/DOOR32.SYS", "1\r\n7\r\n19200\r\nTest BBS\r\n1\r\nDemo Sysop\r\nSysop\r\n100\r\n60\r\n1\r\n1\r\n");
  int to = -1, from = -1, err = -1;
  pid_t pid = SpawnOnPipes({"door32.cfg"}, &to, &from, &err, slave, 7);
  std::string seen;
  LogIn(master, &seen);
  Send(master, "X");
  EXPECT_TRUE(ReadUntil(master, &seen, "Thank-You For Using Duskmoor")) << seen;
  EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
  // The descriptor is shared with the BBS, which goes on reading it in its own mode.
  EXPECT_EQ(fcntl(slave, F_GETFL), flagsBefore);
  for (int fd : {master, slave, to, from, err}) close(fd);
}

struct StopCase {
  const char* Label;
  std::vector<std::string> Args;
  std::string Door32;  // written to node1/DOOR32.SYS when not empty
  std::string Want;    // on stderr
  std::string Cause = "";  // the file below the realm and why, beside Want in the log
  // Without a link option, a drop file that puts the caller elsewhere than at the console
  // means standard output may be the caller's: the stop goes there too.
  bool OnStdout = false;
};

TEST_F(DoorProcessTest, StartupStopsEndWithTheirMessageAndExitCodeZero) {
  const std::string notSocket = "2\r\n-1\r\n38400\r\nB\r\n1\r\nDemo Sysop\r\nS\r\n100\r\n60\r\n1\r\n1\r\n";
  const StopCase cases[] = {
      {"no configuration file", {"--stdio"}, "", "ERROR: Config file name not specified on command line!"},
      {"unknown option", {"--bogus", "door.cfg"}, "", "ERROR: Unknown option '--bogus'!"},
      {"a --socket that is no socket", {"--socket", "0", "door.cfg"}, "",
       "ERROR: Descriptor 0 given with --socket is not an open socket!"},
      {"configuration file missing", {"--stdio", "nothere.cfg"}, "", "ERROR: Unable to open file 'nothere.cfg'!",
       "nothere.cfg: No such file or directory"},
      {"IRQ out of range", {"--stdio", "door.cfg", "16"}, "", "ERROR: Invalid Nonstandard IRQ!"},
      {"DOOR32.SYS handle that is not a socket", {"door32.cfg"}, notSocket,
       "ERROR: DOOR32.SYS names socket handle -1, which is not an open socket! Use --stdio or --socket.", "",
       true},
      // Nobody could type: the door must not sit out the idle minutes.
      {"a local call without a terminal", {"door.cfg"}, "", "ERROR: The local console needs a terminal (or --stdio for a BBS)!"},
      {"a local logon without a terminal", {"door.cfg", "/L"}, "",
       "ERROR: The local console needs a terminal (or --stdio for a BBS)!"},
  };
  for (const StopCase& c : cases) {
    if (!c.Door32.empty()) realm.Write("node1/DOOR32.SYS", c.Door32);
    int to = -1, from = -1, err = -1;
    pid_t pid = SpawnOnPipes(c.Args, &to, &from, &err);
    std::string errText;
    ReadUntil(err, &errText, c.Want);
    EXPECT_NE(errText.find(c.Want), std::string::npos) << c.Label << ": " << errText;
    EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0) << c.Label;
    // With --stdio the caller's side gets the line too, in code page 437 (254 for the mark);
    // without it there is no caller's line, unless the drop file says stdout may be his.
    std::string outText;
    ReadUntil(from, &outText, "\x01never", 100);
    EXPECT_EQ(outText, c.Args[0] == "--stdio" ? "\a\a\xfe " + c.Want + "\r\n"
                       : c.OnStdout           ? "\a\a\xfe " + c.Want + "\n"
                                              : "")
        << c.Label;
    for (int fd : {to, from, err}) close(fd);
    // And the sysop finds it in the door's folder, with the date and time.
    const std::string log = realm.Read("duskmoor.log");
    const std::string cause = c.Cause.empty() ? "" : " (" + realm.Path() + "/" + c.Cause + ")";
    const size_t at = log.find(": " + c.Want + cause + "\r\n");
    ASSERT_NE(at, std::string::npos) << c.Label << ": " << log;
    const size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    EXPECT_EQ(log.compare(line, 24, "*** Start-up stopped on "), 0) << log.substr(line, at - line);
    EXPECT_EQ(at - line, 24u + 22u) << log.substr(line, at - line);  // "2026-12-24 at 00:33:15"
  }
}

// Runs program with args (stdin /dev/null) and gives back its exit code, stdout and stderr.
int RunCaptured(const std::string& program, const std::vector<std::string>& args, std::string* out,
                std::string* err) {
  int o[2], e[2];
  if (pipe(o) != 0 || pipe(e) != 0) return -2;
  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(o[1], 1);
    dup2(e[1], 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(o[1]);
  close(e[1]);
  ReadUntil(o[0], out, "\x01never", 3000);
  ReadUntil(e[0], err, "\x01never", 100);
  close(o[0]);
  close(e[0]);
  return WaitExit(pid, fdread::kHangMs);
}

TEST_F(DoorProcessTest, HelpAndVersionPrintOnStdoutAndEndWithExitCodeZero) {
  struct InfoCase {
    const char* Program;
    std::vector<std::string> Args;
    std::string Want;
  };
  const std::string version = std::string(" (Duskmoor) ") + DM_VERSION + "\n";
  const InfoCase cases[] = {
      {"dmdoor", {"--version"}, "dmdoor" + version},
      {"dmdoor", {"--help"}, "Usage: dmdoor [OPTION]... CONFIG-FILE [/L | IRQ]\n"},
      // Nothing else on the line is looked at: no configuration file is opened.
      {"dmdoor", {"--stdio", "nothere.cfg", "--help"}, "Usage: dmdoor"},
      {"dmedit", {"--version"}, "dmedit" + version},
      {"dmedit", {"--help"}, "Usage: dmedit\n"},
  };
  for (const InfoCase& c : cases) {
    std::string out, err;
    const std::string label = std::string(c.Program) + " " + c.Args.back();
    EXPECT_EQ(RunCaptured(bin + "/" + c.Program, c.Args, &out, &err), 0) << label;
    EXPECT_EQ(out.rfind(c.Want, 0), 0u) << label << ": " << out;
    EXPECT_EQ(err, "") << label;
  }
  // The help names every option the door takes.
  std::string out, err;
  RunCaptured(door, {"--help"}, &out, &err);
  for (const char* option : {"--stdio", "--socket FD", "--device PATH", "--console", "--help", "--version"})
    EXPECT_NE(out.find(option), std::string::npos) << option;
}

TEST_F(DoorProcessTest, AStopAtTheSysopsTerminalRingsTwiceAndIsShownOnce) {
  int master = -1;
  pid_t pid = SpawnOnPty({"nothere.cfg"}, &master);
  ASSERT_GT(pid, 0);
  std::string seen;
  ReadUntil(master, &seen, "\x01never", 5000);  // until the door has gone
  EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
  close(master);
  const std::string stop = "ERROR: Unable to open file 'nothere.cfg'!";
  size_t at = seen.find(stop);
  ASSERT_NE(at, std::string::npos) << seen;
  EXPECT_EQ(seen.find(stop, at + 1), std::string::npos) << seen;
  size_t bells = seen.find("\a\a");
  EXPECT_LT(bells, at) << seen;
  EXPECT_EQ(seen.find("\r\r\n"), std::string::npos) << seen;
}

TEST_F(DoorProcessTest, StdioOnAPseudoTerminalGetsTheStopOnceInCodePage437) {
  // A BBS's pty, with standard error elsewhere, on the same pty (as node-pty has it), or on
  // the same pty by the name /dev/tty: the caller's terminal gets the line once, as CP437
  // bytes, never the UTF-8 form of the mark.
  enum class Stderr { DevNull, Pty, DevTty };
  std::string skipped;
  for (Stderr err : {Stderr::DevNull, Stderr::Pty, Stderr::DevTty}) {
    const char* label = err == Stderr::DevNull ? "/dev/null" : err == Stderr::Pty ? "the pty" : "/dev/tty";
    if (err == Stderr::DevTty) {
      // /dev/tty is known for the caller's terminal by its session, or by the device behind it.
      skipped = emulation::SessionIoctlIgnored();
      if (!skipped.empty()) continue;
    }
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (err != Stderr::Pty) {
        int fd = open(err == Stderr::DevNull ? "/dev/null" : "/dev/tty", O_WRONLY);
        dup2(fd, 2);
      }
      ExecDoor({"--stdio", "missing.cfg"});
    }
    std::string seen;
    ReadUntil(master, &seen, "\x01never", 1000);
    EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
    EXPECT_EQ(seen, "\a\a\xfe ERROR: Unable to open file 'missing.cfg'!\r\n") << label;
    close(master);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped << " (the case with standard error on /dev/tty)";
}

}  // namespace

namespace {

// A DOOR.SYS for a caller on a BBS's stdio line.
std::string DoorSys(const std::string& name, int node) {
  return NumberedLines(20, {{1, "COM1:"}, {2, "57600"}, {4, std::to_string(node)}, {10, name}, {15, "20"},
                            {19, "60"}, {20, "GR"}},
                       "\n");
}

// A DORINFO file as ENiGMA writes it, with the given graphics line.
std::string DorInfo(const std::string& first, const std::string& last, const std::string& graphics) {
  return NumberedLines(13, {{4, "COM1"}, {5, "57600"}, {7, first}, {8, last}, {10, graphics}, {11, "20"},
                            {12, "60"}, {13, "-1"}},
                       "\r\n");
}

int AcceptWithin(int listener, int ms) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return -1;
  return accept(listener, nullptr, nullptr);
}

}  // namespace

TEST_F(DoorProcessTest, TwoNodesShareOneConfigurationFileWithDropfile) {
  // One door entry for every node: the BBS puts each node's drop file in its own folder and
  // names it on the command line; line 2 of the shared file leads nowhere.
  std::filesystem::create_directories(realm.Dir() + "drop/node1");
  std::filesystem::create_directories(realm.Dir() + "drop/node2");
  realm.Write("drop/node1/DOOR.SYS", DoorSys("Demo Sysop", 1));
  realm.Write("drop/node2/door.sys", DoorSys("Mirela Stone", 2));
  realm.Write("shared.cfg", "GAP\r\nno/such/folder/\r\nnot used\r\nnot used\r\n0\r\n");
  struct Node {
    std::vector<std::string> Args;
    int To = -1, From = -1, Err = -1;
    pid_t Pid = -1;
    std::string Seen = "";
  } nodes[2];
  nodes[0].Args = {"--stdio", "--dropfile", realm.Dir() + "drop/node1", "shared.cfg"};
  nodes[1].Args = {"--stdio", "--dropfile=drop/node2/door.sys", "shared.cfg"};
  // Both in the town at once.
  for (Node& n : nodes) {
    n.Pid = SpawnOnPipes(n.Args, &n.To, &n.From, &n.Err);
    LogIn(n.From, &n.Seen, "\r", n.To);
  }
  for (Node& n : nodes) {
    Send(n.To, "X");
    EXPECT_TRUE(ReadUntil(n.From, &n.Seen, "Thank-You For Using Duskmoor")) << n.Seen;
    EXPECT_EQ(WaitExit(n.Pid, fdread::kHangMs), 0);
    for (int fd : {n.To, n.From, n.Err}) close(fd);
  }
  const std::string log = realm.Read("duskmoor.log");
  EXPECT_NE(log.find("  Demo Sysop entered Duskmoor on Node 1 on "), std::string::npos) << log;
  EXPECT_NE(log.find("  Mirela Stone entered Duskmoor on Node 2 on "), std::string::npos) << log;
  EXPECT_NE(log.find("  Mirela Stone exited Duskmoor on Node 2 on "), std::string::npos) << log;
  EXPECT_EQ(log.find("Demo Sysop entered Duskmoor on Node 2"), std::string::npos) << log;
}

TEST_F(DoorProcessTest, DropfileThatLeadsNowhereStopsWithTheNotFoundMessage) {
  realm.Write("rbbs.cfg", "RBBS\r\nnode1/\r\nnot used\r\nnot used\r\n0\r\n");
  const StopCase cases[] = {
      {"a folder that is not there", {"--stdio", "--dropfile", "drop/node9/", "door.cfg"}, "",
       "ERROR: DROP/NODE9/DOOR.SYS not found!"},
      {"a file that is not there", {"--stdio", "--dropfile", "node1/DORINFO2.DEF", "rbbs.cfg"}, "",
       "ERROR: NODE1/DORINFO2.DEF not found!"},
      {"a folder without the type's file", {"--stdio", "--dropfile", "lord", "door.cfg"}, "",
       "ERROR: LORD/DOOR.SYS not found!"},
  };
  for (const StopCase& c : cases) {
    int to = -1, from = -1, err = -1;
    pid_t pid = SpawnOnPipes(c.Args, &to, &from, &err);
    std::string errText, outText;
    ReadUntil(err, &errText, c.Want);
    ReadUntil(from, &outText, "\x01never", 100);
    EXPECT_NE(errText.find(c.Want), std::string::npos) << c.Label << ": " << errText;
    EXPECT_EQ(outText, "\a\a\xfe " + c.Want + "\r\n") << c.Label;
    EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0) << c.Label;
    for (int fd : {to, from, err}) close(fd);
  }
}

TEST_F(DoorProcessTest, DorinfoWithGraphicsTwoGivesColour) {
  // ENiGMA's DORINFO2.DEF on node 2, named on the command line; 2 on line 10 is its ANSI.
  std::filesystem::create_directories(realm.Dir() + "drop/node2");
  realm.Write("rbbs.cfg", "RBBS\r\nnode1/\r\nnot used\r\nnot used\r\n0\r\n");
  for (const char* graphics : {"2", "1", "0"}) {
    realm.Write("drop/node2/DORINFO2.DEF", DorInfo("Mirela", "Stone", graphics));
    int to = -1, from = -1, err = -1;
    pid_t pid = SpawnOnPipes({"--stdio", "--dropfile", "drop/node2/DORINFO2.DEF", "rbbs.cfg"}, &to, &from, &err);
    std::string seen;
    LogIn(from, &seen, "\r", to);
    Send(to, "X");
    EXPECT_TRUE(ReadUntil(from, &seen, "Thank-You For Using Duskmoor")) << seen;
    EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
    // The bright colours of the town's roles (light green and the rest) come only with colour.
    const bool colour = seen.find("\x1b[0;1;32;40m") != std::string::npos;
    EXPECT_EQ(colour, std::string(graphics) != "0") << graphics;
    for (int fd : {to, from, err}) close(fd);
  }
}

TEST_F(DoorProcessTest, DirOptionEntersTheDoorsFolderBeforeAnythingIsRead) {
  TempDir elsewhere;  // where a BBS starts its doors: the folder of the program, say
  start_dir = elsewhere.Path();
  int to = -1, from = -1, err = -1;
  pid_t pid = SpawnOnPipes({"--stdio", "--dir", realm.Path(), "door32.cfg"}, &to, &from, &err);
  std::string seen;
  LogIn(from, &seen, "\r", to);
  Send(to, "X");
  EXPECT_TRUE(ReadUntil(from, &seen, "Thank-You For Using Duskmoor")) << seen;
  EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
  for (int fd : {to, from, err}) close(fd);
  EXPECT_NE(realm.Read("duskmoor.log").find("  Demo Sysop entered Duskmoor on Node 1"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(elsewhere.Dir() + "duskmoor.log"));

  // A folder that is not there: the stop is shown, and no log is left where the door started.
  pid = SpawnOnPipes({"--stdio", "--dir=" + realm.Dir() + "missing", "door32.cfg"}, &to, &from, &err);
  const std::string want = "ERROR: Unable to change to folder '" + realm.Dir() + "missing'!";
  std::string errText, outText;
  ReadUntil(err, &errText, want);
  ReadUntil(from, &outText, "\x01never", 100);
  EXPECT_NE(errText.find(want), std::string::npos) << errText;
  EXPECT_EQ(outText, "\a\a\xfe " + want + "\r\n");
  EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
  for (int fd : {to, from, err}) close(fd);
  EXPECT_FALSE(std::filesystem::exists(elsewhere.Dir() + "duskmoor.log"));

  // An empty --dir= (a BBS's variable left unset) is no folder at all, not the current one.
  pid = SpawnOnPipes({"--stdio", "--dir=", "door32.cfg"}, &to, &from, &err);
  const std::string empty = "ERROR: Option '--dir' needs a folder!";
  errText.clear();
  outText.clear();
  ReadUntil(err, &errText, empty);
  ReadUntil(from, &outText, "\x01never", 100);
  EXPECT_NE(errText.find(empty), std::string::npos) << errText;
  EXPECT_EQ(outText, "\a\a\xfe " + empty + "\r\n");
  EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
  for (int fd : {to, from, err}) close(fd);
  EXPECT_FALSE(std::filesystem::exists(elsewhere.Dir() + "duskmoor.log"));
  EXPECT_EQ(realm.Read("duskmoor.log").find(empty), std::string::npos);
}

TEST_F(DoorProcessTest, ConnectRawPassesA255ByteUntouchedBothWays) {
  int port = 0;
  int listener = LoopbackListener(1, &port);
  ASSERT_GE(listener, 0);
  const std::string where = "127.0.0.1:" + std::to_string(port);
  int to = -1, from = -1, err = -1;
  pid_t pid = SpawnOnPipes({"--connect", where, "--raw", "door32.cfg"}, &to, &from, &err);
  int line = AcceptWithin(listener, 10000);
  ASSERT_GE(line, 0);
  std::string seen;
  LogIn(line, &seen);
  // With telnet, 255 would begin a command and wait for its next byte; here it is a key of
  // its own, not on the menu, so the menu comes again.
  Send(line, "\xff");
  LogIn(line, &seen);
  Send(line, "X");
  EXPECT_TRUE(ReadUntil(line, &seen, "Thank-You For Using Duskmoor")) << seen;
  EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
  // The door made the connection, so the door ends it.
  char c;
  EXPECT_EQ(recv(line, &c, 1, 0), 0);
  for (int fd : {line, to, from, err}) close(fd);

  // Out: a 255 in a start-up stop arrives as it is, and doubled only on a telnet line.
  realm.Write("ff.cfg", "GAP\xff\r\nnode1/\r\nx\r\nx\r\n0\r\n");
  for (bool raw : {true, false}) {
    std::vector<std::string> args{"--connect", where, "ff.cfg"};
    if (raw) args.insert(args.begin(), "--raw");
    pid = SpawnOnPipes(args, &to, &from, &err);
    line = AcceptWithin(listener, 10000);
    ASSERT_GE(line, 0);
    std::string got;
    ReadUntil(line, &got, "\x01never", 2000);
    EXPECT_EQ(got, std::string("\a\a\xfe Error in configuration--invalid BBS type 'GAP") + (raw ? "\xff" : "\xff\xff") +
                       "'!\r\n")
        << raw;
    EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
    for (int fd : {line, to, from, err}) close(fd);
  }
  close(listener);
}

TEST_F(DoorProcessTest, CallerHangingUpAConnectedSocketEndsTheDoorQuickly) {
  for (bool raw : {true, false}) {
    int port = 0;
    int listener = LoopbackListener(1, &port);
    ASSERT_GE(listener, 0);
    std::vector<std::string> args{"--connect", "127.0.0.1:" + std::to_string(port), "door32.cfg"};
    if (raw) args.insert(args.begin(), "--raw");
    int to = -1, from = -1, err = -1;
    pid_t pid = SpawnOnPipes(args, &to, &from, &err);
    int line = AcceptWithin(listener, 10000);
    ASSERT_GE(line, 0);
    std::string seen;
    LogIn(line, &seen);
    // Lost carrier: the door ends at once, far inside the idle minutes it would otherwise wait.
    close(line);
    EXPECT_EQ(WaitExit(pid, kEndsOnTheHangUpMs), 0) << raw;
    for (int fd : {listener, to, from, err}) close(fd);
  }
}

TEST_F(DoorProcessTest, ConnectToARefusedOrSilentPortStopsWithAClearError) {
  // Refused: a port nobody listens on any more.
  int port = 0;
  int gone = LoopbackListener(1, &port);
  ASSERT_GE(gone, 0);
  close(gone);
  // Silent: a listener whose queue is full drops the door's handshake, so no answer comes.
  int silentPort = 0;
  int silent = LoopbackListener(0, &silentPort);
  ASSERT_GE(silent, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(silentPort));
  std::vector<int> fillers;
  for (int i = 0; i < 2; ++i) {
    int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(f);
  }
  usleep(100000);
  struct Case {
    int Port;
    std::string Why;
  } cases[] = {{port, "Connection refused"}, {silentPort, "no answer within 5 seconds"}};
  for (const Case& c : cases) {
    const std::string where = "127.0.0.1:" + std::to_string(c.Port);
    const std::string want = "ERROR: Unable to connect to '" + where + "' (" + c.Why + ")!";
    int to = -1, from = -1, err = -1;
    pid_t pid = SpawnOnPipes({"--connect", where, "--raw", "door.cfg"}, &to, &from, &err);
    std::string errText;
    ReadUntil(err, &errText, want);
    EXPECT_NE(errText.find(want), std::string::npos) << errText;
    EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
    EXPECT_NE(realm.Read("duskmoor.log").find(": " + want + "\r\n"), std::string::npos);
    for (int fd : {to, from, err}) close(fd);
  }
  for (int f : fillers) close(f);
  close(silent);
}

namespace {

// Reads whatever is waiting on each descriptor into its text, until ms pass without any.
void Drain(const std::vector<std::pair<int, std::string*>>& ends, int ms) {
  for (;;) {
    std::vector<pollfd> p;
    for (const auto& e : ends) p.push_back({e.first, POLLIN, 0});
    if (poll(p.data(), p.size(), ms) <= 0) return;
    bool any = false;
    for (size_t i = 0; i < p.size(); ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        ends[i].second->append(buf, static_cast<size_t>(n));
        any = true;
      }
    }
    if (!any) return;
  }
}

// The prompts before each key the town reads: the menu's, and the Lost & Found bag's that a
// menu pass brings now and then. Every byte the caller sends is read at one of them.
size_t PromptsIn(const std::string& s, size_t from) {
  size_t n = 0;
  for (const char* p : {"Your Choice ", "y/N? : "})
    for (size_t at = s.find(p, from); at != std::string::npos; at = s.find(p, at + 1)) ++n;
  return n;
}

// Waits (bounded) until at least `count` prompts have come since `from`; false if not.
bool AwaitPrompts(const std::vector<std::pair<int, std::string*>>& ends, const std::string& line, size_t from,
                  size_t count) {
  auto start = Clock::now();
  while (PromptsIn(line, from) < count) {
    if (MsSince(start) > fdread::kHangMs) return false;
    Drain(ends, 100);
  }
  return true;
}

// At a prompt with every key before it read: leaves the town with X, saying No to a bag first.
bool LeaveTheTown(int callerFd, const std::vector<std::pair<int, std::string*>>& ends, std::string& line) {
  for (int tries = 0; tries < 10; ++tries) {
    const size_t menu = line.rfind("Your Choice "), bag = line.rfind("y/N? : ");
    const bool atBag = bag != std::string::npos && (menu == std::string::npos || bag > menu);
    const size_t from = line.size();
    Send(callerFd, atBag ? "N" : "X");
    if (!atBag) {
      auto start = Clock::now();
      while (line.find("Thank-You For Using Duskmoor", from) == std::string::npos && MsSince(start) < fdread::kHangMs)
        Drain(ends, 100);
      return line.find("Thank-You For Using Duskmoor", from) != std::string::npos;
    }
    if (!AwaitPrompts(ends, line, from, 1)) return false;
  }
  return false;
}

}  // namespace

// How each BBS starts a door: the door's session on the BBS's pseudo-terminal, a drop file
// that puts the caller on COM1 (DOOR.SYS from Synchronet or ENiGMA), on another port
// (Maximus writes COM and the socket's descriptor), on a serial line (DOOR32.SYS comm type 1
// without a handle) or on a socket (DOOR32.SYS comm type 2, as Envy writes it while its
// pseudo-terminal carries the caller too), and each way of naming the caller's line. The
// caller's Alt+D (ESC d), F9 and Home must never act: the shell would run COMSPEC, F9 would
// end the call without a farewell, Home would show the key help. The door's own terminal is
// the sysop's console only with --console: else it gets nothing and its keys do nothing.
TEST_F(DoorProcessTest, TheCallersKeysNeverReachTheSysopKeys) {
  const std::string marker = realm.Dir() + "shell-ran";
  realm.Write("shell.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
  ASSERT_EQ(chmod((realm.Dir() + "shell.sh").c_str(), 0755), 0);
  const std::string doorSys = DoorSys("Demo Sysop", 1);
  std::string doorSysCom7 = doorSys;
  doorSysCom7.replace(0, 5, "COM7:");
  const std::string door32Socket = "2\n7\n57600\nBBS\n1\nDemo Sysop\nSysop\n100\n60\n1\n1\n";
  const std::string door32Serial = "1\n-1\n57600\nBBS\n1\nDemo Sysop\nSysop\n100\n60\n1\n1\n";
  const std::string door32Local = "0\n-1\n57600\nBBS\n1\nDemo Sysop\nSysop\n100\n60\n1\n1\n";
  const std::string door32HandleZero = "1\n0\n57600\nBBS\n1\nDemo Sysop\nSysop\n100\n60\n1\n1\n";
  const std::string sysopKeys = "\x1b" "d" "\x1b[20~" "\x1b[1~" "\x1bOH" "\x1b[H";
  constexpr size_t kSysopKeyCount = 5;
  const std::string stopTail = "; start the door with --stdio (the BBS's standard input and output), --socket FD, "
                               "--connect HOST:PORT or --device PATH!";
  enum class Line { None, SessionPty, Socket, Connect, Device };
  enum class Drop { DoorSys, DoorSysCom7, Door32Serial, Door32Local, Door32HandleZero, Door32Socket };
  struct Case {
    const char* Label;
    Drop File;
    std::vector<std::string> Options;
    Line Caller;       // where the caller is: None when the door must stop
    bool StderrApart;  // standard error to the BBS's log rather than on the pseudo-terminal
    std::string Stop;
  } cases[] = {
      {"DOOR.SYS COM1: and no option", Drop::DoorSys, {}, Line::None, false,
       "ERROR: The drop file puts the caller on serial port COM1" + stopTail},
      // As Maximus NG writes it for the caller on descriptor 7: not a local call.
      {"DOOR.SYS COM7: and no option", Drop::DoorSysCom7, {}, Line::None, false,
       "ERROR: The drop file puts the caller on serial port COM7" + stopTail},
      {"DOOR.SYS COM1:, stderr to the BBS's log", Drop::DoorSys, {}, Line::None, true,
       "ERROR: The drop file puts the caller on serial port COM1" + stopTail},
      {"DOOR32.SYS serial without a handle", Drop::Door32Serial, {}, Line::None, false,
       "ERROR: The drop file puts the caller on a serial line without a handle" + stopTail},
      // As Synchronet's Standard I/O and WWIV write it for every caller.
      {"DOOR32.SYS local", Drop::Door32Local, {}, Line::None, false,
       "ERROR: DOOR32.SYS comm type 0 does not tell where the caller is (BBSes write it for a caller on their "
       "pseudo-terminal); start the door with --stdio, --socket FD or --connect HOST:PORT, or /L for a local logon!"},
      {"DOOR32.SYS local with --stdio", Drop::Door32Local, {"--stdio"}, Line::SessionPty, false, ""},
      {"DOOR32.SYS local with --device", Drop::Door32Local, {"--device", "/dev/tty"}, Line::None, false,
       "ERROR: DOOR32.SYS comm type 0 does not tell where the caller is (BBSes write it for a caller on their "
       "pseudo-terminal); start the door with --stdio, --socket FD or --connect HOST:PORT, or /L for a local logon!"},
      {"DOOR.SYS COM1: with --stdio", Drop::DoorSys, {"--stdio"}, Line::SessionPty, false, ""},
      {"DOOR32.SYS serial with --stdio", Drop::Door32Serial, {"--stdio"}, Line::SessionPty, false, ""},
      {"DOOR.SYS COM1: with --socket", Drop::DoorSys, {"--raw", "--socket", "7"}, Line::Socket, false, ""},
      {"DOOR32.SYS serial with --socket", Drop::Door32Serial, {"--raw", "--socket", "7"}, Line::Socket, false, ""},
      {"DOOR.SYS COM1: with --connect", Drop::DoorSys, {"--raw", "--connect"}, Line::Connect, false, ""},
      {"DOOR.SYS COM1: with --device", Drop::DoorSys, {"--device"}, Line::Device, false, ""},
      {"DOOR32.SYS socket handle and no option", Drop::Door32Socket, {"--raw"}, Line::Socket, false, ""},
      // Asked for, the door's terminal is the sysop's console beside the caller's line.
      {"DOOR.SYS COM1: with --socket and --console", Drop::DoorSys, {"--console", "--raw", "--socket", "7"},
       Line::Socket, false, ""},
      {"DOOR32.SYS socket handle with --console", Drop::Door32Socket, {"--console", "--raw"}, Line::Socket, false, ""},
      {"DOOR.SYS COM1: with --device and --console", Drop::DoorSys, {"--console", "--device"}, Line::Device, false,
       ""},
      {"DOOR32.SYS serial with --device", Drop::Door32Serial, {"--device"}, Line::Device, false, ""},
      // A serial handle that is the door's own terminal: the caller is there, so no console.
      {"DOOR32.SYS serial handle 0 on the session's terminal", Drop::Door32HandleZero, {}, Line::SessionPty, false, ""},
      // The modem line named as the door's own terminal: that is the caller, so no console.
      {"DOOR.SYS COM1: with --device /dev/tty", Drop::DoorSys, {"--device", "/dev/tty"}, Line::SessionPty, false, ""},
  };
  // The terminal named /dev/tty is known for the caller's only by its session.
  const std::string noSession = emulation::SessionIoctlIgnored();
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    if (!noSession.empty() && std::find(c.Options.begin(), c.Options.end(), "/dev/tty") != c.Options.end()) {
      skipped = true;
      continue;
    }
    std::filesystem::remove(marker);
    std::filesystem::remove(realm.Dir() + "duskmoor.log");
    std::filesystem::remove(realm.Dir() + "duskmoor.dat");  // a fresh day's visits each time
    realm.Write("node1/DOOR.SYS", c.File == Drop::DoorSysCom7 ? doorSysCom7 : doorSys);
    realm.Write("node1/DOOR32.SYS", c.File == Drop::Door32Serial       ? door32Serial
                                    : c.File == Drop::Door32HandleZero ? door32HandleZero
                                    : c.File == Drop::Door32Socket     ? door32Socket
                                                                       : door32Local);
    const bool sysopConsole = std::find(c.Options.begin(), c.Options.end(), "--console") != c.Options.end();
    std::vector<std::string> args = c.Options;
    int callerFd = -1, handOver = -1, listener = -1, modem = -1, modemLine = -1;
    if (c.Caller == Line::Socket) {
      ASSERT_TRUE(LoopbackPair(&handOver, &callerFd));
    }
    if (c.Caller == Line::Connect) {
      int port = 0;
      listener = LoopbackListener(1, &port);
      ASSERT_GE(listener, 0);
      args.push_back("127.0.0.1:" + std::to_string(port));
    }
    if (c.Caller == Line::Device && args.back() == "--device") {
      char name[256] = {};
      ASSERT_EQ(openpty(&modem, &modemLine, name, nullptr, nullptr), 0);
      args.push_back(name);
      callerFd = modem;
    }
    const bool doorSysFile = c.File == Drop::DoorSys || c.File == Drop::DoorSysCom7;
    args.push_back(doorSysFile ? "door.cfg" : "door32.cfg");
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int pty = -1;
    pid_t pid = forkpty(&pty, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("COMSPEC", (realm.Dir() + "shell.sh").c_str(), 1);
      if (c.StderrApart) dup2(err[1], 2);
      if (handOver >= 0) dup2(handOver, 7);
      ExecDoor(args, handOver >= 0 ? 7 : -1);
    }
    close(err[1]);
    if (handOver >= 0) close(handOver);
    if (modemLine >= 0) close(modemLine);
    if (c.Caller == Line::Connect) callerFd = AcceptWithin(listener, 10000);
    if (c.Caller == Line::SessionPty) callerFd = pty;
    std::string console, line, errText;
    if (c.Caller == Line::None) {
      Drain({{pty, &console}, {err[0], &errText}}, 1000);
      EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
      Drain({{pty, &console}, {err[0], &errText}}, 100);
      // Once, in code page 437, and nothing else readable: no screen, no status line.
      const std::string cp437 = "\a\a\xfe " + c.Stop + "\r\n";
      EXPECT_EQ(WithoutCsi(console), cp437) << console;
      EXPECT_EQ(console.find("\xe2\x96\xa0"), std::string::npos);
      // The BBS's log gets it readable there, in plain ASCII and ended with CR LF (a BBS may
      // copy it into the caller's stream); a stderr on the pty adds nothing.
      EXPECT_EQ(errText, c.StderrApart ? "* " + c.Stop + "\r\n" : "");
      EXPECT_NE(realm.Read("duskmoor.log").find(": " + c.Stop + "\r\n"), std::string::npos);
    } else {
      ASSERT_GE(callerFd, 0);
      std::vector<std::pair<int, std::string*>> ends{{callerFd, &line}};
      if (callerFd != pty) ends.push_back({pty, &console});
      // To the menu, then the sysop's keys as the caller's terminal sends them.
      auto start = Clock::now();
      size_t from = 0;
      while (MsSince(start) < fdread::kHangMs) {
        Drain(ends, 100);
        const caller_walk::Step step = caller_walk::Next(line, from, {"Your Choice"});
        if (step.Found == 0) break;
        if (!step.Keys.empty()) Send(callerFd, step.Keys);
        from = step.Mark;
      }
      ASSERT_NE(line.find("Your Choice", from), std::string::npos) << line;
      const size_t menuAt = line.size();
      Send(callerFd, sysopKeys);
      // The town takes them as the caller's keys, each sequence one key at one prompt (none
      // is a choice).
      EXPECT_TRUE(AwaitPrompts(ends, line, menuAt, kSysopKeyCount)) << line.substr(menuAt);
      if (sysopConsole) {
        // The sysop's own console is alive: F9 there ends the call at once, without a word.
        ASSERT_NE(callerFd, pty);
        EXPECT_NE(WithoutCsi(console).find("[HOME] For Help"), std::string::npos) << console;
        Send(pty, "\x1b[20~");
        EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
        Drain(ends, 100);
        EXPECT_EQ(line.find("Thank-You For Using Duskmoor"), std::string::npos);
      } else if (callerFd != pty) {
        // Not asked for, the door's terminal is no console: nothing is drawn on it, and the
        // sysop's keys typed there (these come before the caller's X) do nothing.
        Send(pty, sysopKeys + "\x1b[20~");
        EXPECT_TRUE(LeaveTheTown(callerFd, ends, line)) << line.substr(menuAt);
        EXPECT_EQ(WaitExit(pid, 5000), 0);
        Drain(ends, 100);
        for (const char* drawn : {"Your Choice", "For Help", "Duskmoor", "Demo Sysop"})
          EXPECT_EQ(console.find(drawn), std::string::npos) << drawn << " in " << console;
        // The terminal kept its own mode (echo with control keys shown): nothing took it.
        EXPECT_NE(console.find("^[d^[[20~"), std::string::npos) << console;
        EXPECT_FALSE(std::filesystem::exists(marker)) << "the door's terminal gave a shell without --console";
      } else {
        EXPECT_TRUE(LeaveTheTown(callerFd, ends, line)) << line.substr(menuAt);
        EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
      }
      EXPECT_EQ(line.find("Your sysop has dropped to DOS"), std::string::npos);
      EXPECT_EQ(line.find("Quit Door"), std::string::npos);
      EXPECT_EQ(line.find("[HOME] For Help"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the caller got the sysop's shell";
    for (int fd : {pty, err[0], listener, modem}) if (fd >= 0) close(fd);
    if (callerFd >= 0 && callerFd != pty && callerFd != modem) close(callerFd);
  }
  if (skipped) GTEST_SKIP() << noSession << " (the case with --device /dev/tty)";
}

// Keys typed at the BBS before the door starts belong to the BBS: on Synchronet the Enter
// after a one-key menu choice arrives in the door. Waiting in the line before the door runs,
// on pipes and on a pseudo-terminal, they must not answer the first screen or the menu.
TEST_F(DoorProcessTest, KeysWaitingBeforeTheDoorStartsAreDropped) {
  const std::string typedAhead = "\rXXX";  // would pass the arrival screen and leave the town
  for (bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "pseudo-terminal" : "pipes");
    int toDoor = -1, fromDoor = -1, doorIn = -1, doorOut = -1;
    if (pty) {
      ASSERT_EQ(openpty(&toDoor, &doorIn, nullptr, nullptr, nullptr), 0);
      fromDoor = toDoor;
      doorOut = doorIn;
    } else {
      int in[2], out[2];
      ASSERT_EQ(pipe(in), 0);
      ASSERT_EQ(pipe(out), 0);
      doorIn = in[0];
      toDoor = in[1];
      fromDoor = out[0];
      doorOut = out[1];
    }
    Send(toDoor, typedAhead);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setsid();
      if (pty) ioctl(doorIn, TIOCSCTTY, 0);
      dup2(doorIn, 0);
      dup2(doorOut, 1);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      ExecDoor({"--stdio", "door32.cfg"});
    }
    close(doorIn);
    if (doorOut != doorIn) close(doorOut);
    std::string seen;
    LogIn(fromDoor, &seen, "\r", toDoor);
    // Still in the town: a choice of ours is answered with the menu again.
    EXPECT_EQ(seen.find("Thank-You For Using Duskmoor"), std::string::npos);
    const size_t atMenu = seen.size();
    Send(toDoor, "A");
    const std::vector<std::pair<int, std::string*>> ends{{fromDoor, &seen}};
    EXPECT_TRUE(AwaitPrompts(ends, seen, atMenu, 1)) << seen.substr(atMenu);
    EXPECT_TRUE(LeaveTheTown(toDoor, ends, seen)) << seen.substr(atMenu);
    EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
    close(toDoor);
    if (fromDoor != toDoor) close(fromDoor);
  }
}

// ENiGMA writes DORINFO2.DEF for node 2: its caller plays on node 2, with node 2's info file.
TEST_F(DoorProcessTest, DorinfoTwoPlaysOnNodeTwo) {
  std::filesystem::create_directories(realm.Dir() + "drop/node2");
  realm.Write("rbbs.cfg", "RBBS\r\nnode1/\r\nnot used\r\nnot used\r\n0\r\n");
  realm.Write("drop/node2/DORINFO2.DEF", DorInfo("Mirela", "Stone", "1"));
  int to = -1, from = -1, err = -1;
  pid_t pid = SpawnOnPipes({"--stdio", "--dropfile", "drop/node2/DORINFO2.DEF", "rbbs.cfg"}, &to, &from, &err);
  std::string seen;
  LogIn(from, &seen, "\r", to);
  Send(to, "X");
  EXPECT_TRUE(ReadUntil(from, &seen, "Thank-You For Using Duskmoor")) << seen;
  EXPECT_EQ(WaitExit(pid, fdread::kHangMs), 0);
  for (int fd : {to, from, err}) close(fd);
  const std::string log = realm.Read("duskmoor.log");
  EXPECT_NE(log.find("  Mirela Stone entered Duskmoor on Node 2 on "), std::string::npos) << log;
  EXPECT_EQ(log.find("on Node 1"), std::string::npos) << log;
}
