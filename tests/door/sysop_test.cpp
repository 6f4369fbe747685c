#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "door/caller.h"
#include "door/console.h"
#include "door/exit.h"
#include "door/guard.h"
#include "door/link.h"
#include "door/startup.h"
#include "door/sysop.h"
#include "host/keyboard.h"
#include "host/signals.h"
#include "tests/support/caller_screen.h"
#include "tests/support/door_fixture.h"
#include "host/seams.h"

namespace {

host::DateTime At(int h, int m, int s) { return host::DateTime{2026, 12, 22, 2, h, m, s, 0}; }

// The sysop's keys in order. Keys queued after a gate wait until the caller's script has been
// read, so a test can let the caller type between the sysop's keys; a checkpoint runs a check
// at its place in the order.
class SysopKeyboard : public host::LocalKeyboard {
 public:
  explicit SysopKeyboard(ScriptedLink& link) : link_(link) {}
  // Each key is stamped with the gate as it stands now, so a later AfterCaller does not hold back
  // keys queued before it. The loop variable is unsigned so that bytes above 127 keep their value.
  void Type(const std::string& keys) {
    for (unsigned char k : keys) entries_.push_back({k, gate_, {}});
  }
  // An extended key arrives as two reads, a 0 and then the scan code. Both halves carry the same
  // gate, so the pair is not split by the wait for the caller.
  void Extended(uint8_t scan) {
    entries_.push_back({0, gate_, {}});
    entries_.push_back({scan, gate_, {}});
  }
  // The gate stays up for the rest of the test; nothing lowers it. Everything queued from here on
  // waits for the caller's script.
  void AfterCaller() { gate_ = true; }
  // The key value 0 is a filler: KeyWaiting takes the entry off the queue before ReadKey can hand
  // it out.
  void Checkpoint(std::function<void()> check) { entries_.push_back({0, gate_, std::move(check)}); }
  // Looking for a key is also what runs the checkpoints: those at the front run in turn until a
  // real key, a closed gate or the end of the queue is reached. A gated checkpoint waits just as a
  // gated key does. A checkpoint the door never polls as far as does not run at all, so tests
  // queue a last key after it and check that this key comes back.
  bool KeyWaiting() override {
    while (!entries_.empty() && entries_.front().check && Open()) {
      // The check is moved out and its entry removed before it is called, so a check that makes
      // the door look at the keyboard again meets the next entry and not itself.
      auto check = std::move(entries_.front().check);
      entries_.pop_front();
      check();
    }
    return !entries_.empty() && Open();
  }
  uint8_t ReadKey() override {
    // Going through KeyWaiting runs checkpoints standing in front and respects the gate, so a read
    // with nothing ready gives 0 and leaves the queue alone.
    if (!KeyWaiting()) return 0;
    uint8_t k = entries_.front().key;
    entries_.pop_front();
    return k;
  }
  bool Empty() const { return entries_.empty(); }

 private:
  struct Entry {
    uint8_t key;
    bool gated;
    std::function<void()> check;
  };
  // Looks at the front entry without testing for an empty queue, so callers must test that first,
  // as KeyWaiting does in both its conditions.
  bool Open() const { return !entries_.front().gated || link_.Pending() == 0; }
  ScriptedLink& link_;
  std::deque<Entry> entries_;
  bool gate_ = false;
};

// Counts waits; a door that would wait for ever with nothing left to read fails instead.
class CountingGuard : public WaitGuard {
 public:
  void BeginWait() override { ++begins; }
  void IdleTick() override {
    // The count is not reset by BeginWait, so the 10000 passes are a budget for the guard's whole
    // life, and pass 10001 throws. Without this a script that runs dry would hang the test run.
    if (++ticks > 10000) throw std::runtime_error("the door waited with nothing left to read");
  }
  int begins = 0, ticks = 0;
};

// Sees every sysop key before the real handler does.
class KeySpy : public SysopKey {
 public:
  // Counts first and then passes the key on, so a test sees the real effect of the key as well as
  // the number of calls.
  void HandleSysopKey(uint8_t scan) override {
    ++calls;
    SysopKeyHandler().HandleSysopKey(scan);
  }
  int calls = 0;
};

// The search resumes one character after each hit, so overlapping matches count separately: "aa"
// is found twice in "aaa".
size_t Count(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

class SysopTest : public ::testing::Test {
 protected:
  SysopTest() : keys(env.link) {}
  void SetUp() override {
    Sysop = SysopState{};
    env.clock.Set(At(10, 0, 0));
    MarkStartTime();
    CallerInfo.UserName = "Sam Spade";
    CallerInfo.SecurityLevel = 25;
    Door.Keyboard = &keys;
    Door.Keys = &SysopKeyHandler();
    Door.Guard = &guard;
    InstallConsoleHooks();
  }

  // Columns and rows count from 1, and RowText takes the last column inclusively, hence the -1:
  // column 66 with length 15 reads columns 66 to 80.
  std::string Local(int column, int row, int length) const {
    return Door.Screen.RowText(row, column, column + length - 1);
  }
  // Replays all bytes sent since the last ClearSent into a fresh caller's terminal, so it shows
  // the state at the moment of the call. The next call rebuilds the same object; a test that needs
  // an earlier picture feeds a CallerScreen of its own.
  CallerScreen& Caller() {
    caller_.emplace();
    caller_->Feed(env.link.Sent());
    return *caller_;
  }

  // Must stay declared before keys: members are built in this order, and the keyboard takes a
  // reference to env.link in its constructor.
  DoorTestEnv env;
  SysopKeyboard keys;
  CountingGuard guard;
  std::optional<CallerScreen> caller_;
};

// ---------------------------------------------------------------------------------------
// Status line

TEST_F(SysopTest, CallerFactsStandAtTheirColumnsInBlackOnGrey) {
  Sysop.StatusTitle = "Duskmoor Town Square";  // 20 characters
  ASSERT_EQ(Sysop.StatusTitle.size(), 20u);
  // Twelve and a half minutes count as 12 whole ones, so with a limit of 60 the line shows 12 on
  // and 48 left.
  env.clock.AdvanceMs((12 * 60 + 30) * 1000);
  // A colour and a cursor place unlike those of the status line, so the checks at the end notice
  // if drawing fails to put either back.
  Door.CurrentAttribute = 0x1E;
  Door.Screen.GotoXY(7, 9);
  DrawStatusLine(true);

  EXPECT_EQ(Local(1, 24, 12), " Sam Spade  ");
  EXPECT_EQ(Local(30, 24, 20), "Duskmoor Town Square");
  EXPECT_EQ(Local(29, 24, 1), " ");
  EXPECT_EQ(Local(66, 24, 15), "Time On  :  12 ");
  EXPECT_EQ(Local(2, 25, 18), "Security Level: 25");
  EXPECT_EQ(Local(33, 25, 15), "[HOME] For Help");
  EXPECT_EQ(Local(66, 25, 15), "Time Left : 48 ");
  for (int r = 24; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(Door.Screen.At(c, r).Attr, 0x70) << c << "," << r;
  // Only the local grid: the caller got nothing, and the door window is as it was.
  EXPECT_EQ(env.link.Sent(), "");
  EXPECT_EQ(Door.Screen.WhereX(), 7);
  EXPECT_EQ(Door.Screen.WhereY(), 9);
  EXPECT_EQ(Door.CurrentAttribute, 0x1E);
  EXPECT_TRUE(Door.Screen.CursorVisible);
}

TEST_F(SysopTest, SpeedIsCentredAroundColumn55) {
  const struct {
    int32_t speed;
    std::string shown;
  } cases[] = {{0, "(LOCAL)"}, {2400, "(2400)"}, {19200, "(19200)"}, {38400, "(38400)"}};
  for (const auto& c : cases) {
    CallerInfo.ConnectSpeed = c.speed;
    DrawStatusLine(true);
    // The text starts at 55 minus half its length, rounded down. Lengths 6 and 7 both give 3, so
    // all four speeds start at column 52, with a blank on each side from column 51.
    EXPECT_EQ(Local(51, 25, c.shown.size() + 2), " " + c.shown + " ") << c.speed;
  }
}

TEST_F(SysopTest, HelpLayoutShowsTheKeysAndNothingElse) {
  // The caller facts are drawn first so that the help layout has something to clear away; on an
  // empty row a missing clear would go unseen.
  DrawStatusLine(true);
  Sysop.HelpMode = true;
  DrawStatusLine(true);
  EXPECT_EQ(Local(2, 24, 19), "[F6] Take 5 Minutes");
  EXPECT_EQ(Local(30, 24, 21), "[ALT]+[D] Drop To DOS");
  EXPECT_EQ(Local(65, 24, 14), "[F9] Quit Door");
  EXPECT_EQ(Local(2, 25, 19), "[F7] Give 5 Minutes");
  EXPECT_EQ(Local(30, 25, 15), "[F10] Chat Mode");
  // Cleared first: nothing of the caller facts is left between the fields.
  std::string row24 = Door.Screen.RowText(24), row25 = Door.Screen.RowText(25);
  // The gaps between the fields: columns 21-29, 51-64 and 79-80. The three texts fill columns
  // 2-20, 30-50 and 65-78.
  EXPECT_EQ(row24.substr(20, 9) + row24.substr(50, 14) + row24.substr(78), std::string(9 + 14 + 2, ' '));
  EXPECT_EQ(row25.substr(20, 9) + row25.substr(45), std::string(9 + 35, ' '));
}

TEST_F(SysopTest, WithoutClearingAShorterValueLeavesTheTailOfTheLongerOne) {
  CallerInfo.UserName = "Bartholomew";
  DrawStatusLine(true);
  CallerInfo.UserName = "Al";
  DrawStatusLine(false);
  // The name is written with a blank on each side, from column 1. The blank after "Al" falls on
  // column 4 and covers the "r" of the longer name, so what is left starts with the "t" in column
  // 5.
  EXPECT_EQ(Local(2, 24, 11), "Al tholomew");
  DrawStatusLine(true);
  EXPECT_EQ(Local(2, 24, 11), "Al         ");
}

TEST_F(SysopTest, ALongNameIsCutAtTheEdgeAndNeverScrolls) {
  DoorWrite("window text");
  CallerInfo.UserName = std::string(120, 'N');
  Sysop.StatusTitle = std::string(200, 'T');
  DrawStatusLine(true);
  // The window's first row still standing on row 1 shows that the overlong texts did not wrap at
  // the bottom of the screen and push everything up.
  EXPECT_EQ(env.Row(1), "window text");
  EXPECT_EQ(Door.Screen.WhereY(), 1);
  EXPECT_EQ(Local(80, 24, 1), "T");
}

// ---------------------------------------------------------------------------------------
// Function keys

// An 80-column status row: blanks, with each text at its column.
std::string StatusRow(const std::vector<std::pair<int, std::string>>& fields) {
  // Columns count from 1. A text must end by column 80, since replacing past the end would make
  // the row longer than 80 and no comparison could match.
  std::string row(80, ' ');
  for (const auto& [column, text] : fields) row.replace(static_cast<size_t>(column - 1), text.size(), text);
  return row;
}

TEST_F(SysopTest, HomeTwiceReturnsToTheCallerFactsClearedEachTime) {
  CallerInfo.TimeLimit = 60;
  // Every cell of both rows: the fields of one layout and blanks, so nothing of the other
  // layout may stand between them (each has fields the other writes no text over).
  const std::string facts24 = StatusRow({{2, "Sam Spade "}, {66, "Time On  :   0"}});
  const std::string facts25 =
      StatusRow({{2, "Security Level: 25"}, {33, "[HOME] For Help"}, {52, "(38400)"}, {66, "Time Left : 60"}});
  const std::string help24 = StatusRow({{2, "[F6] Take 5 Minutes"}, {30, "[ALT]+[D] Drop To DOS"}, {65, "[F9] Quit Door"}});
  const std::string help25 = StatusRow({{2, "[F7] Give 5 Minutes"}, {30, "[F10] Chat Mode"}});
  DrawStatusLine(true);
  ASSERT_EQ(Door.Screen.RowText(24), facts24);
  ASSERT_EQ(Door.Screen.RowText(25), facts25);
  keys.Extended(host::kScanHome);
  // Queued between the two Home keys, so it sees the help layout after the first has been handled
  // and before the second is read.
  keys.Checkpoint([&] {
    EXPECT_TRUE(Sysop.HelpMode);
    EXPECT_EQ(Door.Screen.RowText(24), help24);
    EXPECT_EQ(Door.Screen.RowText(25), help25);
  });
  keys.Extended(host::kScanHome);
  keys.Type("k");
  EXPECT_EQ(DoorReadKey(), 'k');
  EXPECT_FALSE(Sysop.HelpMode);
  EXPECT_EQ(Door.Screen.RowText(24), facts24);
  EXPECT_EQ(Door.Screen.RowText(25), facts25);
  EXPECT_EQ(guard.begins, 3);  // each sysop key starts the wait afresh
  EXPECT_EQ(env.link.Sent(), "");
}

TEST_F(SysopTest, F6WithThreeMinutesLeftEndsTheCallAtTheNextIdlePass) {
  // The real guard is needed here, because the counting one knows nothing of the time limit. The
  // line is kept up as well, so that the lapsed time and not a lost carrier ends the call: 3 - 5
  // leaves -2 minutes.
  Door.Guard = &DoorGuard();
  env.link.HangUpWhenDone(false);
  CallerInfo.TimeLimit = 3;
  keys.Extended(host::kScanF6);
  EXPECT_THROW(DoorReadKey(), ProgramEnd);
  EXPECT_EQ(CallerInfo.TimeLimit, -2);
  EXPECT_EQ(Local(66, 25, 14), "Time Left : -2");
  EXPECT_TRUE(env.ScreenHas("Sorry, your time has expired!"));
  EXPECT_TRUE(Caller().Has("Sorry, your time has expired!"));
}

TEST_F(SysopTest, F7GivesFiveMinutesAndTheWaitGoesOn) {
  keys.Extended(host::kScanF7);
  keys.Type("y");
  EXPECT_EQ(DoorReadKey(), 'y');
  EXPECT_EQ(CallerInfo.TimeLimit, 65);
  EXPECT_EQ(Local(66, 25, 14), "Time Left : 65");
}

// A BBS giving unlimited time writes a number the 16-bit limit is clipped to; the sysop's
// five minutes more must not turn it into no time at all (nor five less into all of it).
// Each wait runs until the guard ends it: by the idle limit while time is left, else at once.
TEST_F(SysopTest, TimeKeysStopAtTheSixteenBitLimitsInsteadOfWrappingRound) {
  Door.Guard = &DoorGuard();
  env.link.HangUpWhenDone(false);
  struct Case {
    int16_t Limit;
    uint8_t Scan;
    int16_t Want;
    const char* Ending;
  } cases[] = {
      {32767, host::kScanF7, 32767, "Keyboard input time has expired!"},
      {32765, host::kScanF7, 32767, "Keyboard input time has expired!"},
      {-32768, host::kScanF6, -32768, "Sorry, your time has expired!"},
  };
  // In 16 bits, 32767 + 5 would wrap to -32764 and end the call at once, while -32768 - 5 would
  // wrap to 32763. The 32765 case starts below the limit and must still stop at it. The ending
  // text tells which rule closed the wait, and the sent bytes are cleared each time so that text
  // belongs to this case.
  for (const Case& c : cases) {
    env.link.ClearSent();
    CallerInfo.TimeLimit = c.Limit;
    keys.Extended(c.Scan);
    EXPECT_THROW(DoorReadKey(), ProgramEnd) << c.Limit;
    EXPECT_EQ(CallerInfo.TimeLimit, c.Want) << c.Limit;
    EXPECT_TRUE(Caller().Has(c.Ending)) << c.Limit;
  }
}

TEST_F(SysopTest, F9EndsTheDoorWithoutAWordToTheCaller) {
  DoorWrite("menu");
  // Drops the menu text, so the empty check below covers only what F9 itself sends.
  env.link.ClearSent();
  keys.Extended(host::kScanF9);
  EXPECT_THROW(DoorReadKey(), ProgramEnd);
  EXPECT_EQ(env.link.Sent(), "");
}

TEST_F(SysopTest, EveryOtherExtendedKeyIsIgnored) {
  const uint8_t others[] = {0x3B, 0x3C, 0x42, 0x85, 0x86, 0x48, 0x4B, 0x4F, 0x53, 0x10, 0x2D, 0x59, 0x00};
  for (uint8_t scan : others) keys.Extended(scan);
  keys.Type("q");
  EXPECT_EQ(DoorReadKey(), 'q');
  EXPECT_EQ(CallerInfo.TimeLimit, 60);
  EXPECT_FALSE(Sysop.HelpMode);
  EXPECT_EQ(env.link.Sent(), "");
  // One wait for the call itself and one for each of the 13 ignored keys, 14 in all: an ignored
  // sysop key still starts the wait afresh.
  EXPECT_EQ(guard.begins, 1 + static_cast<int>(sizeof others));
}

// ---------------------------------------------------------------------------------------
// Chat

TEST_F(SysopTest, ChatScreenIsSplitByADoubleLine) {
  // Text is put in both halves, at rows 1 and 12, so that the blank rows seen in the chat prove
  // both were cleared.
  DoorGotoXY(1, 1);
  DoorWrite("the menu that was there");
  DoorGotoXY(1, 12);
  DoorWrite("more of it");
  keys.Extended(host::kScanF10);
  keys.Checkpoint([&] {
    EXPECT_TRUE(Sysop.InChat);
    CallerScreen& c = Caller();
    for (int r : {1, 12}) {
      EXPECT_EQ(c.Row(r), "") << r;
      EXPECT_EQ(env.Row(r), "") << r;
    }
    std::string line(80, static_cast<char>(205));
    // Index 32 is column 33, so the 13 characters of the title stand in columns 33 to 45.
    line.replace(32, 13, "[ Chat Mode ]");
    EXPECT_EQ(Door.Screen.RowText(11), line);
    // Finding 80 of these bytes in a row shows that the whole line went out first and the title
    // was written over it afterwards; a line sent around the title would not match.
    EXPECT_NE(env.link.Sent().find(std::string(80, static_cast<char>(205))), std::string::npos);
    EXPECT_EQ(c.Text(33, 11, 13), "[ Chat Mode ]");
    EXPECT_EQ(c.Attribute(1, 11), 0x0E);
    EXPECT_EQ(c.Attribute(35, 11), 0x0A);
    EXPECT_EQ(c.CursorColumn(), 1);
    EXPECT_EQ(c.CursorRow(), 1);
  });
  // The ESC ends the chat and the key after it ends the wait, which is how DoorReadKey gets to
  // return. The other chat tests close the same way.
  keys.Type("\x1bz");
  EXPECT_EQ(DoorReadKey(), 'z');
  EXPECT_FALSE(Sysop.InChat);
}

TEST_F(SysopTest, BothSidesTypeInTheirOwnHalfAndColour) {
  keys.Extended(host::kScanF10);
  keys.Type("Hello");
  // "Hello" can be typed while the caller's bytes are still unread, but " there" waits for them.
  // It must then continue on row 1, although the caller's text has moved the cursor to the lower
  // half in between.
  keys.AfterCaller();
  keys.Type(" there");
  keys.Checkpoint([&] {
    CallerScreen& c = Caller();
    for (int row : {1, 12}) EXPECT_EQ(env.Row(row), c.Row(row));
    EXPECT_EQ(c.Row(1), "Hello there");
    EXPECT_EQ(c.Row(12), "Hi sysop");
    EXPECT_EQ(env.Row(13), "\x1b" "bye");  // shown, not obeyed
    EXPECT_EQ(c.Attribute(1, 1), 0x0F);
    EXPECT_EQ(c.Attribute(1, 12), 0x0B);
    EXPECT_EQ(Door.Screen.At(1, 12).Attr, 0x0B);
    EXPECT_TRUE(Sysop.InChat);  // the caller's ESC did not end it
  });
  keys.Type("\x1b" "z");
  // The caller's form feed is ignored; the caller has no end key.
  env.link.Type("Hi\x0c sysop\r\x1b" "bye");
  EXPECT_EQ(DoorReadKey(), 'z');
}

TEST_F(SysopTest, AWordTypedPastColumn79MovesToTheNextRow) {
  keys.Extended(host::kScanF10);
  // The word starts in column 72, so its eighth letter, "i", fills column 79 and "j" is the first
  // that does not fit. The whole word then moves to row 2, and its ten letters leave the cursor in
  // column 11.
  keys.Type(std::string(70, 'a') + " " + "bcdefghijk");
  keys.Checkpoint([&] {
    CallerScreen& c = Caller();
    EXPECT_EQ(env.Row(1), std::string(70, 'a'));
    EXPECT_EQ(env.Row(2), "bcdefghijk");
    EXPECT_EQ(c.Row(1), std::string(70, 'a'));
    EXPECT_EQ(c.Row(2), "bcdefghijk");
    EXPECT_EQ(c.CursorColumn(), 11);
  });
  keys.Type("\x1bz");
  EXPECT_EQ(DoorReadKey(), 'z');
}

TEST_F(SysopTest, ABlankAtColumn79StartsTheNextRowWithoutBeingWritten) {
  keys.Extended(host::kScanF10);
  // The blank would fall on column 79. It ends the row instead, and row 2 starts with "xy" and not
  // with a blank.
  keys.Type(std::string(78, 'b') + " xy");
  keys.Checkpoint([&] {
    CallerScreen& c = Caller();
    EXPECT_EQ(Door.Screen.RowText(1), std::string(78, 'b') + "  ");
    EXPECT_EQ(env.Row(2), "xy");
    EXPECT_EQ(c.Row(1), std::string(78, 'b'));
    EXPECT_EQ(c.Row(2), "xy");
  });
  keys.Type("\x1bz");
  EXPECT_EQ(DoorReadKey(), 'z');
}

TEST_F(SysopTest, ARowWithoutABlankBreaksWhereItIsFull) {
  keys.Extended(host::kScanF10);
  // There is no blank to break at, so nothing is carried over: 79 letters stay on the row and "d"
  // opens the next.
  keys.Type(std::string(79, 'c') + "de");
  keys.Checkpoint([&] {
    EXPECT_EQ(env.Row(1), std::string(79, 'c'));
    EXPECT_EQ(env.Row(2), "de");
    EXPECT_EQ(Caller().Row(2), "de");
  });
  keys.Type("\x1bz");
  EXPECT_EQ(DoorReadKey(), 'z');
}

TEST_F(SysopTest, ChatSplitWordErasesTheWordAndCarriesItOver) {
  std::string line = std::string(74, 'x') + " word";
  DoorGotoXY(1, 3);
  DoorWrite(line);
  // The line is full at 79 characters: 74, a blank and the four of "word". The word is erased from
  // columns 76-79 and comes back with the new key added, for the caller to write on the next row.
  EXPECT_EQ(ChatSplitWord(line, 's'), "words");
  EXPECT_EQ(env.Row(3), std::string(74, 'x'));
  EXPECT_EQ(Door.Screen.WhereX(), 75);  // back on the blank before the word
  CallerScreen c;
  c.Feed(env.link.Sent());
  EXPECT_EQ(c.Row(3), std::string(74, 'x'));
  EXPECT_EQ(c.CursorColumn(), 75);
  // A typed blank ends the word where it stands, so there is nothing to carry over.
  EXPECT_EQ(ChatSplitWord(line, ' '), "");
}

TEST_F(SysopTest, TheEleventhSysopLineScrollsTheSysopHalf) {
  keys.Extended(host::kScanF10);
  for (int i = 1; i <= 10; ++i) keys.Type("line " + std::to_string(i) + "\r");
  keys.Type("line 11");
  keys.Checkpoint([&] {
    CallerScreen& c = Caller();
    for (int r = 1; r <= 4; ++r) {
      EXPECT_EQ(env.Row(r), "line " + std::to_string(r + 6));
      EXPECT_EQ(c.Row(r), "line " + std::to_string(r + 6));
    }
    EXPECT_EQ(env.Row(5), "line 11");
    EXPECT_EQ(c.Row(5), "line 11");
    for (int r = 6; r <= 10; ++r) {
      EXPECT_EQ(env.Row(r), "");
      EXPECT_EQ(c.Row(r), "");
    }
    EXPECT_EQ(c.CursorRow(), 5);
    EXPECT_EQ(c.CursorColumn(), 8);
    EXPECT_NE(c.Row(11).find("Chat Mode"), std::string::npos);
  });
  keys.Type("\x1bz");
  EXPECT_EQ(DoorReadKey(), 'z');
}

TEST_F(SysopTest, TheEleventhCallerLineScrollsTheCallerHalf) {
  keys.Extended(host::kScanF10);
  // Holds the check back until all eleven of the caller's lines, queued further down, have been
  // read from the link.
  keys.AfterCaller();
  keys.Checkpoint([&] {
    CallerScreen& c = Caller();
    for (int r = 12; r <= 15; ++r) EXPECT_EQ(c.Row(r), "caller " + std::to_string(r - 5));
    EXPECT_EQ(c.Row(16), "caller 11");
    EXPECT_EQ(env.Row(16), "caller 11");
    EXPECT_EQ(c.Row(17), "");
    EXPECT_EQ(c.Row(21), "");
    EXPECT_EQ(c.Attribute(1, 12), 0x0B);
  });
  keys.Type("\x1bz");
  for (int i = 1; i <= 10; ++i) env.link.Type("caller " + std::to_string(i) + "\r");
  env.link.Type("caller 11");
  EXPECT_EQ(DoorReadKey(), 'z');
}

TEST_F(SysopTest, F10InsideTheChatIsIgnored) {
  keys.Extended(host::kScanF10);
  keys.Type("ab");
  keys.Extended(host::kScanF10);
  keys.Type("cd");
  keys.Checkpoint([&] { EXPECT_EQ(env.Row(1), "abcd"); });
  keys.Type("\x1bz");
  EXPECT_EQ(DoorReadKey(), 'z');
  // The title sent once means that the second F10 did not draw the chat screen again; the row
  // reading "abcd" shows that the typing went on undisturbed.
  EXPECT_EQ(Count(env.link.Sent(), " Chat Mode "), 1u);
  EXPECT_FALSE(Sysop.InChat);
}

TEST_F(SysopTest, ACallerWhoHangsUpDuringTheChatEndsTheCall) {
  Door.Guard = &DoorGuard();
  keys.Extended(host::kScanF10);
  env.link.Type("bye");  // then the script is used up and the caller hangs up
  EXPECT_THROW(DoorReadKey(), ProgramEnd);
  EXPECT_TRUE(env.ScreenHas("Loss of Carrier Detected!  Returning to BBS!"));
  EXPECT_FALSE(Sysop.InChat);
}

TEST_F(SysopTest, AHangUpSignalDuringAQuietChatEndsTheCall) {
  Door.Guard = &DoorGuard();
  env.link.HangUpWhenDone(false);  // the line still has carrier; the signal alone counts
  keys.Extended(host::kScanF10);
  keys.Checkpoint([] {
    host::Seam.Hangup = true;
    host::Seam.Terminate = false;
  });
  EXPECT_THROW(DoorReadKey(), ProgramEnd);
  host::Seam.Hangup = false;
  host::Seam.Terminate = false;
  EXPECT_NE(env.link.Sent().find(" Chat Mode "), std::string::npos);
  EXPECT_FALSE(Sysop.InChat);
}

// Draws a door screen with colours, a nearly full row 23 and the cursor at (10, 7).
void DrawDoorScreen() {
  DoorClearScreen();
  DoorSetColor(14, 1);
  DoorWrite("  The Town Square  ");
  DoorSetColor(7, 0);
  DoorGotoXY(3, 5);
  DoorWrite("(B)ank  (C)asino  (G)ym");
  DoorGotoXY(1, 23);
  DoorSetColor(10, 0);
  DoorWrite(std::string(76, '-') + "XYW");  // columns 1-79
  DoorGotoXY(10, 7);
  // Set last, after the final text, so no cell is drawn in this colour. Only the door's current
  // attribute holds it, 0x1C (12 on 1), and a repaint has to bring it back separately.
  DoorSetColor(12, 1);
}

TEST_F(SysopTest, AfterTheChatBothScreensShowTheDoorWindowAgain) {
  DrawDoorScreen();
  CallerScreen before;
  before.Feed(env.link.Sent());
  // A full copy of the local grid, compared later cell by cell, glyph and attribute together.
  host::TextScreen localBefore = Door.Screen;

  keys.Extended(host::kScanF10);
  keys.Type("some chat\rmore chat");
  keys.AfterCaller();
  keys.Type("\x1bz");
  env.link.Type("caller talk");
  EXPECT_EQ(DoorReadKey(), 'z');

  CallerScreen& after = Caller();
  for (int r = 1; r <= 22; ++r) {
    EXPECT_EQ(after.Row(r), before.Row(r)) << r;
    EXPECT_EQ(env.Row(r), std::string(before.Row(r))) << r;
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(after.Attribute(c, r), before.Attribute(c, r)) << c << "," << r;
      ASSERT_EQ(Door.Screen.At(c, r), localBefore.At(c, r)) << c << "," << r;
    }
  }
  // Row 23 without its two last cells: the caller's screen must not scroll.
  EXPECT_EQ(after.Text(1, 23, 78), before.Text(1, 23, 78));
  // The "W" drawn in column 79 is lost to the caller: the repaint stops at column 78, and the
  // cleared cells stay blank.
  EXPECT_EQ(after.Text(79, 23, 2), "  ");
  EXPECT_EQ(Local(1, 23, 78), before.Text(1, 23, 78));
  EXPECT_EQ(after.Attribute(77, 23), 0x0A);
  EXPECT_EQ(after.CursorColumn(), 10);
  EXPECT_EQ(after.CursorRow(), 7);
  EXPECT_EQ(Door.Screen.WhereX(), 10);
  EXPECT_EQ(Door.Screen.WhereY(), 7);
  EXPECT_EQ(Door.CurrentAttribute, 0x1C);
  EXPECT_FALSE(Sysop.InChat);
}

// A cell can hold the glyph of a control byte (the PC's screen shows one for each). Sent
// back as it is, ESC would start a sequence and BS or CR would move the caller's cursor, so
// every cell after it would land in the wrong place; such a cell goes back as a blank.
TEST_F(SysopTest, ControlGlyphsInTheDoorWindowAreRepaintedAsBlanksAfterTheChat) {
  DrawDoorScreen();
  const uint8_t controls[] = {27, 8, 13, 10, 12, 9, 7, 0, 127};
  std::string want(80, ' ');
  int column = 1;
  for (uint8_t b : controls) {
    // The glyph, then text that a control byte sent raw would move or swallow.
    Door.Screen.At(column, 3) = host::Cell{b, 0x07};
    // After ESC comes "[2J", which would clear the caller's screen if the ESC went out raw. The
    // others get a "Z" and their own number, such as "Z13", so a cursor that moved shows up as
    // text in the wrong place.
    const std::string after = b == 27 ? "[2J" : "Z" + std::to_string(b);
    for (size_t i = 0; i < after.size(); ++i)
      Door.Screen.At(column + 1 + static_cast<int>(i), 3) = host::Cell{static_cast<uint8_t>(after[i]), 0x07};
    // Column counts from 1 and the string from 0, so index column is the cell just right of the
    // glyph. The glyph's own cell stays a blank in the expected row.
    want.replace(static_cast<size_t>(column), after.size(), after);
    column += 1 + static_cast<int>(after.size()) + 1;
  }
  Door.Screen.At(1, 9) = host::Cell{'k', 0x07};  // below, to see nothing was cleared
  // The glyphs and the "k" were put straight into the local grid and never sent, so this picture
  // lacks them. Rows 3 and 9 are therefore checked against fixed text and only the others against
  // it.
  CallerScreen before;
  before.Feed(env.link.Sent());

  keys.Extended(host::kScanF10);
  keys.Type("\x1bz");
  EXPECT_EQ(DoorReadKey(), 'z');

  CallerScreen& after = Caller();
  EXPECT_EQ(after.Text(1, 3, 80), want);
  EXPECT_EQ(after.Text(1, 9, 1), "k");
  EXPECT_EQ(after.Row(1), before.Row(1));
  EXPECT_EQ(after.Row(23).substr(0, 78), before.Row(23).substr(0, 78));
  EXPECT_EQ(after.CursorColumn(), 10);
  EXPECT_EQ(after.CursorRow(), 7);
}

TEST_F(SysopTest, RepaintNeverWritesTheLastTwoCellsOfRow23) {
  ScreenCopy copy{};
  // A copy holds two bytes for each cell, the character and then its attribute, row after row.
  for (size_t i = 0; i < copy.size(); i += 2) {
    copy[i] = '#';
    copy[i + 1] = 0x07;
  }
  DoorClearScreen();
  env.link.ClearSent();
  RepaintFromCopy(copy);
  CallerScreen c;
  c.Feed(env.link.Sent());
  // 22 full rows and 78 cells of row 23 make 1838.
  EXPECT_EQ(Count(env.link.Sent(), "#"), 22u * 80 + 78);
  EXPECT_EQ(c.Row(1), std::string(80, '#'));
  EXPECT_EQ(c.Row(23), std::string(78, '#'));
  EXPECT_EQ(c.Row(24), "");  // nothing scrolled
}

TEST_F(SysopTest, ScreenRectanglesCopyRowByRow) {
  Door.Screen.At(3, 2) = host::Cell{'A', 0x1F};
  Door.Screen.At(4, 2) = host::Cell{'B', 0x2E};
  Door.Screen.At(3, 3) = host::Cell{'C', 0x07};
  ScreenCopy band{};
  SaveScreenRect(3, 2, 4, 3, band);
  EXPECT_EQ(band[0], 'A');
  EXPECT_EQ(band[1], 0x1F);
  EXPECT_EQ(band[2], 'B');
  EXPECT_EQ(band[3], 0x2E);
  // The rectangle is packed without gaps: two cells of two bytes make 4 bytes a row, so row 3
  // starts at index 4.
  EXPECT_EQ(band[4], 'C');
  ScreenCopy whole{};
  SaveScreenRect(1, 1, 80, 25, whole);
  // A whole-screen copy has 160 bytes a row, so column 4 of row 2 is at 160 + 6 = 166.
  EXPECT_EQ(whole[(2 - 1) * 160 + (4 - 1) * 2], 'B');
  Door.Screen.ClearWindow(7);
  RestoreScreenRect(3, 2, 4, 3, band);
  EXPECT_EQ(Door.Screen.At(4, 2), (host::Cell{'B', 0x2E}));
  EXPECT_EQ(Door.Screen.At(3, 3), (host::Cell{'C', 0x07}));
  SaveScreenRect(0, 1, 81, 25, band);  // outside the screen: nothing happens
}

// ---------------------------------------------------------------------------------------
// Shell

class ShellTest : public SysopTest {
 protected:
  void SetUp() override {
    SysopTest::SetUp();
    for (const char* name : {"COMSPEC", "SHELL"}) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    dir_ = std::filesystem::temp_directory_path() / ("dm_shell_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    marker_ = (dir_ / "ran").string();
  }
  void TearDown() override {
    for (auto& [name, v] : saved_) {
      if (v) setenv(name.c_str(), v->c_str(), 1);
      else unsetenv(name.c_str());
    }
    std::filesystem::remove_all(dir_);
  }
  // A command interpreter that notes its name and arguments, then wanders off elsewhere.
  std::string Interpreter(const std::string& name) {
    std::string path = (dir_ / name).string();
    std::ofstream f(path);
    f << "#!/bin/sh\necho \"" << name << " $#\" >> " << marker_ << "\ncd /\nexit 0\n";
    f.close();
    chmod(path.c_str(), 0700);
    return path;
  }
  std::string Ran() const {
    std::ifstream f(marker_);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

  std::map<std::string, std::optional<std::string>> saved_;
  std::filesystem::path dir_;
  std::string marker_;
};

TEST_F(ShellTest, DropToShellRunsComspecAndRepaintsTheDoorWindow) {
  setenv("COMSPEC", Interpreter("comspec").c_str(), 1);
  setenv("SHELL", Interpreter("login").c_str(), 1);
  DrawDoorScreen();
  CallerScreen before;
  before.Feed(env.link.Sent());
  // Taken before the shell so that a cell's glyph and colour can be compared afterwards; the text
  // rows are checked against the caller's picture.
  host::TextScreen localBefore = Door.Screen;
  auto cwd = std::filesystem::current_path();

  keys.Extended(host::kScanAltD);
  keys.Type("n");
  EXPECT_EQ(DoorReadKey(), 'n');

  EXPECT_EQ(Ran(), "comspec 0\n");  // COMSPEC first, with an empty command line
  EXPECT_EQ(std::filesystem::current_path(), cwd);
  std::string sent = env.link.Sent();
  size_t notice = sent.find("Your sysop has dropped to DOS.....");
  ASSERT_NE(notice, std::string::npos);
  EXPECT_NE(sent.rfind("\x1b[0;1;33;40m", notice), std::string::npos);
  EXPECT_EQ(sent.find("Type EXIT"), std::string::npos);  // the local screen's line only
  CallerScreen& after = Caller();
  for (int r = 1; r <= 22; ++r) {
    EXPECT_EQ(after.Row(r), before.Row(r)) << r;
    EXPECT_EQ(env.Row(r), before.Row(r)) << r;
  }
  EXPECT_EQ(after.Text(1, 23, 78), before.Text(1, 23, 78));
  EXPECT_EQ(after.CursorColumn(), 10);
  EXPECT_EQ(after.CursorRow(), 7);
  EXPECT_EQ(Door.Screen.WhereX(), 10);
  EXPECT_EQ(Door.Screen.WhereY(), 7);
  EXPECT_EQ(Door.CurrentAttribute, 0x1C);
  EXPECT_EQ(Local(2, 24, 9), "Sam Spade");
  EXPECT_EQ(Door.Screen.At(5, 5), localBefore.At(5, 5));
}

TEST_F(ShellTest, WithoutComspecTheLoginShellRuns) {
  // Unset on purpose, since the environment the tests run in may have one, and it would be chosen
  // before SHELL.
  unsetenv("COMSPEC");
  setenv("SHELL", Interpreter("login").c_str(), 1);
  keys.Extended(host::kScanAltD);
  keys.Type("n");
  EXPECT_EQ(DoorReadKey(), 'n');
  EXPECT_EQ(Ran(), "login 0\n");
}

TEST_F(ShellTest, AShellThatCannotStartLeavesTheDoorRunningWithItsScreen) {
  setenv("COMSPEC", (dir_ / "no-such-shell").c_str(), 1);
  DrawDoorScreen();
  CallerScreen before;
  before.Feed(env.link.Sent());
  keys.Extended(host::kScanAltD);
  keys.Type("n");
  EXPECT_EQ(DoorReadKey(), 'n');
  CallerScreen& after = Caller();
  for (int r = 1; r <= 22; ++r) {
    EXPECT_EQ(after.Row(r), before.Row(r)) << r;
    EXPECT_EQ(env.Row(r), before.Row(r)) << r;
  }
  EXPECT_EQ(Door.Screen.WhereX(), 10);
}

// The shell's copy of the screen is taken inside the chat: each gives back its own screen.
TEST_F(ShellTest, TheShellCanBeEnteredFromTheChat) {
  setenv("COMSPEC", Interpreter("comspec").c_str(), 1);
  DrawDoorScreen();
  CallerScreen before;
  before.Feed(env.link.Sent());
  keys.Extended(host::kScanF10);
  keys.Type("before");
  keys.Extended(host::kScanAltD);
  keys.Type(" after");
  keys.Checkpoint([&] {
    EXPECT_TRUE(Sysop.InChat);
    EXPECT_EQ(env.Row(1), "before after");
    EXPECT_EQ(Caller().Row(1), "before after");
  });
  keys.Type("\x1bz");
  EXPECT_EQ(DoorReadKey(), 'z');
  EXPECT_EQ(Ran(), "comspec 0\n");
  CallerScreen& after = Caller();
  for (int r = 1; r <= 22; ++r) {
    EXPECT_EQ(after.Row(r), before.Row(r)) << r;
    EXPECT_EQ(env.Row(r), before.Row(r)) << r;
  }
  EXPECT_EQ(Door.Screen.WhereX(), 10);
  EXPECT_EQ(Door.Screen.WhereY(), 7);
}

// A hang-up (or termination) that comes while the shell runs reaches the shell, and the run
// ends as soon as it has gone, through the exit chain, without a repaint for the caller.
TEST_F(ShellTest, AHangUpWhileTheShellRunsReachesItAndEndsTheRun) {
  host::InstallDoorSignals();
  for (const char* sig : {"HUP", "TERM", "INT"}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove(marker_);
    const std::string path = (dir_ / "hungup").string();
    {
      std::ofstream f(path);
      f << "#!/bin/sh\ntrap 'echo heard >> " << marker_ << "; exit 0' HUP\nkill -" << sig
        << " $PPID\ni=0\nwhile [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\necho deaf >> " << marker_ << "\n";
    }
    chmod(path.c_str(), 0700);
    setenv("COMSPEC", path.c_str(), 1);
    env.link.ClearSent();
    DrawDoorScreen();
    host::TextScreen localBefore = Door.Screen;
    keys.Extended(host::kScanAltD);
    keys.Type("n");
    EXPECT_THROW(DoorReadKey(), ProgramEnd);
    EXPECT_EQ(Ran(), "heard\n");
    const std::string sent = env.link.Sent();
    size_t notice = sent.find("Your sysop has dropped to DOS.....");
    ASSERT_NE(notice, std::string::npos);
    EXPECT_EQ(sent.find("\x1b[2J", notice), std::string::npos);  // no repaint
    for (int r = 1; r <= 23; ++r) EXPECT_EQ(Door.Screen.RowText(r), localBefore.RowText(r)) << r;  // back locally
    host::Seam.Hangup = false;
    host::Seam.Terminate = false;
    while (keys.KeyWaiting()) keys.ReadKey();  // the key typed after, never read
  }
}

// ---------------------------------------------------------------------------------------
// Security: the caller's bytes never reach the sysop keys.

// Every function key and Alt+D as a caller's terminal sends them, and as a PC terminal in
// doorway mode sends them (a 0 then the scan code).
const char* const kCallerKeySequences[] = {
    "\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~",
    "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~", "\x1b[[A", "\x1b[[E",
    "\x1b[17;2~", "\x1b[H", "\x1b[1~", "\x1bOH", "\x1b" "d", "\x1b" "D", "\xe4",
};
const uint8_t kDoorwayScans[] = {0x3B, 0x40, 0x41, 0x43, 0x44, 0x47, 0x20};

// The keys the game reads for them: each escape sequence one ESC, the rest as sent.
std::string AllCallerKeysAsRead() {
  std::string all;
  for (const char* s : kCallerKeySequences) all += s[0] == '\x1b' ? std::string("\x1b") : std::string(s);
  for (uint8_t scan : kDoorwayScans) {
    all += '\0';
    all += static_cast<char>(scan);
  }
  return all;
}

std::string AllCallerKeys() {
  std::string all;
  for (const char* s : kCallerKeySequences) all += s;
  for (uint8_t scan : kDoorwayScans) {
    // Added as a single character, because a 0 inside a C string would end it and the scan code
    // would be lost.
    all += '\0';
    all += static_cast<char>(scan);
  }
  return all;
}

class SecurityTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    setenv("COMSPEC", Interpreter("comspec").c_str(), 1);
    Door.Keys = &spy;
    Door.Keyboard = &no_keyboard;
  }
  // Reads every key the caller sent and checks each reaches the game, an escape sequence as
  // one ESC (its other bytes are no keys of their own).
  void ReadAllAndCheck(const std::string& keys) {
    std::string got;
    EXPECT_NO_THROW(for (size_t i = 0; i < keys.size(); ++i) got += static_cast<char>(DoorReadKey()));
    EXPECT_EQ(got, keys);
    EXPECT_EQ(spy.calls, 0);
    EXPECT_EQ(CallerInfo.TimeLimit, 60);
    EXPECT_FALSE(Sysop.InChat);
    EXPECT_FALSE(Sysop.HelpMode);
    EXPECT_EQ(env.link.Sent().find("Chat Mode"), std::string::npos);
    EXPECT_EQ(env.link.Sent().find("dropped to DOS"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(marker_));
  }
  KeySpy spy;
  host::NoKeyboard no_keyboard;
};

TEST_F(SecurityTest, CallerFunctionKeysOverTheScriptedLinkReachOnlyTheGame) {
  Door.Guard = &DoorGuard();
  env.link.HangUpWhenDone(false);
  std::string all = AllCallerKeys();
  env.link.Type(all);
  ReadAllAndCheck(AllCallerKeysAsRead());
}

TEST_F(SecurityTest, CallerFunctionKeysFromARealTerminalOnOurStdioReachOnlyTheGame) {
  // The caller's terminal is a pseudo-terminal whose far side the test types into, carried
  // by the same link the door uses for a caller on its standard input and output.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  auto link = MakeStdioLink(slave, slave);
  Door.Link = link.get();
  Door.Guard = &DoorGuard();
  std::string all = AllCallerKeys();
  ASSERT_EQ(write(master, all.data(), all.size()), static_cast<ssize_t>(all.size()));
  ReadAllAndCheck(AllCallerKeysAsRead());
  Door.Link = &env.link;
  link->Close();
  close(master);
  close(slave);
}

TEST_F(SecurityTest, DuringTheChatTheCallersKeysAreOnlyText) {
  // The sysop opens the chat; the caller's ESC, F9 and Alt+D sequences are shown, not obeyed.
  Door.Keyboard = &keys;
  // SetUp took the sysop's keyboard away; this test needs it back to open and leave the chat. The
  // spy stays in place, so its count still tells the sysop's F10 from anything the caller sends.
  Door.Guard = &guard;
  keys.Extended(host::kScanF10);
  keys.AfterCaller();
  keys.Checkpoint([&] { EXPECT_TRUE(Sysop.InChat); });
  keys.Type("\x1bz");
  env.link.Type(std::string("\x1b[20~\x1b" "d") + '\0' + static_cast<char>(0x43));
  EXPECT_EQ(DoorReadKey(), 'z');
  EXPECT_EQ(spy.calls, 1);  // the sysop's own F10 only
  EXPECT_FALSE(std::filesystem::exists(marker_));
}

}  // namespace
