/*
 * Checks that RawMode changes a terminal's flags on Enter and puts them back when the object is
 * destroyed.
 */
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "host/rawmode.h"
#include "tests/support/pty.h"

namespace {

TEST(RawMode, EntersRawAndRestoresTheSavedMode) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  termios before{};
  tcgetattr(pty.slave, &before);
  ASSERT_TRUE(before.c_lflag & ECHO);
  {
    // The inner scope ends raw's life before the flags are read again.
    host::RawMode raw;
    ASSERT_TRUE(raw.Enter(pty.slave));
    termios now{};
    tcgetattr(pty.slave, &now);
    EXPECT_FALSE(now.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(now.c_iflag & ICRNL);
  }
  termios after{};
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  // A pipe is a valid descriptor but no terminal.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  host::RawMode notTerminal;
  EXPECT_FALSE(notTerminal.Enter(fds[0]));
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
