// The sysop's console around a running node, with whole dmdoor processes: a BBS on a
// pseudo-terminal (the terminal the door is started on) runs doors in its foreground or in
// the background, and callers come in on loopback sockets. Nothing there may hold a node:
// a console nobody reads, job control, or a second door on the same terminal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/loopback.h"
#include "tests/support/caller_screen.h"
#include "tests/support/caller_walk.h"
#include "tests/support/emulation.h"
#include "tests/support/exec_door.h"
#include "tests/support/fd_read.h"
#include "tests/support/proc_view.h"
#include "tests/support/temp_dir.h"

namespace {

using fdread::Clock;
using fdread::MsSince;
using fdread::ReadUntil;
using procview::BinaryDir;
using procview::IsPollCall;
using procview::ProcCounter;
using procview::SleepingIn;

// Bounds far beyond a prompt end (well under a second on an idle machine), so only a door
// that does not end at all runs into them.
constexpr int kEndsMs = 30000;
constexpr int kAnswerMs = 15000;

bool SendAll(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// A DOOR.SYS for a caller on the given port and node.
std::string DoorSys(const std::string& port, const std::string& name, int node) {
  return NumberedLines(20, {{1, port}, {2, port == "COM0:" ? "0" : "57600"}, {4, std::to_string(node)}, {10, name},
                            {15, "20"}, {19, "60"}, {20, "GR"}},
                       "\n");
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// One door the BBS runs: its arguments, and the caller's socket handed over as descriptor 7.
struct DoorSpec {
  std::vector<std::string> Args;
  int Socket = -1;
};

// What the BBS process ends with: every door exited with 0, a door ended otherwise, or job
// control stopped a door (which the BBS then kills, so nothing is left behind).
constexpr int kAllEnded = 0, kDoorFailed = 98, kDoorStopped = 99;

// A BBS on a pseudo-terminal of 80x25: a session leader with the terminal as its controlling
// one, which runs each door when the test says so, in its own process group (the terminal's
// foreground) or, with background, in a group of the door's own, as a BBS started with & or
// under a supervisor leaves its doors.
class TerminalBbs {
 public:
  ~TerminalBbs() {
    // Doors still running under a BBS that never ended; only those, so no number a reaped
    // door had and another process has taken since is ever signalled.
    if (pid_ > 0)
      for (pid_t d : doors_)
        if (ParentOf(d) == pid_) kill(d, SIGKILL);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {pty_, go_, report_})
      if (fd >= 0) close(fd);
  }

  bool Start(const std::string& dir, const std::vector<DoorSpec>& doors, bool background) {
    const std::string door = BinaryDir() + "/dmdoor";
    int go[2], report[2];
    if (pipe(go) != 0 || pipe(report) != 0) return false;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    pid_ = forkpty(&pty_, nullptr, nullptr, &size);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(go[1]);
      close(report[0]);
      std::vector<pid_t> running;
      int result = kAllEnded;
      size_t left = 0;
      // A door that ended is reaped at once, also while the next waits for its start.
      auto reaped = [&](pid_t r, int status) {
        if (r <= 0) return false;
        if (WIFSTOPPED(status)) {
          for (pid_t d : running) kill(d, SIGKILL);
          result = kDoorStopped;
          return true;
        }
        --left;
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && result == kAllEnded) result = kDoorFailed;
        return true;
      };
      for (size_t next = 0; next < doors.size() || left > 0;) {
        int status = 0;
        if (next == doors.size()) {
          pid_t r = waitpid(-1, &status, WUNTRACED);
          if (r < 0 && errno != EINTR) break;
          reaped(r, status);
          continue;
        }
        while (reaped(waitpid(-1, &status, WNOHANG | WUNTRACED), status)) {
        }
        pollfd p{go[0], POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char c;
        if (read(go[0], &c, 1) != 1) _exit(kDoorFailed);
        const DoorSpec& spec = doors[next++];
        pid_t d = fork();
        if (d == 0) {
          if (background) setpgid(0, 0);
          if (spec.Socket >= 0) {
            int high = fcntl(spec.Socket, F_DUPFD, 50);
            dup2(high, 7);
          }
          for (int fd = 3; fd < 1024; ++fd)
            if (fd != 7 || spec.Socket < 0) close(fd);
          if (chdir(dir.c_str()) != 0) _exit(127);
          child::ExecDoor(door, {}, spec.Args);
        }
        if (background) setpgid(d, d);
        running.push_back(d);
        ++left;
        if (write(report[1], &d, sizeof d) != sizeof d) _exit(kDoorFailed);
      }
      _exit(result);
    }
    close(go[0]);
    close(report[1]);
    go_ = go[1];
    report_ = report[0];
    return true;
  }

  // Starts the next door; its pid, or -1.
  pid_t StartDoor() {
    pid_t d = -1;
    if (write(go_, "g", 1) != 1 || read(report_, &d, sizeof d) != sizeof d) return -1;
    doors_.push_back(d);
    return d;
  }

  // Waits up to ms for the BBS (so for all its doors): kAllEnded, kDoorFailed, kDoorStopped,
  // or -1 when they did not end (and are killed). With look, the terminal is read meanwhile.
  int Finish(int ms, bool look = true) {
    auto start = Clock::now();
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (MsSince(start) > ms) return -1;
      if (look)
        Drain(20);
      else
        usleep(5000);
    }
  }

  // Reads what the terminal shows, for up to ms (the test's sysop looking at it).
  void Drain(int ms) {
    pollfd p{pty_, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      char buf[4096];
      ssize_t n = read(pty_, buf, sizeof buf);
      if (n <= 0) return;
      shown_.append(buf, static_cast<size_t>(n));
      ms = 0;
    }
  }
  bool Shows(const std::string& text, int ms = kAnswerMs) { return ReadUntil(pty_, &shown_, text, ms); }

  int Pty() const { return pty_; }
  const std::string& Shown() const { return shown_; }
  termios Mode() const {
    termios t{};
    tcgetattr(pty_, &t);  // a master reports its terminal's mode
    return t;
  }

 private:
  static pid_t ParentOf(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat", text;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    char buf[512];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd);
    const size_t end = text.rfind(')');  // the name in brackets may hold anything
    if (end == std::string::npos || end + 4 >= text.size()) return -1;
    return static_cast<pid_t>(std::atol(text.c_str() + end + 4));  // ") S PPID"
  }

  pid_t pid_ = -1;
  int pty_ = -1, go_ = -1, report_ = -1;
  std::vector<pid_t> doors_;
  std::string shown_;
};

// The caller's end of a socket: what came so far, and the way to the menu.
class Caller {
 public:
  explicit Caller(int fd) : fd_(fd) {}
  ~Caller() {
    if (fd_ >= 0) close(fd_);
  }
  // Reads until the next prompt of the town after what was seen, answering the arrival
  // screen's Enter and a Lost & Found bag's question on the way. False if none comes.
  bool ToPrompt() {
    auto start = Clock::now();
    while (MsSince(start) < kAnswerMs) {
      const caller_walk::Step step = caller_walk::Next(seen_, from_, {"Your Choice"});
      from_ = step.Mark;
      if (step.Found == 0) return true;
      if (!step.Keys.empty()) {
        if (!SendAll(fd_, step.Keys)) return false;
        continue;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<size_t>(n));
    }
    return false;
  }
  bool Type(const std::string& keys) { return SendAll(fd_, keys); }
  bool Sees(const std::string& text) {
    const bool found = ReadUntil(fd_, &seen_, text, kAnswerMs);
    return found && seen_.find(text, from_) != std::string::npos;
  }
  const std::string& Seen() const { return seen_; }

 private:
  int fd_;
  std::string seen_;
  size_t from_ = 0;
};

class ConsoleProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    if (BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    ASSERT_EQ(std::system((BinaryDir() + "/mkrealm " + realm.Path() + " >/dev/null").c_str()), 0);
    std::filesystem::create_directories(realm.Dir() + "node2");
    realm.Write("node1/REMOTE.SYS", DoorSys("COM1:", "Demo Sysop", 1));
    realm.Write("node2/REMOTE.SYS", DoorSys("COM1:", "Mirela Stone", 2));
  }

  // A socket caller's door: DOOR.SYS on COM1 for node n, the caller on --socket 7.
  std::vector<std::string> SocketDoor(int node, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"--raw", "--socket", "7", "--dropfile", "node" + std::to_string(node) + "/REMOTE.SYS"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("door.cfg");
    return args;
  }

  TempDir realm;
};

// F6 as a terminal sends it: five minutes taken each time, 65 of the caller's 60.
std::string TakeAllTheTime() {
  std::string keys;
  for (int i = 0; i < 13; ++i) keys += "\x1b[17~";
  return keys;
}

}  // namespace

// A console on a terminal nobody reads (a stalled ssh session, a pseudo-terminal the BBS
// never drains) holds nothing: the caller beside it is answered at every menu, and a hang-up
// or termination signal ends the door.
TEST_F(ConsoleProcessTest, AConsoleNobodyReadsNeitherHoldsTheCallerNorTheEnd) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    int server = -1, client = -1;
    ASSERT_TRUE(LoopbackPair(&server, &client));
    TerminalBbs bbs;
    ASSERT_TRUE(bbs.Start(realm.Path(), {{SocketDoor(1, {"--console"}), server}}, false));
    const pid_t door = bbs.StartDoor();
    ASSERT_GT(door, 0);
    close(server);
    Caller caller(client);
    ASSERT_TRUE(caller.ToPrompt()) << caller.Seen();
    // The sysop's terminal is never read from here on.
    for (int pass = 0; pass < 60; ++pass) {
      ASSERT_TRUE(caller.Type("A"));
      ASSERT_TRUE(caller.ToPrompt()) << "menu pass " << pass << " never came";
    }
    ASSERT_EQ(kill(door, sig), 0);
    EXPECT_EQ(bbs.Finish(kEndsMs, false), kAllEnded);
  }
}

// Once somebody reads the console again it shows the whole screen as it is, not what was
// left of the frames it missed.
TEST_F(ConsoleProcessTest, AConsoleReadAgainShowsTheWholeScreen) {
  int server = -1, client = -1;
  ASSERT_TRUE(LoopbackPair(&server, &client));
  TerminalBbs bbs;
  ASSERT_TRUE(bbs.Start(realm.Path(), {{SocketDoor(1, {"--console"}), server}}, false));
  ASSERT_GT(bbs.StartDoor(), 0);
  close(server);
  Caller caller(client);
  ASSERT_TRUE(caller.ToPrompt()) << caller.Seen();
  // An odd number: the colouring the console missed is not the one it showed last.
  for (int pass = 0; pass < 61; ++pass) {
    ASSERT_TRUE(caller.Type("A"));
    ASSERT_TRUE(caller.ToPrompt()) << "menu pass " << pass << " never came";
  }
  bbs.Drain(200);  // the sysop is back: all that waited is read
  ASSERT_TRUE(caller.Type("V"));  // another screen
  ASSERT_TRUE(caller.ToPrompt()) << caller.Seen();
  // Nothing of a frame cut short is left: each row as on the caller's screen, in its
  // readable characters and its colours. Read until it is so (the console's frame may come
  // after the caller's), or until it plainly never will be.
  CallerScreen theirs;
  theirs.Feed(caller.Seen());
  auto ascii = [](const std::string& row) {
    std::string out;
    for (char c : row)
      if (c >= 0x20 && c < 0x7f) out += c;
    return out;
  };
  auto mismatches = [&](const CallerScreen& console, std::string* what) {
    int wrong = 0;
    for (int r = 1; r <= 22; ++r) {
      if (ascii(console.Row(r)) != ascii(theirs.Row(r))) {
        ++wrong;
        if (what) *what += "row " + std::to_string(r) + " reads '" + console.Row(r) + "'\n";
      }
      for (int c = 1; c <= 80; ++c)
        if (console.Attribute(c, r) != theirs.Attribute(c, r)) {
          ++wrong;
          if (what) *what += "cell " + std::to_string(c) + "," + std::to_string(r) + " in other colours\n";
        }
    }
    if (console.Row(24).find("Demo Sysop") == std::string::npos || console.Row(25).find("[HOME] For Help") == std::string::npos) {
      ++wrong;
      if (what) *what += "no status line\n";
    }
    return wrong;
  };
  auto start = Clock::now();
  for (;;) {
    CallerScreen console;
    console.Feed(bbs.Shown());
    std::string what;
    if (mismatches(console, nullptr) == 0) break;
    if (MsSince(start) > kAnswerMs) {
      mismatches(console, &what);
      ADD_FAILURE() << "the console does not show the caller's screen:\n" << what;
      break;
    }
    bbs.Drain(100);
  }
  ASSERT_TRUE(caller.Type("X"));
  EXPECT_TRUE(caller.Sees("Thank-You For Using Duskmoor")) << caller.Seen();
  EXPECT_EQ(bbs.Finish(kEndsMs), kAllEnded);
}

// The caller's side holds nothing either: a caller who has stopped reading, with his line
// full and keys still waiting, is no reason to miss a termination or a hang-up.
TEST_F(ConsoleProcessTest, ACallerWhoStopsReadingHoldsNoSignalBack) {
  if (auto why = emulation::ProcSyscallNumbersForeign(); !why.empty()) GTEST_SKIP() << why;
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    int server = -1, client = -1;
    ASSERT_TRUE(LoopbackPair(&server, &client));
    TerminalBbs bbs;
    ASSERT_TRUE(bbs.Start(realm.Path(), {{SocketDoor(1), server}}, false));
    const pid_t door = bbs.StartDoor();
    ASSERT_GT(door, 0);
    close(server);
    Caller caller(client);
    ASSERT_TRUE(caller.ToPrompt()) << caller.Seen();
    if (access(("/proc/" + std::to_string(door) + "/syscall").c_str(), R_OK) != 0)
      GTEST_SKIP() << "no per-process system call view in /proc";
    // Keys, each a whole menu back, until the line takes no more of them; nothing is read.
    const std::string keys(4096, 'A');
    size_t sent = 0;
    for (int round = 0; round < 2000; ++round) {
      ssize_t n = send(client, keys.data(), keys.size(), MSG_DONTWAIT);
      if (n < 0) break;
      sent += static_cast<size_t>(n);
    }
    ASSERT_GT(sent, 0u);
    // The door asleep: waiting for its output to be taken (or, done, for a key).
    auto waited = Clock::now();
    while (!IsPollCall(SleepingIn(door))) {
      ASSERT_LT(MsSince(waited), kEndsMs) << "the door never went to sleep";
      usleep(500);
    }
    ASSERT_EQ(kill(door, sig), 0);
    EXPECT_EQ(bbs.Finish(kEndsMs), kAllEnded);
  }
}

// Standard error to a reader that has stopped (a BBS's log pipe, full): the stop line that
// goes there is dropped after a moment, and the door ends.
TEST_F(ConsoleProcessTest, AStandardErrorNobodyReadsHoldsNoStop) {
  int server = -1, client = -1;
  ASSERT_TRUE(LoopbackPair(&server, &client));
  int err[2], out[2];
  ASSERT_EQ(pipe(err), 0);
  ASSERT_EQ(pipe(out), 0);
  // Full before the door starts: the test keeps the write end too, and never reads.
  ASSERT_EQ(fcntl(err[1], F_SETFL, O_NONBLOCK), 0);
  const std::string block(4096, 'x');
  while (write(err[1], block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  ASSERT_EQ(fcntl(err[1], F_SETFL, 0), 0);  // blocking, as a BBS hands its pipe over
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDONLY);
    int sock = fcntl(server, F_DUPFD, 50);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    dup2(sock, 7);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != 7) close(fd);
    if (chdir(realm.Path().c_str()) != 0) _exit(127);
    child::ExecDoor(BinaryDir() + "/dmdoor", {}, {"--raw", "--socket", "7", "nothere.cfg"});
  }
  close(server);
  close(out[1]);
  std::string seen;
  EXPECT_TRUE(ReadUntil(client, &seen, "ERROR: Unable to open file 'nothere.cfg'!")) << seen;
  auto start = Clock::now();
  int status = -1;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (MsSince(start) > kEndsMs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(5000);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the door never ended";
  for (int fd : {client, err[0], err[1], out[0]}) close(fd);
}

// A local call played at a console whose screen nobody reads any more: the keys typed go
// on being taken, and a signal or the time running out ends the door.
TEST_F(ConsoleProcessTest, ALocalCallWhoseScreenNobodyReadsStillEnds) {
  if (auto why = emulation::ProcSyscallNumbersForeign(); !why.empty()) GTEST_SKIP() << why;
  enum class End { Terminate, HangUp, TimeUsedUp };
  for (End end : {End::Terminate, End::HangUp, End::TimeUsedUp}) {
    SCOPED_TRACE(end == End::Terminate ? "SIGTERM" : end == End::HangUp ? "SIGHUP" : "time used up");
    TerminalBbs bbs;
    ASSERT_TRUE(bbs.Start(realm.Path(), {{{"door.cfg"}, -1}}, false));
    const pid_t door = bbs.StartDoor();
    ASSERT_GT(door, 0);
    // To the menu at the console, answering on the way as the sysop would.
    auto start = Clock::now();
    size_t from = 0;
    while (MsSince(start) < kAnswerMs) {
      bbs.Drain(100);
      const std::string& s = bbs.Shown();
      const caller_walk::Step step = caller_walk::Next(s, from, {"Your Choice"});
      if (step.Found == 0) break;
      if (!step.Keys.empty()) {
        ASSERT_TRUE(SendAll(bbs.Pty(), step.Keys));
      }
      from = step.Mark;
    }
    ASSERT_NE(bbs.Shown().find("Your Choice", from), std::string::npos) << bbs.Shown();
    if (access(("/proc/" + std::to_string(door) + "/syscall").c_str(), R_OK) != 0 ||
        ProcCounter(door, "status", "voluntary_ctxt_switches") < 0)
      GTEST_SKIP() << "no per-process system call view in /proc";
    // From here on nobody reads the terminal. The console is drawn at each wait for a key,
    // so each key is typed once the door waits again: asleep in poll after a wake-up since
    // the last key. A door asleep in a write to the full terminal gets no more.
    bool blocked = false;
    for (int key = 0; key < 400 && !blocked; ++key) {
      const int64_t switches = ProcCounter(door, "status", "voluntary_ctxt_switches");
      ASSERT_TRUE(SendAll(bbs.Pty(), "A"));
      auto waited = Clock::now();
      for (;;) {
        const long call = SleepingIn(door);
        if (call == SYS_write) blocked = true;
        if (blocked || (IsPollCall(call) && ProcCounter(door, "status", "voluntary_ctxt_switches") != switches)) break;
        ASSERT_LT(MsSince(waited), kEndsMs) << "the door neither waited for a key nor wrote";
        usleep(500);
      }
    }
    if (end == End::TimeUsedUp)
      ASSERT_TRUE(SendAll(bbs.Pty(), TakeAllTheTime()));
    else
      ASSERT_EQ(kill(door, end == End::Terminate ? SIGTERM : SIGHUP), 0);
    EXPECT_EQ(bbs.Finish(kEndsMs, false), kAllEnded);
  }
}

// A door whose terminal belongs to another process group (a BBS started with &, under
// timeout, under a supervisor) never takes it as the console, so nothing stops it: a local
// call ends with its message, a socket caller plays as always.
TEST_F(ConsoleProcessTest, ADoorInTheBackgroundOfItsTerminalIsNeverStopped) {
  realm.Write("node1/DOOR32.SYS", "2\r\n7\r\n57600\r\nBBS\r\n1\r\nDemo Sysop\r\nSysop\r\n100\r\n60\r\n1\r\n1\r\n");
  struct Case {
    const char* Label;
    std::vector<std::string> Args;
    bool Socket;
  } cases[] = {
      {"a local call", {"door.cfg"}, false},
      {"DOOR32.SYS socket handle", {"--raw", "door32.cfg"}, true},
      {"--socket with --console", SocketDoor(1, {"--console"}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    int server = -1, client = -1;
    if (c.Socket) {
      ASSERT_TRUE(LoopbackPair(&server, &client));
    }
    TerminalBbs bbs;
    ASSERT_TRUE(bbs.Start(realm.Path(), {{c.Args, server}}, true));
    const termios before = bbs.Mode();
    ASSERT_GT(bbs.StartDoor(), 0);
    if (server >= 0) close(server);
    if (!c.Socket) {
      EXPECT_TRUE(bbs.Shows("ERROR: The local console needs a terminal (or --stdio for a BBS)!")) << bbs.Shown();
    } else {
      Caller caller(client);
      ASSERT_TRUE(caller.ToPrompt()) << caller.Seen();
      ASSERT_TRUE(caller.Type("X"));
      EXPECT_TRUE(caller.Sees("Thank-You For Using Duskmoor")) << caller.Seen();
    }
    EXPECT_EQ(bbs.Finish(kEndsMs), kAllEnded) << bbs.Shown();
    EXPECT_TRUE(SameMode(bbs.Mode(), before));
    EXPECT_EQ(bbs.Shown().find("For Help"), std::string::npos) << bbs.Shown();
  }
}

// Job-control signals from a shell, a supervisor or a hostile local user never stop a door.
// The door runs in a group of its own below the BBS, as a job-control shell or a supervisor
// starts it: the kernel would stop it there (in the BBS's own group, orphaned from the
// test, it drops these signals by itself).
TEST_F(ConsoleProcessTest, JobControlSignalsNeverStopADoor) {
  for (bool console : {false, true}) {
    SCOPED_TRACE(console ? "--console asked for" : "no console");
    int server = -1, client = -1;
    ASSERT_TRUE(LoopbackPair(&server, &client));
    TerminalBbs bbs;
    ASSERT_TRUE(bbs.Start(realm.Path(), {{SocketDoor(1, console ? std::vector<std::string>{"--console"}
                                                                : std::vector<std::string>{}),
                                          server}},
                          true));
    const pid_t door = bbs.StartDoor();
    ASSERT_GT(door, 0);
    close(server);
    Caller caller(client);
    ASSERT_TRUE(caller.ToPrompt()) << caller.Seen();
    for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
      SCOPED_TRACE(strsignal(sig));
      ASSERT_EQ(kill(door, sig), 0);
      ASSERT_TRUE(caller.Type("A"));
      EXPECT_TRUE(caller.ToPrompt()) << "no answer after the signal";
    }
    ASSERT_TRUE(caller.Type("X"));
    EXPECT_TRUE(caller.Sees("Thank-You For Using Duskmoor")) << caller.Seen();
    EXPECT_EQ(bbs.Finish(kEndsMs), kAllEnded);
  }
}

// A BBS in the sysop's terminal (in tmux, as many run one) starts two socket doors with
// --console on it. The first takes the terminal; the second runs without a console, draws
// nothing there and takes no key from it; and once both have gone the terminal is in the
// mode it had before the first.
TEST_F(ConsoleProcessTest, TwoDoorsOnOneTerminalShareNoConsole) {
  int server1 = -1, client1 = -1, server2 = -1, client2 = -1;
  ASSERT_TRUE(LoopbackPair(&server1, &client1));
  ASSERT_TRUE(LoopbackPair(&server2, &client2));
  TerminalBbs bbs;
  ASSERT_TRUE(
      bbs.Start(realm.Path(), {{SocketDoor(1, {"--console"}), server1}, {SocketDoor(2, {"--console"}), server2}}, false));
  const termios before = bbs.Mode();
  const pid_t first = bbs.StartDoor();
  ASSERT_GT(first, 0);
  Caller one(client1);
  ASSERT_TRUE(one.ToPrompt()) << one.Seen();
  ASSERT_TRUE(bbs.Shows("[HOME] For Help")) << bbs.Shown();
  ASSERT_TRUE(bbs.Shows("Your Choice")) << bbs.Shown();

  const pid_t second = bbs.StartDoor();
  ASSERT_GT(second, 0);
  close(server1);
  close(server2);
  Caller two(client2);
  ASSERT_TRUE(two.ToPrompt()) << two.Seen();
  ASSERT_TRUE(two.Type("V"));
  ASSERT_TRUE(two.Sees("Mirela")) << two.Seen();
  bbs.Drain(100);
  EXPECT_EQ(bbs.Shown().find("Mirela"), std::string::npos) << "the second door drew on the first one's console";

  // F9 at the console ends the first door alone.
  ASSERT_TRUE(SendAll(bbs.Pty(), "\x1b[20~"));
  auto start = Clock::now();
  while (kill(first, 0) == 0 && MsSince(start) < kEndsMs) bbs.Drain(20);
  EXPECT_NE(kill(first, 0), 0) << "F9 did not end the first door";
  ASSERT_TRUE(two.ToPrompt()) << two.Seen();
  ASSERT_TRUE(two.Type("X"));
  EXPECT_TRUE(two.Sees("Thank-You For Using Duskmoor")) << two.Seen();
  EXPECT_EQ(bbs.Finish(kEndsMs), kAllEnded);
  EXPECT_TRUE(SameMode(bbs.Mode(), before)) << "the terminal was not left in its own mode";
}

// Something the sysop's shell leaves running (a job started with &) keeps the terminal's
// descriptors it was given; the next door on the terminal still gets the console.
TEST_F(ConsoleProcessTest, WhatTheSysopsShellLeftRunningHoldsNoConsoleBack) {
  realm.Write("shell.sh", "#!/bin/sh\nsleep 300 &\necho $! > leftover.pid\n");
  ASSERT_EQ(chmod((realm.Dir() + "shell.sh").c_str(), 0755), 0);
  struct Leftover {
    const TempDir& realm;
    ~Leftover() {
      const std::string pid = realm.Read("leftover.pid");
      if (!pid.empty()) kill(std::atoi(pid.c_str()), SIGKILL);
    }
  } leftover{realm};
  int server1 = -1, client1 = -1, server2 = -1, client2 = -1;
  ASSERT_TRUE(LoopbackPair(&server1, &client1));
  ASSERT_TRUE(LoopbackPair(&server2, &client2));
  setenv("COMSPEC", (realm.Dir() + "shell.sh").c_str(), 1);
  TerminalBbs bbs;
  const bool started =
      bbs.Start(realm.Path(), {{SocketDoor(1, {"--console"}), server1}, {SocketDoor(2, {"--console"}), server2}}, false);
  unsetenv("COMSPEC");
  ASSERT_TRUE(started);
  const pid_t first = bbs.StartDoor();
  ASSERT_GT(first, 0);
  close(server1);
  Caller one(client1);
  ASSERT_TRUE(one.ToPrompt()) << one.Seen();
  ASSERT_TRUE(bbs.Shows("[HOME] For Help")) << bbs.Shown();
  ASSERT_TRUE(SendAll(bbs.Pty(), "\x1b" "d"));  // Alt+D
  ASSERT_TRUE(one.Sees("Your sysop has dropped to DOS")) << one.Seen();
  auto start = Clock::now();
  while (realm.Read("leftover.pid").empty() && MsSince(start) < kEndsMs) bbs.Drain(20);
  ASSERT_FALSE(realm.Read("leftover.pid").empty()) << "the shell never ran";
  ASSERT_TRUE(one.ToPrompt()) << one.Seen();  // the menu again once the shell is back
  ASSERT_TRUE(SendAll(bbs.Pty(), "\x1b[20~"));  // F9
  start = Clock::now();
  while (kill(first, 0) == 0 && MsSince(start) < kEndsMs) bbs.Drain(20);
  ASSERT_NE(kill(first, 0), 0) << "F9 did not end the first door";

  const size_t from = bbs.Shown().size();
  const pid_t second = bbs.StartDoor();
  ASSERT_GT(second, 0);
  close(server2);
  Caller two(client2);
  ASSERT_TRUE(two.ToPrompt()) << two.Seen();
  EXPECT_TRUE(bbs.Shows("Mirela Stone")) << bbs.Shown().substr(from);
  ASSERT_TRUE(SendAll(bbs.Pty(), "\x1b[20~"));
  EXPECT_EQ(bbs.Finish(kEndsMs), kAllEnded);
}
