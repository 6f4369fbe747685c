// The door started as a BBS starts it: a separate dmdoor process on a demo realm, the caller
// on a pseudo-terminal, on pipes, or on a loopback TCP socket speaking telnet.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/records.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string BinaryDir() {
  const char* d = std::getenv("DM_BINARY_DIR");
  return d ? d : "";
}

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Reads from fd into *seen until it holds needle or ms pass.
bool ReadUntil(int fd, std::string* seen, const std::string& needle, int ms = 10000) {
  auto start = Clock::now();
  while (seen->find(needle) == std::string::npos) {
    int left = ms - static_cast<int>(MsSince(start));
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return seen->find(needle) != std::string::npos;
    seen->append(buf, static_cast<size_t>(n));
  }
  return true;
}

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
    if (chdir(realm.Path().c_str()) != 0) _exit(127);
    // Only what a BBS would hand over: the test's other ends must not stay open in the door.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keepFd) close(fd);
    std::vector<char*> argv{const_cast<char*>("dmdoor")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(door.c_str(), argv.data());
    _exit(127);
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
    while (MsSince(start) < 15000) {
      ReadUntil(fd, seen, "\x01never", 100);
      std::string fresh = seen->substr(from);
      if (fresh.find("Your Choice") != std::string::npos) return;
      size_t e = fresh.find("<Enter>"), y = fresh.find("y/N?");
      if (e != std::string::npos) {
        Send(writeFd, enter);
        from += e + 7;
      } else if (y != std::string::npos) {
        Send(writeFd, "N");
        from += y + 4;
      }
    }
    FAIL() << "main menu not reached: " << *seen;
  }

  TempDir realm;
  std::string bin, door;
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
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  close(master);
}

TEST_F(DoorProcessTest, HangingUpThePseudoTerminalAtTheMenuEndsTheDoorQuickly) {
  int master = -1;
  pid_t pid = SpawnOnPty({"--stdio", "door32.cfg"}, &master);
  ASSERT_GT(pid, 0);
  std::string seen;
  LogIn(master, &seen);
  close(master);
  EXPECT_EQ(WaitExit(pid, 2000), 0);  // ended by the hang-up, well inside the idle limit
}

// A counter of /proc/<pid>/status or /proc/<pid>/io ("name:" then a number); -1 if absent.
int64_t ProcCounter(pid_t pid, const std::string& file, const std::string& name) {
  std::string path = "/proc/" + std::to_string(pid) + "/" + file, text;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  size_t at = text.find(name + ":");
  return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + name.size() + 1);
}

// The system call a sleeping process is in (its number on this machine), or -1.
long SleepingIn(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/syscall", text;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  char buf[256];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text.empty() || text[0] < '0' || text[0] > '9' ? -1 : std::atol(text.c_str());
}

// At the menu the door sleeps in poll() until its time-out, wakes, looks and sleeps again,
// without reading a line that is quiet. Checked over two of its own wake-ups, however long
// they take; how often it wakes and what that costs is measured by dm_procbench (idle).
TEST_F(DoorProcessTest, IdleAtTheMenuTheDoorSleepsInPollWithoutReading) {
  int master = -1;
  pid_t pid = SpawnOnPty({"--stdio", "door32.cfg"}, &master);
  ASSERT_GT(pid, 0);
  std::string seen;
  LogIn(master, &seen);
  auto inPoll = [&] {
    long call = SleepingIn(pid);
    return call == SYS_poll || call == SYS_ppoll;
  };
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
  EXPECT_EQ(WaitExit(pid, 2000), 0);
}

TEST_F(DoorProcessTest, EndOfInputOnPipesWithoutAnySignalEndsTheDoor) {
  int to = -1, from = -1, err = -1;
  pid_t pid = SpawnOnPipes({"--stdio", "door32.cfg"}, &to, &from, &err);
  std::string seen;
  LogIn(from, &seen, "\r", to);
  close(to);
  EXPECT_EQ(WaitExit(pid, 2000), 0);  // ended by the hang-up, well inside the idle limit
  close(from);
  close(err);
}

// A loopback connection: *server is the door's end, *client the test's.
void Loopback(int* server, int* client) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  *client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(*client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  *server = accept(listener, nullptr, nullptr);
  ASSERT_GE(*server, 0);
  close(listener);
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
  Loopback(&server, &client);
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
  EXPECT_EQ(WaitExit(pid, 5000), 0);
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
  Loopback(&server, &client);
  int to = -1, from = -1, err = -1;
  pid_t pid = SpawnOnPipes({"--socket=7", "door.cfg"}, &to, &from, &err, server, 7);
  close(server);
  std::string seen;
  LogIn(client, &seen, "\r\n");
  close(client);
  EXPECT_EQ(WaitExit(pid, 2000), 0);  // ended by the hang-up, well inside the idle limit
  for (int fd : {to, from, err}) close(fd);
}

TEST_F(DoorProcessTest, Door32SocketHandleIsUsedWithoutAnOption) {
  int server = -1, client = -1;
  Loopback(&server, &client);
  realm.Write("node1/DOOR32.SYS", "2\r\n7\r\n38400\r\nTest BBS\r\n1\r\nDemo Sysop\r\nSysop\r\n100\r\n60\r\n1\r\n1\r\n");
  int to = -1, from = -1, err = -1;
  pid_t pid = SpawnOnPipes({"door32.cfg"}, &to, &from, &err, server, 7);
  close(server);
  std::string seen;
  LogIn(client, &seen);
  Send(client, "X");
  EXPECT_TRUE(ReadUntil(client, &seen, "Thank-You For Using Duskmoor")) << seen;
  EXPECT_EQ(WaitExit(pid, 5000), 0);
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
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  // The descriptor is shared with the BBS, which goes on reading it in its own mode.
  EXPECT_EQ(fcntl(slave, F_GETFL), flagsBefore);
  for (int fd : {master, slave, to, from, err}) close(fd);
}

struct StopCase {
  const char* Label;
  std::vector<std::string> Args;
  std::string Door32;  // written to node1/DOOR32.SYS when not empty
  std::string Want;    // on stderr
};

TEST_F(DoorProcessTest, StartupStopsEndWithTheirMessageAndExitCodeZero) {
  const std::string notSocket = "2\r\n-1\r\n38400\r\nB\r\n1\r\nDemo Sysop\r\nS\r\n100\r\n60\r\n1\r\n1\r\n";
  const StopCase cases[] = {
      {"no configuration file", {"--stdio"}, "", "ERROR: Config file name not specified on command line!"},
      {"unknown option", {"--bogus", "door.cfg"}, "", "ERROR: Unknown option '--bogus'!"},
      {"a --socket that is no socket", {"--socket", "0", "door.cfg"}, "",
       "ERROR: Descriptor 0 given with --socket is not an open socket!"},
      {"configuration file missing", {"--stdio", "nothere.cfg"}, "", "ERROR: Unable to open file 'nothere.cfg'!"},
      {"IRQ out of range", {"--stdio", "door.cfg", "16"}, "", "ERROR: Invalid Nonstandard IRQ!"},
      {"DOOR32.SYS handle that is not a socket", {"door32.cfg"}, notSocket,
       "ERROR: DOOR32.SYS names socket handle -1, which is not an open socket! Use --stdio or --socket."},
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
    ReadUntil(err, &errText, c.Want, 5000);
    EXPECT_NE(errText.find(c.Want), std::string::npos) << c.Label << ": " << errText;
    EXPECT_EQ(WaitExit(pid, 5000), 0) << c.Label;
    // With --stdio nothing at all reaches the caller's side.
    std::string outText;
    ReadUntil(from, &outText, "\x01never", 100);
    if (c.Args[0] == "--stdio") {
      EXPECT_EQ(outText, "") << c.Label;
    }
    for (int fd : {to, from, err}) close(fd);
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
  return WaitExit(pid, 5000);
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
  for (const char* option : {"--stdio", "--socket FD", "--device PATH", "--help", "--version"})
    EXPECT_NE(out.find(option), std::string::npos) << option;
}

TEST_F(DoorProcessTest, AStopAtTheSysopsTerminalRingsTwiceAndIsShownOnce) {
  int master = -1;
  pid_t pid = SpawnOnPty({"nothere.cfg"}, &master);
  ASSERT_GT(pid, 0);
  std::string seen;
  ReadUntil(master, &seen, "\x01never", 5000);  // until the door has gone
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  close(master);
  const std::string stop = "ERROR: Unable to open file 'nothere.cfg'!";
  size_t at = seen.find(stop);
  ASSERT_NE(at, std::string::npos) << seen;
  EXPECT_EQ(seen.find(stop, at + 1), std::string::npos) << seen;
  size_t bells = seen.find("\a\a");
  EXPECT_LT(bells, at) << seen;
  EXPECT_EQ(seen.find("\r\r\n"), std::string::npos) << seen;
}

TEST_F(DoorProcessTest, StdioWithAPseudoTerminalStopsOnlyOnStderr) {
  // The caller's terminal sees nothing of a start-up stop.
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    ExecDoor({"--stdio", "missing.cfg"});
  }
  EXPECT_EQ(WaitExit(pid, 5000), 0);
  std::string seen;
  ReadUntil(master, &seen, "\x01never", 200);
  EXPECT_EQ(seen, "");
  close(master);
}

}  // namespace
