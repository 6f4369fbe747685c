/*
 * Runs a LocalTerminal on the slave side of a pseudo-terminal and judges it by the termios flags
 * left on the slave and the bytes it sends. Output() hands over what has arrived since the last
 * call, so calls between draws separate one repaint from the next. Picture checks feed those bytes
 * to a new Emulator, which matches the screen only if everything was sent again.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "host/localterminal.h"
#include "host/rawmode.h"
#include "host/screenrenderer.h"
#include "host/signals.h"
#include "tests/support/pty.h"
#include "tests/support/terminal_view.h"

namespace {

using namespace terminal_view;

TEST(LocalTerminal, LendsTheTerminalInItsNormalModeAndRepaintsAfter) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  termios normal{};
  tcgetattr(pty.slave, &normal);
  host::LocalTerminal t;
  ASSERT_TRUE(t.Open(pty.slave, pty.slave, false));
  TextScreen s;
  s.At(5, 5) = Cell{'K', 0x0E};
  t.Draw(s);
  // Drops the first full paint, so the next Output() holds only what the second Draw sent.
  pty.Output();
  t.Draw(s);
  EXPECT_EQ(pty.Output(), "");  // unchanged screen, nothing sent

  t.Release();
  termios lent{};
  tcgetattr(pty.slave, &lent);
  EXPECT_EQ(lent.c_lflag, normal.c_lflag);
  EXPECT_NE(pty.Output().find("\x1b[?25h"), std::string::npos);

  // The carriage return completes the line, so this input could be read if Reclaim kept it.
  pty.Type("typed for the child\r");
  t.Reclaim();
  termios back{};
  tcgetattr(pty.slave, &back);
  EXPECT_FALSE(back.c_lflag & ICANON);
  EXPECT_FALSE(t.Keyboard().KeyWaiting());  // what the child did not read is not ours
  t.Draw(s);
  Emulator e;
  e.Feed(pty.Output());
  ExpectSame(s, e);
  t.Close();
  termios closed{};
  tcgetattr(pty.slave, &closed);
  EXPECT_EQ(closed.c_lflag, normal.c_lflag);
}

TEST(LocalTerminal, RepaintsWholeWhenTheTerminalIsResizedOrSignalsIt) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  auto setSize = [&](int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  };
  setSize(80, 25);
  host::LocalTerminal t;
  ASSERT_TRUE(t.Open(pty.slave, pty.slave, false));
  TextScreen s = MenuScreen("Sir Toby");
  t.Draw(s);
  pty.Output();
  EXPECT_TRUE(t.ShowsScreen());
  EXPECT_FALSE(t.Resized());

  // The message takes 52 characters, so at 60 columns it appears uncut.
  setSize(60, 20);
  EXPECT_TRUE(t.Resized());
  t.Draw(s);
  EXPECT_NE(pty.Output().find("Please enlarge this terminal to 80x25 (it is 60x20)."), std::string::npos);
  EXPECT_FALSE(t.ShowsScreen());

  setSize(80, 25);
  t.Draw(s);
  Emulator e;  // a fresh terminal: the repaint alone must draw everything
  e.Feed(pty.Output());
  ExpectSame(s, e);

  // Shrunk and restored before the door drew again: the size is the same, but the signal
  // says the terminal lost its picture.
  raise(SIGWINCH);
  // Asking does not use up the signal: the Draw below still repaints everything, and Resized() is
  // false only after it.
  EXPECT_TRUE(t.Resized());
  t.Draw(s);
  Emulator again;
  again.Feed(pty.Output());
  ExpectSame(s, again);
  EXPECT_FALSE(t.Resized());
  t.Close();
}

}  // namespace
