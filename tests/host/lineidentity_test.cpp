/*
 * Opens pipes and pseudo-terminals and checks when two descriptors count as the same line, and
 * which device is reported behind a descriptor. What needs a controlling terminal, or the lack of
 * one, runs through child::Run, because setsid and TIOCSCTTY change the session of the process
 * that calls them. A child answers with text, empty for success, and the parent asserts on that
 * text.
 */
#include "host/lineidentity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/emulation.h"

namespace {

// One question and its expected answer. The descriptors are only borrowed; each test closes its
// own at the end.
struct Pair {
  const char* What;
  int A, B;
  bool Same;
};

// Every pair the rule is asked about, each way round; "" when all answer as they should.
std::string Mismatches(std::initializer_list<Pair> pairs) {
  // Wrong answers are gathered as text, not asserted here, so that the same check can also be the
  // report of a child. Two pipes wrongly matched would give "two pipes: same" and "two pipes
  // (swapped): same", a line each.
  std::string wrong;
  for (const Pair& p : pairs)
    for (bool swapped : {false, true}) {
      const bool same = swapped ? host::SameLineOrTerminal(p.B, p.A) : host::SameLineOrTerminal(p.A, p.B);
      if (same != p.Same)
        wrong += std::string(p.What) + (swapped ? " (swapped)" : "") + (same ? ": same\n" : ": not same\n");
    }
  return wrong;
}

TEST(SameLineOrTerminal, PipesAndTerminalsAreTheSameLineOnlyWhereTheyAre) {
  int a[2], b[2], master, slave, otherMaster, otherSlave;
  ASSERT_EQ(pipe(a), 0);
  ASSERT_EQ(pipe(b), 0);
  // The masters stay open until the comparisons are done, since closing a master hangs up its
  // slave.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr), 0);
  // A second, independent open of the slave by its name, so the descriptors differ while the
  // terminal is one. O_NOCTTY keeps this open from making it the controlling terminal of the test
  // process.
  const int again = open(ttyname(slave), O_RDWR | O_NOCTTY);
  ASSERT_GE(again, 0);
  EXPECT_EQ(Mismatches({
                {"the two ends of one pipe", a[0], a[1], true},
                {"two pipes", a[1], b[1], false},
                {"a terminal opened twice", slave, again, true},
                {"two terminals", slave, otherSlave, false},
                {"a pipe and a terminal", a[1], slave, false},
                {"a closed descriptor", -1, slave, false},
            }),
            "");
  for (int fd : {a[0], a[1], b[0], b[1], master, slave, otherMaster, otherSlave, again}) close(fd);
}

// A BBS that hands the door /dev/tty as standard error, the caller's pseudo-terminal on the
// other two: /dev/tty shows neither the inode nor the device of the terminal behind it.
TEST(SameLineOrTerminal, DevTtyIsTheTerminalThatControlsTheSession) {
  // Without a working TIOCSCTTY the child could not set up its session, so the reason given
  // becomes the skip message.
  if (auto why = emulation::SessionIoctlIgnored(); !why.empty()) GTEST_SKIP() << why;
  int master, slave, otherMaster, otherSlave;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr), 0);
  const std::string report = child::Run([&]() -> std::string {
    // Has to come first: only a session leader without a controlling terminal can take one with
    // TIOCSCTTY.
    setsid();
    if (ioctl(slave, TIOCSCTTY, 0) != 0) return "the terminal could not be made the controlling one";
    // Only after the ioctl does /dev/tty lead to the slave.
    const int tty = host::OpenControllingTerminal();
    if (tty < 0) return "/dev/tty could not be opened";
    return Mismatches({
        {"/dev/tty and the terminal behind it", tty, slave, true},
        {"/dev/tty and another terminal", tty, otherSlave, false},
    });
  });
  EXPECT_EQ(report, "");
  for (int fd : {master, slave, otherMaster, otherSlave}) close(fd);
}

TEST(SameLineOrTerminal, WithoutAControllingTerminalThereIsNoDevTty) {
  const std::string report = child::Run([]() -> std::string {
    setsid();  // a new session has no controlling terminal
    const int tty = host::OpenControllingTerminal();
    // Here a failed open is the success, reported as the empty string.
    return tty < 0 ? "" : "/dev/tty opened in a session without a terminal";
  });
  EXPECT_EQ(report, "");
}

// The device the kernel names behind a descriptor; 0 for anything that is no terminal.
TEST(TerminalDeviceOf, IsTheTerminalsOwnDeviceWhateverNameOpenedIt) {
  int p[2], master, slave, otherMaster, otherSlave;
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr), 0);
  const int again = open(ttyname(slave), O_RDWR | O_NOCTTY);
  ASSERT_GE(again, 0);
  struct stat st{}, other{};
  ASSERT_EQ(fstat(slave, &st), 0);
  ASSERT_EQ(fstat(otherSlave, &other), 0);
  // st_rdev is the device the terminal node stands for; st_dev would be the filesystem holding the
  // node, the same for both slaves.
  EXPECT_EQ(host::TerminalDeviceOf(slave), st.st_rdev);
  EXPECT_EQ(host::TerminalDeviceOf(again), st.st_rdev);
  EXPECT_EQ(host::TerminalDeviceOf(otherSlave), other.st_rdev);
  EXPECT_EQ(host::TerminalDeviceOf(p[0]), dev_t{0});
  EXPECT_EQ(host::TerminalDeviceOf(-1), dev_t{0});
  // Only this part depends on the session ioctl, so the checks above still count where it is
  // ignored.
  if (emulation::SessionIoctlIgnored().empty()) {
    // /dev/tty: the terminal behind it, where the kernel will say which that is.
    const std::string report = child::Run([&]() -> std::string {
      setsid();
      if (ioctl(slave, TIOCSCTTY, 0) != 0) return "the terminal could not be made the controlling one";
      const int tty = host::OpenControllingTerminal();
      if (tty < 0) return "/dev/tty could not be opened";
      unsigned kernel = 0;
      // The ioctl's success alone picks the expected answer: the slave's st_rdev if the kernel
      // answers, 0 if it refuses. The number it stores is not compared.
      const dev_t want = ioctl(tty, TIOCGDEV, &kernel) == 0 ? st.st_rdev : 0;
      return host::TerminalDeviceOf(tty) == want ? "" : "/dev/tty named another device";
    });
    EXPECT_EQ(report, "");
  }
  for (int fd : {p[0], p[1], master, slave, otherMaster, otherSlave, again}) close(fd);
}

}  // namespace
