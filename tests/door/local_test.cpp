#include "door/local.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

#include "door/caller.h"
#include "door/console.h"
#include "door/exit.h"
#include "door/startup.h"
#include "door/sysop.h"
#include "tests/support/emulation.h"

extern "C" {
#include <vterm.h>
}

namespace {

// A link that sits on a given descriptor (the caller's line).
class LinkOn : public NullLink {
 public:
  explicit LinkOn(int fd) : fd_(fd) {}
  int Descriptor() override { return fd_; }

 private:
  int fd_;
};

TEST(LocalConsole, WithTheCallerOnStdioThereIsNoLocalKeyboardAndNothingIsDrawn) {
  DoorConsoleReset();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  int savedOut = dup(1);
  ASSERT_GE(savedOut, 0);
  dup2(pipeFds[1], 1);
  InstallConsoleHooks();  // as start-up does first
  LocalConsoleStart(false);
  DoorWrite("some screen");
  DrawStatusLine(true);
  RefreshLocalScreen();
  DoorFlush();
  bool has = HasLocalTerminal();
  dup2(savedOut, 1);
  close(savedOut);
  close(pipeFds[1]);
  char buf[16];
  EXPECT_EQ(read(pipeFds[0], buf, sizeof buf), 0);  // not one byte on fd 1
  close(pipeFds[0]);
  EXPECT_FALSE(has);
  EXPECT_EQ(Door.Keys, &SysopKeyHandler());
  EXPECT_FALSE(Door.Keyboard->KeyWaiting());
  EXPECT_EQ(Door.Keyboard->Descriptor(), -1);
  DoorConsoleReset();
}

// Runs body in a child whose controlling terminal is a fresh pseudo-terminal; with onStdio
// the terminal is also its standard input and output (else they are pipes). The test side
// sees what is drawn and may type once the first picture is there.
// The body returns "" when all went as expected, else what went wrong; that text comes back
// in `report`.
struct ChildRun {
  std::string report = "the child was not started";
  std::string output;
};

ChildRun RunOnTerminal(bool onStdio, const std::function<std::string(int slave)>& body,
                       const std::string& typeAfterDraw = "") {
  ChildRun run;
  int master, slave, said[2];
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  if (pipe(said) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    close(said[0]);
    auto report = [&](const std::string& what) {
      ssize_t w = write(said[1], what.data(), what.size());
      (void)w;
      _exit(what.empty() ? 0 : 1);
    };
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    if (onStdio) {
      dup2(slave, 0);
      dup2(slave, 1);
    } else {
      int in[2], out[2];
      if (pipe(in) != 0 || pipe(out) != 0) report("no pipes for standard input and output");
      dup2(in[0], 0);
      dup2(out[1], 1);
    }
    close(master);
    report(body(slave));
  }
  close(slave);
  close(said[1]);
  bool typed = typeAfterDraw.empty();
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) run.output.append(buf, static_cast<size_t>(n));
    }
    if (!typed && run.output.find("\x1b[2J") != std::string::npos) {
      typed = true;
      ssize_t w = write(master, typeAfterDraw.data(), typeAfterDraw.size());
      (void)w;
    }
    int ws;
    if (waitpid(pid, &ws, WNOHANG) == pid) {
      // Whatever is still buffered.
      pollfd q{master, POLLIN, 0};
      while (poll(&q, 1, 50) > 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        run.output.append(buf, static_cast<size_t>(n));
      }
      run.report.clear();
      char buf[256];
      for (ssize_t n; (n = read(said[0], buf, sizeof buf)) > 0;) run.report.append(buf, static_cast<size_t>(n));
      if (WIFSIGNALED(ws))
        run.report += " (the child was killed by signal " + std::to_string(WTERMSIG(ws)) + ")";
      else if (WEXITSTATUS(ws) != 0 && run.report.empty())
        run.report = "the child exited with code " + std::to_string(WEXITSTATUS(ws)) + " without a report";
      break;
    }
  }
  close(master);
  close(said[0]);
  return run;
}

std::string ShownRow(const std::string& output, int row) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, output.data(), output.size());
  std::string s;
  for (int c = 0; c < 80; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, c}, &cell);
    s += cell.chars[0] == 0 ? ' ' : (cell.chars[0] < 128 ? static_cast<char>(cell.chars[0]) : '?');
  }
  vterm_free(vt);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Waits for a local key; the test types them once it has seen the screen, so only a fault
// keeps one from coming (and the bound only ends the wait for a fault).
int NextKey() {
  for (int i = 0; i < 4800; ++i) {
    if (Door.Keyboard->KeyWaiting()) return Door.Keyboard->ReadKey();
    pollfd p{Door.Keyboard->Descriptor(), POLLIN, 0};
    poll(&p, 1, 50);
  }
  return -1;
}

std::string ShowScreenAndReadKeys(int slave) {
  DoorConsoleReset();
  CallerInfo.UserName = "Local Sysop";
  LocalConsoleStart(true);
  if (!HasLocalTerminal()) return "no local terminal was found";
  DoorWrite("Local hello");
  DrawStatusLine(true);
  RefreshLocalScreen();
  if (NextKey() != 0 || NextKey() != 0x44 || NextKey() != 'x') return "the keys read were not F10 then x";
  LocalConsoleStop();
  termios t{};
  tcgetattr(slave, &t);
  if (!(t.c_lflag & ICANON) || !(t.c_lflag & ECHO)) return "the terminal was not given back in normal mode";
  return "";
}

TEST(LocalConsole, StdioTerminalShowsTheScreenAndGivesPcKeys) {
  ChildRun run = RunOnTerminal(true, ShowScreenAndReadKeys, "\x1b[21~x");
  EXPECT_EQ(run.report, "");
  EXPECT_EQ(ShownRow(run.output, 1), "Local hello");
  EXPECT_EQ(ShownRow(run.output, 24).substr(0, 12), " Local Sysop");
}

TEST(LocalConsole, ControllingTerminalIsUsedWhenStdioIsNotATerminal) {
  ChildRun run = RunOnTerminal(false, ShowScreenAndReadKeys, "\x1b[21~x");
  EXPECT_EQ(run.report, "");
  EXPECT_EQ(ShownRow(run.output, 1), "Local hello");
}

std::string RefuseTheCallersTerminal(int slave) {
  DoorConsoleReset();
  LinkOn link(slave);  // the caller's line is this very terminal
  Door.Link = &link;
  LocalConsoleStart(true);
  DoorWrite("must not be drawn");
  RefreshLocalScreen();
  if (HasLocalTerminal()) return "the caller's own terminal was taken as the local console";
  if (Door.Keyboard->Descriptor() != -1) return "the local keyboard reads the caller's terminal";
  return "";
}

TEST(LocalConsole, TheCallersOwnTerminalIsNeverTheLocalConsole) {
  // Through /dev/tty (where the door goes when stdio is the link) the link is known as our
  // terminal only by its session.
  if (auto why = emulation::SessionIoctlIgnored(); !why.empty()) GTEST_SKIP() << why;
  for (bool onStdio : {true, false}) {
    ChildRun run = RunOnTerminal(onStdio, RefuseTheCallersTerminal);
    EXPECT_EQ(run.report, "") << onStdio;
    EXPECT_EQ(run.output.find("must not"), std::string::npos) << onStdio;
  }
}

std::string DropWhenTheLinkTurnsOutToBeOurTerminal(int slave) {
  DoorConsoleReset();
  LocalConsoleStart(true);
  if (!HasLocalTerminal()) return "no local terminal was found";
  LinkOn link(slave);
  Door.Link = &link;  // installed after the console started
  DoorWrite("must not be drawn");
  RefreshLocalScreen();
  if (HasLocalTerminal()) return "the local console stayed on the caller's terminal";
  if (Door.Keyboard->Descriptor() != -1 || Door.Keyboard->KeyWaiting())
    return "the local keyboard still reads the caller's terminal";
  return "";
}

TEST(LocalConsole, ALinkInstalledLaterOnTheSameTerminalDropsTheLocalConsole) {
  ChildRun run = RunOnTerminal(true, DropWhenTheLinkTurnsOutToBeOurTerminal);
  EXPECT_EQ(run.report, "");
  EXPECT_EQ(run.output.find("must not"), std::string::npos);
}

// NUL then C, D or a blank, typed on the sysop's keyboard: no F9, chat or shell, just the
// keys themselves.
std::string NulTypedLocallyIsNoFunctionKey(int) {
  alarm(10);  // a shell started by mistake must not hold the test
  DoorConsoleReset();
  LocalConsoleStart(true);
  if (!HasLocalTerminal()) return "no local terminal was found";
  DoorWrite("Keys please");
  RefreshLocalScreen();
  try {
    for (uint8_t want : {'C', 'D', ' ', 'x'})
      if (DoorReadKey() != want) return std::string("the key read was not ") + static_cast<char>(want);
  } catch (const ProgramEnd&) {
    return "NUL then C ended the door as F9 does";
  }
  if (Sysop.InChat) return "the chat was left open";
  LocalConsoleStop();
  return "";
}

TEST(LocalConsole, ANulTypedOnTheKeyboardStartsNoExtendedKey) {
  ChildRun run = RunOnTerminal(true, NulTypedLocallyIsNoFunctionKey, std::string("\0C\0D\0 x", 7));
  EXPECT_EQ(run.report, "");
  EXPECT_EQ(run.output.find("Chat Mode"), std::string::npos);
}

}  // namespace

namespace {

// From here on this process cannot read a terminal's session (TIOCGSID fails), as under an
// emulator that ignores the request. ENOTTY, not EINVAL: on EINVAL the C library's
// tcgetsid asks the foreground process group's session instead. False when the filter
// cannot be installed.
bool SessionUnreadable() {
  // The request is the low half of the 64-bit argument.
  constexpr size_t kRequest = offsetof(seccomp_data, args[1]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kRequest),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCGSID, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOTTY & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

constexpr char kNoFilter[] = "skip: no seccomp filter here";
constexpr char kNoDevice[] = "skip: the kernel does not say which terminal is behind /dev/tty";

// Standard input and output are pipes, so the console is looked for through /dev/tty, and
// the caller's link is the very terminal behind it. Only the device the kernel names behind
// each shows they are one.
std::string RefuseTheCallersTerminalByDevice(int slave, bool linkFirst) {
  if (!SessionUnreadable()) return kNoFilter;
  if (tcgetsid(slave) != -1) return "the session can still be read";
  unsigned dev = 0;
  if (ioctl(slave, TIOCGDEV, &dev) != 0) return kNoDevice;
  DoorConsoleReset();
  LinkOn link(slave);
  if (linkFirst) Door.Link = &link;
  LocalConsoleStart(true);
  if (!linkFirst) {
    if (!HasLocalTerminal()) return "no local terminal was found";
    Door.Link = &link;  // installed after the console started
  }
  DoorWrite("must not be drawn");
  RefreshLocalScreen();
  if (HasLocalTerminal()) return "the caller's own terminal was kept as the local console";
  if (Door.Keyboard->Descriptor() != -1) return "the local keyboard reads the caller's terminal";
  return "";
}

}  // namespace

TEST(LocalConsole, WhereTheSessionCannotBeReadTheCallersTerminalIsKnownByItsDevice) {
  for (bool linkFirst : {true, false}) {
    SCOPED_TRACE(linkFirst ? "the link there first" : "the link installed later");
    ChildRun run = RunOnTerminal(false, [&](int slave) { return RefuseTheCallersTerminalByDevice(slave, linkFirst); });
    if (run.report == kNoFilter || run.report == kNoDevice) GTEST_SKIP() << run.report.substr(6);
    EXPECT_EQ(run.report, "");
    EXPECT_EQ(run.output.find("must not"), std::string::npos);
  }
}
