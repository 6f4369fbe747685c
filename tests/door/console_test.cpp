#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/caller.h"
#include "door/console.h"
#include "door/exit.h"
#include "tests/support/door_fixture.h"

namespace {

// A std::string and not a plain literal, so that kEsc + "[..." builds a string.
const std::string kEsc = "\x1b";

class ConsoleTest : public ::testing::Test {
 protected:
  DoorTestEnv env;
};

// The attribute byte holds the foreground in bits 0-3, the background in bits 4-6 and blink in bit
// 7. 0x8C is blink (5), then 12 = 8 + 4, so bright (1) and PC red 4, which is ANSI 1 and gives 31,
// on black (40). The leading 0 clears what an earlier sequence left on, as there is no other code
// here that turns bright or blink off.
TEST(SgrSequence, AlwaysResetsAndNamesBothColours) {
  struct Case {
    uint8_t attr;
    const char* want;
  } cases[] = {
      {0x1E, "\x1b[0;1;33;44m"},    // yellow on blue
      {0x07, "\x1b[0;37;40m"},      // light grey on black
      {0x8C, "\x1b[0;5;1;31;40m"},  // blinking light red on black
      {0x70, "\x1b[0;30;47m"},      // black on light grey
      {0x41, "\x1b[0;34;41m"},      // blue on red: PC order mapped to ANSI order
  };
  // The cast makes a failure print a number; a uint8_t would print as a character.
  for (const auto& c : cases) EXPECT_EQ(SgrSequence(c.attr), c.want) << int(c.attr);
}

// The local colour is set as the console would read our own sequence: for every attribute,
// alone and after a sequence begun and not yet ended.
TEST_F(ConsoleTest, LocalColourIsWhatTheConsoleMakesOfItsSequence) {
  for (const std::string& before : {std::string(), kEsc + "[", kEsc + "[3", kEsc}) {
    for (int a = 0; a < 256; ++a) {
      const auto attr = static_cast<uint8_t>(a);
      DoorConsoleReset();
      LocalWrite("ab" + before);
      LocalWrite(SgrSequence(attr));
      const uint8_t read = Door.CurrentAttribute;
      const std::string pending = Door.PendingSequence;
      const int x = Door.Screen.WhereX();
      DoorConsoleReset();
      LocalWrite("ab" + before);
      LocalSetColor(attr);
      EXPECT_EQ(Door.CurrentAttribute, read) << a << " after " << before.size();
      EXPECT_EQ(Door.PendingSequence, pending) << a;
      EXPECT_EQ(Door.Screen.WhereX(), x) << a;
      if (before.empty()) {
        EXPECT_EQ(read, attr);
      }
    }
  }
}

// The line end goes out in grey on black, so a terminal that fills a scrolled-in row with the
// current background does not spread the blue. CurrentAttribute must still be 14 + 1 * 16 = 0x1E
// afterwards, or later text would differ from what the caller's terminal shows.
TEST_F(ConsoleTest, WriteLnWrapsTheLineEndInGreyAndRestoresTheColour) {
  DoorSetColor(14, 1);
  // Drops the colour sequence just sent, leaving only the bytes of DoorWriteLn to compare.
  env.link.ClearSent();
  DoorWriteLn("");
  EXPECT_EQ(env.link.Sent(), kEsc + "[0;37;40m\r\n" + kEsc + "[0;1;33;44m");
  EXPECT_EQ(Door.CurrentAttribute, 0x1E);
}

// DoorSetColor must leave CurrentAttribute alone as well: a caller without ANSI never gets the new
// colour, so the door must not believe it is set.
TEST_F(ConsoleTest, WithAnsiOffNoColourOrCursorBytesAreSent) {
  Door.AnsiMode = false;
  uint8_t before = Door.CurrentAttribute;
  DoorSetColor(12, 0);
  DoorGotoXY(10, 5);
  DoorWriteLn("");
  EXPECT_EQ(env.link.Sent(), "\r\n");
  EXPECT_EQ(Door.CurrentAttribute, before);
}

// Background 8 has only its top bit set, and that bit lands on bit 7 of the attribute: 8 * 16 + 12
// = 0x8C, blinking light red on black. DoorBackground gives the 8 back, blink bit included.
TEST_F(ConsoleTest, BlinkingBackgroundArgumentSetsTheBlinkBit) {
  DoorSetColor(12, 8);
  EXPECT_EQ(env.link.Sent(), kEsc + "[0;5;1;31;40m");
  EXPECT_EQ(DoorBackground(), 8);
  EXPECT_EQ(DoorForeground(), 12);
}

TEST_F(ConsoleTest, GotoSendsRowFirstAndMovesOnlyInsideTheDoorWindow) {
  DoorGotoXY(10, 5);
  EXPECT_EQ(env.link.Sent(), kEsc + "[5;10H");
  EXPECT_EQ(Door.Screen.CursorColumn, 10);
  EXPECT_EQ(Door.Screen.CursorRow, 5);
  env.link.ClearSent();
  // Row 24 lies below the door window of rows 1 to 23. The caller still gets the sequence, but the
  // local cursor stays on row 5.
  DoorGotoXY(1, 24);
  EXPECT_EQ(env.link.Sent(), kEsc + "[24;1H");
  EXPECT_EQ(Door.Screen.CursorRow, 5);
}

TEST_F(ConsoleTest, ClearScreenSendsFormFeedWithoutAnsiAndClearsLocallyEitherWay) {
  for (bool ansi : {true, false}) {
    // The junk is placed with ANSI on in both rounds, and the mode under test is set only after
    // that, so both clears start from the same screen.
    Door.AnsiMode = true;
    DoorGotoXY(3, 3);
    DoorWrite("junk");
    Door.AnsiMode = ansi;
    env.link.ClearSent();
    DoorClearScreen();
    EXPECT_EQ(env.link.Sent(), ansi ? kEsc + "[2J" + kEsc + "[H" : "\f");
    EXPECT_EQ(env.Row(3), "") << ansi;
    EXPECT_EQ(Door.Screen.WhereX(), 1);
    EXPECT_EQ(Door.Screen.WhereY(), 1);
  }
}

// What the console calls up into the door layer, seen through hooks that note each call:
// the status line after a clear (once the window is blank), the sysop's terminal after a
// flush or before a pause, and neither once the console is reset.
std::vector<std::string> hook_calls;

// The blank row1 in the status call proves that the window is cleared before the status line is
// drawn. The two "local" entries come from DoorFlush and from DoorDelay, in that order.
TEST_F(ConsoleTest, ClearAndFlushReachTheInstalledHooksAndNothingAfterAReset) {
  hook_calls.clear();
  // The lambdas capture nothing; they can reach hook_calls because it is a namespace-scope
  // variable.
  Door.Hooks.DrawStatusLine = [](bool clearFirst) {
    hook_calls.push_back(std::string("status ") + (clearFirst ? "clear" : "keep") + " row1=" +
                         Door.Screen.RowText(1, 1, 4));
  };
  Door.Hooks.RefreshLocalScreen = [] { hook_calls.push_back("local"); };
  DoorWrite("junk");
  DoorClearScreen();
  DoorFlush();
  DoorDelay(5);
  EXPECT_EQ(hook_calls, (std::vector<std::string>{"status keep row1=    ", "local", "local"}));

  DoorConsoleReset();
  // Attached again after the reset, so that the clear and the flush below have a line to send to.
  Door.Link = &env.link;
  hook_calls.clear();
  DoorClearScreen();
  DoorFlush();
  EXPECT_TRUE(hook_calls.empty());
  // A reset swaps the recording hooks for others and does not leave null behind.
  EXPECT_NE(Door.Hooks.DrawStatusLine, nullptr);
  EXPECT_NE(Door.Hooks.RefreshLocalScreen, nullptr);
}

// A ConnectSpeed of 0 marks a local call. Only then does the bell count on the local screen; for a
// remote caller it is just the byte on the line.
TEST_F(ConsoleTest, BellOnARemoteCallIsSilentLocally) {
  DoorBell();
  EXPECT_EQ(env.link.Sent(), "\a");
  EXPECT_EQ(Door.Screen.BellCount, 0);
  CallerInfo.ConnectSpeed = 0;
  DoorBell();
  EXPECT_EQ(Door.Screen.BellCount, 1);
}

// ConnectSpeed 0 stops all sending, while the local screen is still written. ForceRemote overrides
// that without any change to the speed.
TEST_F(ConsoleTest, LocalCallSendsNothingToTheLink) {
  CallerInfo.ConnectSpeed = 0;
  DoorWrite("hello");
  DoorSetColor(2, 0);
  EXPECT_EQ(env.link.Sent(), "");
  EXPECT_EQ(env.Row(1), "hello");
  Door.ForceRemote = true;  // socket and stdio callers get every screen whatever the speed
  DoorWrite("!");
  EXPECT_EQ(env.link.Sent(), "!");
}

// The local interpreter, fed byte strings.
struct InterpCase {
  const char* name;
  // A std::string because one case holds a NUL, which would end a C string early.
  std::string input;
  int column, row;          // cursor afterwards (window-relative)
  std::string row1;         // text of row 1 afterwards
};

// Relative moves traced: from (5,5) up 2 gives row 3, right 3 gives column 8, left 1 gives column
// 7, and the bare B goes down by its default of 1 to row 4. A move that would leave the window is
// dropped, not cut short: 90 to the right stays at column 1. In ESC ESC [ K the first ESC is drawn
// over the "b" in column 2, and the second starts the sequence that clears from column 3.
TEST_F(ConsoleTest, LocalInterpreterMovesAndClearsAsTheSequencesSay) {
  const InterpCase cases[] = {
      {"tab at column 1", "\t", 9, 1, ""},
      {"tab at column 8", "1234567\t", 9, 1, "1234567"},
      {"plain home", "abc\x1b[H", 1, 1, "abc"},
      {"row and column", "\x1b[3;7H", 7, 3, ""},
      {"row only", "ab\x1b[4H", 1, 4, "ab"},
      {"row, semicolon, no column does nothing", "ab\x1b[4;H", 3, 1, "ab"},
      {"relative moves", "\x1b[5;5H\x1b[2A\x1b[3C\x1b" "[1D\x1b[B", 7, 4, ""},
      {"moves outside the window are ignored", "\x1b[30A\x1b[90C", 1, 1, ""},
      {"save and restore", "\x1b[2;9H\x1b[s\x1b[H\x1b[u", 9, 2, ""},
      {"clear to end of row", "abcdef\x1b[3D\x1b[K", 4, 1, "abc"},
      {"ESC x shows both glyphs", "\x1bx", 3, 1, "\x1bx"},
      {"ESC ESC [ K shows one glyph then clears", "ab\x1b[1D\x1b\x1b[K", 3, 1, "a\x1b"},
      {"unknown final byte after bracket is dropped", "\x1b[zq", 2, 1, "q"},
      {"backspace erases the character to the left", "ab\b", 2, 1, "a"},
      {"backspace at column 1 does nothing", "\b\x7f", 1, 1, ""},
      {"NUL is ignored", std::string("a\0b", 3), 3, 1, "ab"},
  };
  for (const auto& c : cases) {
    // Each expected position counts from an empty screen with the cursor at (1,1), so no case may
    // inherit the one before.
    DoorConsoleReset();
    LocalWrite(c.input);
    EXPECT_EQ(Door.Screen.WhereX(), c.column) << c.name;
    EXPECT_EQ(Door.Screen.WhereY(), c.row) << c.name;
    EXPECT_EQ(env.Row(1), c.row1) << c.name;
  }
}

// Erase without the parameter 2 does nothing here. With it, rows 1 to 23 go blank and row 24, kept
// for the status line, stays.
TEST_F(ConsoleTest, EraseSequenceClearsOnlyTheDoorWindowAndOnlyWithTwo) {
  Door.Screen.At(5, 24).Char = 'S';  // status line
  LocalWrite("top\x1b[J");
  EXPECT_EQ(env.Row(1), "top");
  LocalWrite("\x1b[2J");
  EXPECT_EQ(env.Row(1), "");
  EXPECT_EQ(Door.Screen.At(5, 24).Char, 'S');
}

// Colours build on the attribute already set, across calls too. After the 0 only the green
// foreground is changed, giving 0x02; then 41 sets background 4 and keeps the green, giving 0x42.
TEST_F(ConsoleTest, ColourSequencesChangeTheLocalAttribute) {
  LocalWrite("\x1b[0;1;33;44mX");
  EXPECT_EQ(Door.Screen.At(1, 1).Attr, 0x1E);
  LocalWrite("\x1b[5m\x1b[0m\x1b[32mY");
  EXPECT_EQ(Door.Screen.At(2, 1).Attr, 0x02);
  LocalWrite("\x1b[99;41mZ");  // unknown numbers change nothing
  EXPECT_EQ(Door.Screen.At(3, 1).Attr, 0x42);
}

// "first" leaves the cursor on row 2, and 21 of the 23 line ends bring it to row 23. The last two
// scroll, the first of them pushing "first" off the top, while row 24 does not move.
TEST_F(ConsoleTest, WritingPastRow23ScrollsInsideTheDoorWindow) {
  Door.Screen.At(1, 24).Char = 'S';
  LocalWrite("first\r\n");
  for (int i = 0; i < 23; ++i) LocalWrite("\r\n");
  EXPECT_EQ(env.Row(1), "");
  EXPECT_EQ(Door.Screen.At(1, 24).Char, 'S');
  EXPECT_EQ(Door.Screen.WhereY(), 23);
}

// Text is drawn a run at a time; the local screen it gives is the one the byte-by-byte
// interpreter gives, for streams of text, controls and sequences cut anywhere (a sequence
// begun in one write and ended in the next), in any colour.
TEST_F(ConsoleTest, TextWrittenInRunsGivesTheScreenOfOneByteAtATime) {
  const std::vector<std::string> pieces = {
      "The Realm ", "x", "\x1b[0;1;32;40m", "\x1b[12;5H", "\r\n", "\x1b[2J", "\x1b[K", "\x1b[3D", "\x1b[s",
      "\x1b[u", "\t", "\b", "\x7f", "\f", std::string(1, '\0'), "\a", "\x1b", "[", "5", ";", "m", "\x1bx",
      "\xff\xb0\xdb", std::string(100, '='), "\x01\x02\x0b\x1f", "\x1b[99;41m", "\x1b[A", "\x1b[30B",
      "\x1b[;7H", "\x1b\x1b[K", "\n\n\n\n\n\n\n\n\n\n\n\n"};
  uint32_t seed = 7;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> writes;
    for (int i = 0; i < 40; ++i) writes.push_back(pieces[next(static_cast<uint32_t>(pieces.size()))]);
    // Written whole, and then once more byte by byte.
    DoorConsoleReset();
    Door.Screen.At(7, 24).Char = 'S';  // the status line, outside the door window
    for (const std::string& w : writes) LocalWrite(w);
    const host::TextScreen runs = Door.Screen;
    const uint8_t runsAttr = Door.CurrentAttribute;
    const std::string runsPending = Door.PendingSequence;
    DoorConsoleReset();
    Door.Screen.At(7, 24).Char = 'S';
    for (const std::string& w : writes)
      for (unsigned char c : w) LocalPutChar(c);
    ASSERT_EQ(runs.Cells, Door.Screen.Cells) << "round " << round;
    EXPECT_EQ(runs.CursorColumn, Door.Screen.CursorColumn) << round;
    EXPECT_EQ(runs.CursorRow, Door.Screen.CursorRow) << round;
    EXPECT_EQ(runs.Version, Door.Screen.Version) << round;
    EXPECT_EQ(runs.BellCount, Door.Screen.BellCount) << round;
    EXPECT_EQ(runsAttr, Door.CurrentAttribute) << round;
    EXPECT_EQ(runsPending, Door.PendingSequence) << round;
  }
}

TEST_F(ConsoleTest, ReadLineEditsWithBackspaceAndEchoes) {
  env.link.Type("AB\bC\r");
  EXPECT_EQ(DoorReadLine(), "AC");
  EXPECT_EQ(env.link.Sent().substr(0, 4), "AB\bC");
  env.link.ClearSent();
  // The literal is split because a hex escape takes every hex digit after it: unsplit, the 5 would
  // become part of \x7f. DEL edits like backspace and is echoed as \b.
  env.link.Type("12\x7f" "5\r");  // DEL, as most terminals send for backspace
  EXPECT_EQ(DoorReadLine(), "15");
  EXPECT_EQ(env.link.Sent().substr(0, 4), "12\b5");
  env.link.ClearSent();
  env.link.Type("\bx\r");
  EXPECT_EQ(DoorReadLine(), "x");
  EXPECT_EQ(env.link.Sent().substr(0, 1), "x");  // backspace on an empty line echoes nothing
}

// Characters beyond the 255th are still echoed but not stored.
TEST_F(ConsoleTest, ReadLineKeepsAtMost255Characters) {
  env.link.Type(std::string(300, 'q') + "\r");
  EXPECT_EQ(DoorReadLine().size(), 255u);
  EXPECT_EQ(std::count(env.link.Sent().begin(), env.link.Sent().end(), 'q'), 300);
}

// Counts the calls that DoorReadKey makes through Door.Guard.
class CountingGuard : public WaitGuard {
 public:
  void BeginWait() override { ++begins; }
  void IdleTick() override { ++ticks; }
  int begins = 0, ticks = 0;
};

class RecordingKeys : public SysopKey {
 public:
  void HandleSysopKey(uint8_t scan) override { scans.push_back(scan); }
  std::vector<uint8_t> scans;
};

// "r" is typed first, yet the local "l" is returned and "r" waits for the next read. The extended
// key goes to Door.Keys and is not returned; it begins the wait anew, hence two begins for one key
// read.
TEST_F(ConsoleTest, LocalKeyWinsAndASysopKeyRestartsTheWait) {
  CountingGuard guard;
  RecordingKeys keys;
  Door.Guard = &guard;
  Door.Keys = &keys;
  env.link.Type("r");
  env.keyboard.PushExtended(0x40);
  env.keyboard.Push('l');
  EXPECT_EQ(DoorReadKey(), 'l');
  EXPECT_EQ(keys.scans, std::vector<uint8_t>{0x40});
  EXPECT_EQ(guard.begins, 2);
  EXPECT_EQ(DoorReadKey(), 'r');
}

TEST_F(ConsoleTest, IdleWaitRunsTheGuardAndLetsTimePass) {
  CountingGuard guard;
  Door.Guard = &guard;
  // Nothing typed: the guard is asked on each idle pass; a key arriving ends the wait.
  struct LateKey : public host::TestWaiter {
    ScriptedLink* link;
    int passes = 0;
    bool WaitReadable(const std::vector<int>& fds, int ms) override {
      if (++passes == 3) link->Type("z");
      return TestWaiter::WaitReadable(fds, ms);
    }
  } waiter;
  waiter.link = &env.link;
  host::Seam.Sleeper = &waiter;
  EXPECT_EQ(DoorReadKey(), 'z');
  EXPECT_GE(guard.ticks, 3);
  EXPECT_EQ(env.clock.MonotonicMs(), 3 * Door.IdlePollMs);
  host::Seam.Sleeper = &env.waiter;
}

TEST_F(ConsoleTest, IdlePassesDoNotReadALineThePollFoundQuiet) {
  // A line with a real descriptor: once poll() has timed out on it, nothing new can be
  // waiting, so an idle pass must not read it again (one system call per pass saved).
  struct CountingLink : public ScriptedLink {
    int reads = 0;
    bool ByteReady() override {
      ++reads;
      return ScriptedLink::ByteReady();
    }
    bool ByteBuffered() override { return ScriptedLink::ByteReady(); }  // no read, as a ring
    int Descriptor() override { return 0; }
  } link;
  struct EndsAfter : public WaitGuard {
    int ticks = 0;
    void BeginWait() override {}
    void IdleTick() override {
      if (++ticks == 10) EndProgram();
    }
  } guard;
  Door.Link = &link;
  Door.Guard = &guard;
  EXPECT_THROW(DoorReadKey(), ProgramEnd);
  EXPECT_EQ(guard.ticks, 10);
  EXPECT_EQ(link.reads, 1);  // the first look only; the test waiter's polls all time out

  // A poll that finds the line readable makes the next pass look at it.
  struct TypesOnThirdPoll : public host::TestWaiter {
    ScriptedLink* link;
    int polls = 0;
    bool WaitReadable(const std::vector<int>& fds, int ms) override {
      TestWaiter::WaitReadable(fds, ms);
      if (++polls < 3) return false;
      link->Type("q");
      return true;
    }
  } waiter;
  waiter.link = &link;
  host::Seam.Sleeper = &waiter;
  guard.ticks = -100;
  link.reads = 0;
  EXPECT_EQ(DoorReadKey(), 'q');
  EXPECT_EQ(link.reads, 2);
  host::Seam.Sleeper = &env.waiter;
}

// Control bytes, NUL and 255 all come through DoorReadKey as they are; editing belongs to
// DoorReadLine. Values from 128 up must come back positive, not as a negative char.
TEST_F(ConsoleTest, EveryCallerByteReachesTheGameUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  env.link.Type(all);
  for (int b = 0; b < 256; ++b) ASSERT_EQ(DoorReadKey(), b);
}

}  // namespace

#include "tests/support/caller_screen.h"
#include "tests/support/doubles.h"
#include "host/seams.h"

namespace {

TEST_F(ConsoleTest, CallerTerminalShowsWhatTheLocalScreenShows) {
  DoorClearScreen();
  DoorGotoXY(28, 1);
  DoorSetColor(13, 0);
  DoorWrite("-  M a i n  M e n u  -");
  DoorGotoXY(1, 3);
  DoorSetColor(12, 8);
  DoorWriteLn("blink");
  DoorSetColor(14, 1);
  DoorWrite("yellow");
  CallerScreen caller;
  caller.Feed(env.link.Sent());
  EXPECT_EQ(caller.Text(28, 1, 22), "-  M a i n  M e n u  -");
  EXPECT_EQ(caller.Attribute(28, 1), 13);
  EXPECT_EQ(caller.Attribute(1, 3), 0x8C);
  EXPECT_EQ(caller.Text(1, 4, 6), "yellow");
  EXPECT_EQ(caller.Attribute(1, 4), 0x1E);
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(caller.Row(r), env.Row(r)) << r;
    for (int c = 1; c <= 30; ++c) {
      // Colours are compared on written cells only, as a blank may carry another attribute on each
      // side without looking different in its text.
      if (Door.Screen.At(c, r).Char != ' ') {
        EXPECT_EQ(caller.Attribute(c, r), Door.Screen.At(c, r).Attr) << c << "," << r;
      }
    }
  }
  EXPECT_EQ(caller.CursorColumn(), Door.Screen.WhereX());
  EXPECT_EQ(caller.CursorRow(), Door.Screen.WhereY());
}

}  // namespace
