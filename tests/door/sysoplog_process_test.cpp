// What a dmdoor process writes where the sysop reads it with his own terminal (duskmoor.log
// and standard error), when the caller's name, an option or a typed name holds control bytes:
// each shows as text, and nothing else in those files is a control byte but the line ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/records.h"
#include "tests/support/caller_walk.h"
#include "tests/support/fd_read.h"
#include "tests/support/temp_dir.h"
#include "tests/support/exec_door.h"

namespace {

using fdread::Clock;
using fdread::MsSince;
using fdread::ReadUntil;

// Everything until the other side closes.
std::string ReadToEnd(int fd) {
  std::string seen;
  ReadUntil(fd, &seen, std::string("\x01never"), 10000);
  return seen;
}

void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The exit code; -1 (and the door killed) when it has not ended within 20 seconds or died
// by a signal. The bound is only there so a door that never ends cannot hang the suite.
int WaitExit(pid_t pid) {
  auto start = Clock::now();
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (MsSince(start) > fdread::kHangMs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    pollfd none{-1, 0, 0};
    poll(&none, 0, 10);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The control bytes of a text written for the sysop, other than the CR LF or LF that end its
// lines; empty when there are none.
std::string StrayControls(const std::string& text) {
  std::string stray;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) continue;
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f)) stray += "[" + std::to_string(c) + " at " + std::to_string(i) + "]";
  }
  return stray;
}

// Standard error without the start-up marks (an asterisk and a blank, in plain ASCII).
std::string WithoutMarks(std::string text) {
  for (size_t at; (at = text.find("* ")) != std::string::npos;) text.erase(at, 2);
  return text;
}

struct Door {
  pid_t Pid = -1;
  int To = -1, From = -1, Err = -1;
  void CloseAll() {
    for (int* fd : {&To, &From, &Err})
      if (*fd >= 0) close(*fd), *fd = -1;
  }
};

class SysopLogProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    const char* d = std::getenv("DM_BINARY_DIR");
    bin_ = d ? d : "";
    if (bin_.empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    ASSERT_EQ(std::system((bin_ + "/mkrealm " + realm_.Path() + " >/dev/null").c_str()), 0);
  }

  // dmdoor on pipes in the realm, in a session of its own without a terminal.
  Door Start(const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    const std::string door = bin_ + "/dmdoor";
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      if (chdir(realm_.Path().c_str()) != 0) _exit(127);
      child::ExecDoor(door, {}, args);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    return Door{pid, in[1], out[0], err[0]};
  }

  // A player of the host game under this real name: the demo sysop's record renamed.
  void AddPlayer(const std::string& realName) {
    std::string players = realm_.Read("lord/PLAYER.DAT");
    ASSERT_GE(players.size(), PlayerRecord::Size);
    PlayerRecord p;
    std::copy_n(players.data(), PlayerRecord::Size, reinterpret_cast<char*>(p.Bytes.data()));
    p.SetRealName(realName);
    players.append(reinterpret_cast<const char*>(p.Bytes.data()), PlayerRecord::Size);
    realm_.Write("lord/PLAYER.DAT", players);
  }

  std::string bin_;
  TempDir realm_;
};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

TEST_F(SysopLogProcessTest, ACallersNameFromTheDropFileShowsItsControlBytesInTheLog) {
  // A title set and the screen cleared, backspaces to write another name over it, a tab, a
  // DEL, a C1 CSI alone and in UTF-8, and a backslash to show that one is not taken for the
  // start of a shown control byte.
  const std::string name = "Eve\x1b]0;owned\x07\x1b[2J\b\b\b\t\x7f\x9b\xc2\x9b\\Bob";
  const std::string shown =
      "Eve\\x1b]0;owned\\x07\\x1b[2J\\x08\\x08\\x08\\x09\\x7f\\x9b\xc2\\x9b\\\\Bob";
  AddPlayer(Upper(name));
  realm_.Write("node1/DOOR.SYS", NumberedLines(20, {{1, "COM0:"}, {4, "1"}, {10, name}, {15, "20"}, {19, "60"},
                                                     {20, "GR"}},
                                               "\r\n"));
  Door d = Start({"--stdio", "door.cfg"});
  std::string seen;
  // Arrival screens until the menu: Enter for each "<Enter>", no to a question.
  auto start = Clock::now();
  size_t from = 0;
  while (MsSince(start) < fdread::kHangMs) {
    ReadUntil(d.From, &seen, "\x01never", 100);
    const caller_walk::Step step = caller_walk::Next(seen, from, {"Your Choice"});
    if (step.Found == 0) break;
    if (!step.Keys.empty()) Send(d.To, step.Keys);
    from = step.Mark;
  }
  ASSERT_NE(seen.find("Your Choice"), std::string::npos) << seen;
  Send(d.To, "X");
  EXPECT_TRUE(ReadUntil(d.From, &seen, "Thank-You For Using Duskmoor")) << seen;
  const std::string err = ReadToEnd(d.Err);
  EXPECT_EQ(WaitExit(d.Pid), 0);
  d.CloseAll();

  const std::string log = realm_.Read("duskmoor.log");
  for (const char* verb : {" entered", " exited"}) {
    const size_t at = log.find("  " + shown + verb + " Duskmoor on Node 1 on ");
    ASSERT_NE(at, std::string::npos) << verb << ": " << log;
    EXPECT_TRUE(at == 0 || log[at - 1] == '\n') << verb << ": " << log;
  }
  EXPECT_EQ(StrayControls(log), "") << log;
  EXPECT_EQ(StrayControls(WithoutMarks(err)), "") << err;
}

TEST_F(SysopLogProcessTest, OptionValuesInStartupStopsShowTheirControlBytesOnStderrAndInTheLog) {
  const struct {
    const char* Label;
    std::vector<std::string> Args;
    std::string Want;  // on stderr and in the log
    std::string Cause = "";  // the file below the realm and why, after Want, shown the same way
  } cases[] = {
      {"--connect with a clear-screen and a title",
       {"--connect", "\x1b[2J\x1b]0;x\a:23", "door.cfg"},
       "ERROR: Option '--connect' needs HOST:PORT, not '\\x1b[2J\\x1b]0;x\\x07:23'!"},
      {"--connect in one word with a line end",
       {"--stdio", "--connect=a\r\n*** Start-up stopped on 2026-01-01 at 00:00:00: forged:1", "door.cfg"},
       "ERROR: Option '--connect' needs HOST:PORT, not 'a\\x0d\\x0a*** Start-up stopped on 2026-01-01 at "
       "00:00:00: forged:1'!"},
      {"--dropfile folder with an escape and a DEL",
       {"--stdio", "--dropfile", "drop\x1b[H\x7f/", "door.cfg"},
       "ERROR: DROP\\x1b[H\\x7f/DOOR.SYS not found!", "drop\\x1b[H\\x7f/DOOR.SYS: No such file or directory"},
      {"configuration file name with a bell and a C1 byte",
       {"--stdio", "no\a\x9b" "such.cfg"},
       "ERROR: Unable to open file 'no\\x07\\x9bsuch.cfg'!", "no\\x07\\x9bsuch.cfg: No such file or directory"},
  };
  for (const auto& c : cases) {
    realm_.Write("duskmoor.log", "");
    Door d = Start(c.Args);
    const std::string err = ReadToEnd(d.Err);
    EXPECT_EQ(WaitExit(d.Pid), 0) << c.Label;
    d.CloseAll();
    const std::string want = c.Want + (c.Cause.empty() ? "" : " (" + realm_.Path() + "/" + c.Cause + ")");
    EXPECT_NE(err.find("* " + want + "\r\n"), std::string::npos) << c.Label << ": " << err;
    EXPECT_EQ(StrayControls(WithoutMarks(err)), "") << c.Label << ": " << err;
    const std::string log = realm_.Read("duskmoor.log");
    EXPECT_NE(log.find(": " + want + "\r\n"), std::string::npos) << c.Label << ": " << log;
    EXPECT_EQ(StrayControls(log), "") << c.Label << ": " << log;
  }
}

TEST_F(SysopLogProcessTest, ANameTypedAtTheLocalLogonIsEchoedOnStderrWithItsControlBytesShown) {
  Door d = Start({"--stdio", "door.cfg", "/L"});
  std::string err;
  ASSERT_TRUE(ReadUntil(d.Err, &err, "Please enter your name: ")) << err;
  // An escape typed and taken back: all four columns of what was shown for it go.
  Send(d.To, "B\x1b\x7f" "C\x1b[2J\r");
  ASSERT_TRUE(ReadUntil(d.Err, &err, "C\\x1b[2J\r\n")) << err;
  // Up to the end of the typed line: the stop for a name that is not a player may follow.
  const size_t from = err.find("Please enter your name: ") + 24;
  const std::string typed = err.substr(from, err.find("\r\n", from) + 2 - from);
  EXPECT_EQ(typed, "B\\x1b\b \b\b \b\b \b\b \bC\\x1b[2J\r\n");
  // Not a player: once the door has said so, the caller hangs up.
  std::string out;
  EXPECT_TRUE(ReadUntil(d.From, &out, "You are not playing")) << out;
  close(d.To);
  d.To = -1;
  err += ReadToEnd(d.Err);
  EXPECT_EQ(WaitExit(d.Pid), 0);
  d.CloseAll();
  // The erasing backspaces are the echo's own; nothing else on stderr is a control byte.
  std::string rest = err;
  for (size_t at; (at = rest.find("\b \b")) != std::string::npos;) rest.erase(at, 3);
  EXPECT_EQ(StrayControls(WithoutMarks(rest)), "") << err;
}
