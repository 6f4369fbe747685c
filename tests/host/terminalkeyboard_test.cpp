/*
 * Types bytes into a pseudo-terminal and checks the keys that come out at its other end, then what
 * the keyboard does after a hang-up.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/keyboard.h"
#include "host/rawmode.h"
#include "host/terminalkeyboard.h"
#include "tests/support/pty.h"

namespace {

TEST(TerminalKeyboard, ReadsFunctionKeysAndALoneEscapeFromARealTerminal) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  // Outside raw mode these bytes would wait for a line end.
  host::RawMode raw;
  ASSERT_TRUE(raw.Enter(pty.slave));
  host::TerminalKeyboard kb(pty.slave);
  EXPECT_FALSE(kb.KeyWaiting());
  pty.Type("\x1b[21~q");
  ASSERT_TRUE(kb.KeyWaiting());
  EXPECT_EQ(kb.ReadKey(), 0);
  EXPECT_EQ(kb.ReadKey(), 0x44);
  EXPECT_EQ(kb.ReadKey(), 'q');
  pty.Type("\x1b");
  ASSERT_TRUE(kb.KeyWaiting());  // after the short pause nothing followed: the Escape key
  EXPECT_EQ(kb.ReadKey(), 27);
  EXPECT_FALSE(kb.KeyWaiting());
}

TEST(TerminalKeyboard, AHungUpTerminalStopsBeingPolled) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  host::TerminalKeyboard kb(pty.slave);
  close(pty.master);
  // Keeps the number from being closed again later.
  pty.master = -1;
  EXPECT_FALSE(kb.KeyWaiting());
  EXPECT_EQ(kb.Descriptor(), -1);
}

}  // namespace
