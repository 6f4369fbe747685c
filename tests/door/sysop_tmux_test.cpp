// The sysop console as a sysop uses it: dmdoor runs in a real terminal (a tmux pane) with a
// remote caller on a serial line (a pseudo-terminal), and the sysop's keys are pressed in
// the pane.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/caller_walk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/fd_read.h"
#include "tests/support/caller_screen.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Makes one shell word of s. A single quote can't be escaped inside single quotes, so each one
// closes the word, adds \' and opens it again: it's becomes 'it'\''s'. StartDoor relies on this to
// nest quoted paths inside a command that is itself quoted.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs command through the shell and returns its standard output. A failed popen and a command
// that prints nothing both give "", and the exit status is dropped, so callers must judge by the
// text alone.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Each test gets its own realm, serial line and tmux server. seen_ collects the caller's bytes
// from the start of the call and is never trimmed, because the caller's screen is rebuilt from all
// of them.
class SysopTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("DM_BINARY_DIR");
    if (!bin) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    door_ = std::string(bin) + "/dmdoor";
    ASSERT_EQ(std::system((std::string(bin) + "/mkrealm " + realm_.Path() + " >/dev/null").c_str()), 0);
    // The demo drop file, turned into a 38400 bps call on COM1.
    fs::path drop = fs::path(realm_.Path()) / "node1" / "DOOR.SYS";
    // The drop file is read whole and closed before it is opened again with trunc, which empties
    // it.
    std::vector<std::string> lines;
    {
      std::ifstream in(drop);
      for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    // Guards the two assignments below and stops the test early if the drop file is too short.
    ASSERT_GE(lines.size(), 20u);
    lines[0] = "COM1:";
    lines[1] = "38400";
    std::ofstream out(drop, std::ios::trunc);
    for (const auto& l : lines) out << l << '\n';
    out.close();

    // caller_ is the master end, which the test reads and writes; the door opens the other end by
    // name. Keeping line_ open here too means the master doesn't report a hangup while the door
    // has yet to open the line or has closed it.
    ASSERT_EQ(openpty(&caller_, &line_, nullptr, nullptr, nullptr), 0);
    // The process id keeps test processes running side by side on separate tmux servers. It is set
    // last, so an empty socket_ tells TearDown that no server can have been started.
    socket_ = "dmsysop" + std::to_string(getpid());
  }
  // Runs even when SetUp skipped or failed, hence the checks. Killing the server also ends a door
  // that is still running, as some tests press F9 and don't wait for the exit.
  void TearDown() override {
    if (!socket_.empty()) std::system(("tmux -L " + socket_ + " kill-server >/dev/null 2>&1").c_str());
    if (caller_ >= 0) close(caller_);
    if (line_ >= 0) close(line_);
  }

  // args goes through the shell, so a caller must quote for it and may add redirections or &&
  // after the tmux command.
  std::string Tmux(const std::string& args) { return Output("tmux -L " + socket_ + " " + args + " 2>/dev/null"); }

  // A remote call has the sysop's console only where it is asked for.
  void StartDoor(const std::string& env = "", const std::string& args = "--console door.cfg") {
    // exec puts the door in the shell's place, so the pane's process is the door itself. When it
    // exits, the only pane closes and the session goes with it, which the chat test waits for.
    std::string cmd = "cd " + Quote(realm_.Path()) + " && " + env + " exec " + Quote(door_) + " --device=" + ptsname(caller_) +
                      " " + args;
    // An empty configuration keeps the user's own tmux settings out. The status bar is turned off
    // because it would take one of the 25 rows, and the tests read rows 24 and 25.
    Tmux("-f /dev/null new-session -d -s door -x 80 -y 25 " + Quote(cmd) + " \\; set -g status off");
  }

  // Reads what the door sent the caller for a moment.
  void Pump(int ms = 50) {
    pollfd p{caller_, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      char buf[4096];
      ssize_t n = read(caller_, buf, sizeof buf);
      if (n <= 0) return;
      seen_.append(buf, static_cast<size_t>(n));
      // Only the first poll waits; after that the loop takes what is already there and returns, so
      // steady output isn't waited on again.
      ms = 0;
    }
  }
  std::string Pane() { return Tmux("capture-pane -p -t door"); }
  // Rows count from 1: for row 3 the loop steps past two newlines. Trailing blanks are cut so that
  // rows compare equal to plain text, and a row below the captured text gives "".
  std::string PaneRow(int row) {
    std::string pane = Pane();
    size_t start = 0;
    for (int r = 1; r < row && start != std::string::npos; ++r) {
      start = pane.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    std::string s = pane.substr(start, pane.find('\n', start) - start);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Until the pane shows text (and the caller's output is drained meanwhile).
  bool PaneHas(const std::string& text, int ms = fdread::kHangMs) {
    auto start = Clock::now();
    while (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() < ms) {
      Pump();
      if (Pane().find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Replays everything received so far into a new screen. The next call replaces that screen, so a
  // reference from an earlier call no longer shows the earlier picture; copy the rows to keep
  // them.
  CallerScreen& CallerSees() {
    Pump();
    screen_.emplace();
    screen_->Feed(seen_);
    return *screen_;
  }
  void CallerTypes(const std::string& s) { ASSERT_EQ(write(caller_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }

  // The caller's way to the main menu (Enter at the arrival screen, no to a found bag).
  bool ToMainMenu() {
    size_t from = 0;
    auto start = Clock::now();
    while (std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() < fdread::kHangMs / 1000) {
      Pump(100);
      const caller_walk::Step step = caller_walk::Next(seen_, from, {"Your Choice"});
      if (step.Found == 0) return true;
      if (!step.Keys.empty()) CallerTypes(step.Keys);
      from = step.Mark;
    }
    return false;
  }

  TempDir realm_;
  std::string door_, socket_;
  int caller_ = -1, line_ = -1;
  std::string seen_;
  std::optional<CallerScreen> screen_;
};

TEST_F(SysopTerminalTest, ChatFromTheSysopsTerminalAndBackToTheMenu) {
  StartDoor();
  ASSERT_TRUE(ToMainMenu()) << seen_;
  ASSERT_TRUE(PaneHas("Your Choice")) << Pane();
  // The speed comes from the drop file written in SetUp. Rows 24 and 25 are the sysop's status
  // lines, so comparisons with the caller's screen stop at row 22.
  EXPECT_NE(PaneRow(25).find("(38400)"), std::string::npos) << Pane();
  EXPECT_NE(PaneRow(24).find("Demo Sysop"), std::string::npos) << Pane();

  Tmux("send-keys -t door F10");
  ASSERT_TRUE(PaneHas("Chat Mode")) << Pane();
  // -l sends the text as typed characters instead of looking it up as key names.
  Tmux("send-keys -t door -l 'Hello from the sysop'");
  ASSERT_TRUE(PaneHas("Hello from the sysop")) << Pane();
  CallerTypes("and hello back");
  ASSERT_TRUE(PaneHas("and hello back")) << Pane();
  // The sysop's text starts at row 1 and the caller's at row 12, with the 13-character label on
  // row 11 between them.
  EXPECT_EQ(PaneRow(1), "Hello from the sysop");
  EXPECT_EQ(PaneRow(12), "and hello back");
  CallerScreen& during = CallerSees();
  EXPECT_EQ(during.Row(1), "Hello from the sysop");
  EXPECT_EQ(during.Row(12), "and hello back");
  EXPECT_EQ(during.Text(33, 11, 13), "[ Chat Mode ]");

  Tmux("send-keys -t door Escape");
  ASSERT_TRUE(PaneHas("M a i n  M e n u")) << Pane();
  EXPECT_EQ(Pane().find("Hello from the sysop"), std::string::npos) << Pane();
  CallerScreen& after = CallerSees();
  EXPECT_TRUE(after.Has("M a i n  M e n u"));
  EXPECT_FALSE(after.Has("Hello from the sysop"));
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(PaneRow(r), after.Row(r)) << r;

  // Help and back, then F9 ends the call.
  Tmux("send-keys -t door Home");
  ASSERT_TRUE(PaneHas("[F9] Quit Door")) << Pane();
  Tmux("send-keys -t door F9");
  auto start = Clock::now();
  // has-session succeeds only while the door's session exists, so "up" disappears once the door
  // has exited. Pumping meanwhile lets its last output drain.
  while (Tmux("has-session -t door >/dev/null && echo up").find("up") != std::string::npos &&
         std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() < fdread::kHangMs / 1000)
    Pump(100);
  EXPECT_EQ(Tmux("has-session -t door >/dev/null && echo up"), "");
}

TEST_F(SysopTerminalTest, DropToAShellAndComeBack) {
  // The fixed PS1 gives the test a known prompt to wait for.
  StartDoor("COMSPEC=/bin/sh PS1='shell> '");
  ASSERT_TRUE(ToMainMenu()) << seen_;
  ASSERT_TRUE(PaneHas("Your Choice")) << Pane();
  CallerScreen& before = CallerSees();
  // The rows are copied because the later CallerSees calls rebuild the screen that before refers
  // to.
  std::vector<std::string> menu;
  for (int r = 1; r <= 22; ++r) menu.push_back(before.Row(r));

  Tmux("send-keys -t door M-d");
  ASSERT_TRUE(PaneHas("Type EXIT to return to the door.....")) << Pane();
  ASSERT_TRUE(PaneHas("shell>")) << Pane();
  // The shell has the terminal in its normal mode: a typed line is echoed and run.
  Tmux("send-keys -t door -l 'echo shell-ran-in-$PWD'");
  Tmux("send-keys -t door Enter");
  // The echoed input still reads $PWD, so only the output of the command, with the realm's path
  // filled in, can match.
  ASSERT_TRUE(PaneHas("shell-ran-in-" + realm_.Path())) << Pane();
  EXPECT_TRUE(CallerSees().Has("Your sysop has dropped to DOS....."));
  Tmux("send-keys -t door -l 'cd / && exit'");
  Tmux("send-keys -t door Enter");
  ASSERT_TRUE(PaneHas("M a i n  M e n u")) << Pane();
  EXPECT_EQ(Pane().find("shell>"), std::string::npos) << Pane();
  CallerScreen& after = CallerSees();
  for (int r = 1; r <= 22; ++r) {
    EXPECT_EQ(after.Row(r), menu[r - 1]) << r;
    EXPECT_EQ(PaneRow(r), menu[r - 1]) << r;
  }
  // The door goes on reading the sysop's keys in raw mode.
  Tmux("send-keys -t door Home");
  ASSERT_TRUE(PaneHas("[F9] Quit Door")) << Pane();
  Tmux("send-keys -t door F9");
}

TEST_F(SysopTerminalTest, ShrinkingAndRestoringTheTerminalRepaintsTheWholeScreen) {
  StartDoor();
  ASSERT_TRUE(ToMainMenu()) << seen_;
  ASSERT_TRUE(PaneHas("Your Choice")) << Pane();

  Tmux("resize-window -t door -x 60 -y 20");
  ASSERT_TRUE(PaneHas("Please enlarge this terminal to 80x25 (it is 60x20).")) << Pane();
  // An empty second row shows that the menu was cleared and not just overwritten on the first row.
  EXPECT_EQ(PaneRow(2), "") << Pane();
  Tmux("resize-window -t door -x 80 -y 25");
  ASSERT_TRUE(PaneHas("Time Left")) << Pane();
  EXPECT_EQ(Pane().find("Please enlarge"), std::string::npos) << Pane();
  CallerScreen& menu = CallerSees();
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(PaneRow(r), menu.Row(r)) << r;
  EXPECT_NE(PaneRow(24).find("Demo Sysop"), std::string::npos) << Pane();
  EXPECT_NE(PaneRow(25).find("(38400)"), std::string::npos) << Pane();

  // The next screen is drawn over a whole picture, so nothing of the menu is left on it.
  CallerTypes("V");
  auto start = Clock::now();
  bool same = false;
  // The pane and the caller's screen are sampled at different moments, so a mismatch is retried.
  // The menu must be gone first, or the old picture, equal on both sides, would end the loop at
  // once.
  while (!same && std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count() < fdread::kHangMs / 1000) {
    CallerScreen& now = CallerSees();
    same = !now.Has("M a i n  M e n u");
    for (int r = 1; r <= 22 && same; ++r) same = PaneRow(r) == now.Row(r);
  }
  CallerScreen& status = CallerSees();
  EXPECT_TRUE(same) << Pane();
  // Repeats the comparison row by row so that a failure names the row.
  for (int r = 1; r <= 22; ++r) EXPECT_EQ(PaneRow(r), status.Row(r)) << r;
  EXPECT_NE(PaneRow(24).find("Demo Sysop"), std::string::npos) << Pane();
  Tmux("send-keys -t door F9");
}

TEST_F(SysopTerminalTest, LocalLogonDrawsTheStatusLineOnceTheNameIsKnown) {
  // These arguments replace the default ones, so --console isn't passed here.
  StartDoor("", "door.cfg /L");
  ASSERT_TRUE(PaneHas("Please enter your name:")) << Pane();
  // The prompt waits for a key with the guard running; the status rows stay empty meanwhile.
  Pump(300);
  EXPECT_EQ(PaneRow(24), "") << Pane();
  EXPECT_EQ(PaneRow(25), "") << Pane();
  Tmux("send-keys -t door -l 'Demo Sysop'");
  Tmux("send-keys -t door Enter");
  // The status line shows (LOCAL) where the remote calls show (38400).
  ASSERT_TRUE(PaneHas("(LOCAL)")) << Pane();
  EXPECT_NE(PaneRow(24).find("Demo Sysop"), std::string::npos) << Pane();
  EXPECT_NE(PaneRow(25).find("Security Level: 0"), std::string::npos) << Pane();
  Tmux("send-keys -t door F9");
}

}  // namespace
