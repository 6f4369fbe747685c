// What a descriptor does with a line feed: the one rule the sysop's lines on standard error
// and the stop line on standard output both ask before they choose LF or CR LF.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "host/fdio.h"
#include "tests/support/temp_dir.h"

namespace {

using host::TerminalOutput;

const char* Name(TerminalOutput o) {
  switch (o) {
    case TerminalOutput::NotATerminal: return "not a terminal";
    case TerminalOutput::AddsCarriageReturn: return "adds CR";
    case TerminalOutput::Raw: return "raw";
  }
  return "?";
}

TEST(TerminalOutputOf, OnlyATerminalWithBothOutputFlagsAddsTheCarriageReturn) {
  TempDir dir;
  int p[2], master, slave;
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int file = open((dir.Path() + "/log").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  struct Case {
    const char* What;
    int Fd;
    tcflag_t Oflag;  // set on the terminal first; 0 leaves its mode alone
    TerminalOutput Want;
  };
  const Case cases[] = {
      {"a pipe", p[1], 0, TerminalOutput::NotATerminal},
      {"a regular file", file, 0, TerminalOutput::NotATerminal},
      {"a closed descriptor", -1, 0, TerminalOutput::NotATerminal},
      {"a cooked terminal", slave, OPOST | ONLCR, TerminalOutput::AddsCarriageReturn},
      {"a terminal with no output processing", slave, ONLCR, TerminalOutput::Raw},
      {"a terminal that processes output but keeps LF", slave, OPOST, TerminalOutput::Raw},
  };
  std::string wrong;
  for (const Case& c : cases) {
    if (c.Oflag != 0) {
      termios t{};
      ASSERT_EQ(tcgetattr(c.Fd, &t), 0);
      t.c_oflag = (t.c_oflag & ~(OPOST | ONLCR)) | c.Oflag;
      ASSERT_EQ(tcsetattr(c.Fd, TCSANOW, &t), 0);
    }
    const TerminalOutput got = host::TerminalOutputOf(c.Fd);
    if (got != c.Want) wrong += std::string(c.What) + ": " + Name(got) + "\n";
  }
  EXPECT_EQ(wrong, "");
  for (int fd : {p[0], p[1], master, slave, file}) close(fd);
}

}  // namespace
