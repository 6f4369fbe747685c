/*
 * Drives the town menu with scripted keys and queued random draws, then judges the screen, the
 * records on disk, the log and the news. A RealmFixture lays down one player and one account, the
 * test queues the draws in the order they will be taken and types the keys, and MainMenu or
 * GameMain runs until the program ends. A menu pass draws once for the lost bag, where 0 makes it
 * turn up, and again for the police if all five places were robbed today, where 0 means caught. A
 * draw too many or too few therefore shifts the meaning of those after it.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "door/caller.h"
#include "door/exit.h"
#include "door/guard.h"
#include "door/startup.h"
#include "door/sysop.h"
#include "game/files.h"
#include "game/entry.h"
#include "game/realm.h"
#include "game/town.h"
#include "host/recordfile.h"
#include "host/textfile.h"
#include "tests/support/caller_screen.h"
#include "tests/support/realm_fixture.h"

namespace {

// Has to be the date of the test clock, because the robbery stamps are compared with the game's
// own idea of today.
constexpr int32_t kToday = DayNumber({2026, 12, 22});

// A realm of one player and one account under the same caller name, both at record 0, which is
// where the tests read them back.
RealmLayout Menu(PlayerRecord p = MakePlayer("`2Hero`0", "TEST CALLER"),
                 DuskmoorRecord d = MakeAccount("TEST CALLER")) {
  RealmLayout l;
  l.Players = {p};
  l.Accounts = {d};
  return l;
}

// Runs the menu until it ends; the caller's bytes up to the last screen clear (the screen as
// it was before leaving) go to `before` when given.
void RunMenu(RealmFixture& f, CallerScreen* before = nullptr) {
  // Leaving the menu is signalled by an exception, so catching it is the normal end of a run and
  // not a failure.
  try {
    MainMenu();
  } catch (const ProgramEnd&) {
  }
  std::string sent = f.TakeSent();
  // The goodbye starts by clearing the screen, and fed whole it would wipe the menu under test.
  // Cutting at the last clear keeps the final menu drawing; with no clear at all, rfind gives npos
  // and substr keeps everything.
  if (before) before->Feed(sent.substr(0, sent.rfind("\x1b[2J")));
}

TEST(TownMenu, EveryItemAtItsPlaceAndColour) {
  RealmFixture f(Menu());
  CallerInfo.TimeLimit = 45;
  f.env.random.Push(1);  // no Lost & Found
  f.env.link.Type("X");
  CallerScreen s;
  RunMenu(f, &s);
  EXPECT_EQ(s.Text(28, 1, 22), "-  M a i n  M e n u  -");
  EXPECT_EQ(s.Attribute(28, 1), 13);
  // The text asked for is one cell longer than the 24 stars, so the trailing blank proves that the
  // rule stops at column 50.
  EXPECT_EQ(s.Text(27, 2, 25), "************************ ");
  EXPECT_EQ(s.Attribute(27, 2), 2);
  EXPECT_EQ(s.Attribute(28, 2), 10);
  EXPECT_EQ(s.Attribute(49, 2), 2);
  EXPECT_EQ(s.Attribute(50, 2), 10);
  EXPECT_EQ(s.Row(3), "As you approach this seedy place, you see a few business buildings that catches");
  EXPECT_EQ(s.Attribute(1, 3), 5);
  EXPECT_EQ(s.Row(4), "your attention. \"Gee, I am looking for the UnderGround, I wonder if anyone");
  EXPECT_EQ(s.Attribute(44, 4), 13);  // the U
  EXPECT_EQ(s.Attribute(45, 4), 5);
  EXPECT_EQ(s.Row(5), "knows where it is?\" you say to yourself. As you walk nearer to them, you see...");
  const std::pair<int, const char*> items[] = {
      {7, "<B>ank Of Moola"},    {9, "<C>asino Casablanca"}, {11, "<G>ym Of Life"},
      {13, "<T>he General Store"}, {15, "<V>iew Your Status"}, {17, "<W>ell Of Wishes"},
      {19, "<X>Exit The REALM"},
  };
  for (auto [row, text] : items) {
    // The 29 blanks put the item at column 30. The brackets are then at 30 and 32 in green, with
    // the key at 31 and the first letter of the label at 33 in light green.
    EXPECT_EQ(s.Row(row), std::string(29, ' ') + text) << row;
    EXPECT_EQ(s.Attribute(30, row), 2);
    EXPECT_EQ(s.Attribute(31, row), 10);
    EXPECT_EQ(s.Attribute(32, row), 2);
    EXPECT_EQ(s.Attribute(33, row), 10);
  }
  EXPECT_EQ(s.Text(30, 21, 13), "<A>NSi On/Off");
  for (int col = 30; col < 43; ++col) EXPECT_EQ(s.Attribute(col, 21), 7);
  EXPECT_EQ(s.Text(1, 23, 24), "Time Left: 45 min(s).   ");
  EXPECT_EQ(s.Attribute(1, 23), 2);
  EXPECT_EQ(s.Attribute(12, 23), 2);
  // The record holds "`2Hero`0", so this also shows that the colour codes are not printed as text.
  // "Your Choice " takes 12 cells from column 28, which puts the name at 40 and the colon at 45.
  EXPECT_EQ(s.Text(28, 23, 18), "Your Choice Hero :");
  EXPECT_EQ(s.Attribute(28, 23), 2);
  EXPECT_EQ(s.Attribute(40, 23), 10);
  EXPECT_EQ(s.Attribute(45, 23), 2);
  EXPECT_FALSE(s.Has("Cops"));
}

TEST(TownMenu, FewMinutesLeftBlinkInLightRed) {
  // The two sides of the limit: 5 minutes blink, 6 do not.
  for (int16_t limit : {5, 6}) {
    RealmFixture f(Menu());
    CallerInfo.TimeLimit = limit;
    f.env.random.Push(1);
    f.env.link.Type("x");
    CallerScreen s;
    RunMenu(f, &s);
    EXPECT_EQ(s.Text(12, 23, 1), std::to_string(limit));
    // 0x8C is the blink bit 0x80 plus light red, 12.
    EXPECT_EQ(s.Attribute(12, 23), limit == 5 ? 0x8C : 2) << limit;
  }
}

TEST(TownMenu, AnsiKeyTurnsTheColourRolesOffAndOn) {
  RealmFixture f(Menu());
  // The A key leads to a second drawing of the menu, and each pass takes its own bag draw.
  for (uint32_t v : {1u, 1u}) f.env.random.Push(v);
  f.env.link.Type("aX");
  CallerScreen s;
  RunMenu(f, &s);
  EXPECT_FALSE(Realm.ColorOn);
  // The second drawing: no colours but the title's light grey; cursor positioning still works.
  EXPECT_EQ(s.Attribute(31, 7), 7);
  EXPECT_EQ(s.Attribute(28, 1), 7);
  EXPECT_EQ(s.Text(30, 7, 15), "<B>ank Of Moola");
  EXPECT_EQ(s.Text(1, 23, 11), "Time Left: ");
}

TEST(TownMenu, LeavingWritesTheInfoFileBackAndSaysGoodbye) {
  RealmFixture f(Menu());
  CallerInfo.NodeNumber = 2;
  CallerInfo.TimeLimit = 50;
  std::vector<std::string> info;
  for (int i = 1; i <= 14; ++i) info.push_back("info " + std::to_string(i));
  f.WriteInfoFile(2, info);
  Realm.InfoFilePresent = true;
  // InfoLines counts from 1 like the lines of the file, while the vector counts from 0.
  for (int i = 1; i <= 14; ++i) Realm.InfoLines[i] = info[i - 1];
  f.env.random.Push(1);
  f.env.link.Type("X");
  // Moved on after the fixture is built, so the menu sees a call already under way: 50 minutes
  // less 7 leaves 43.
  f.env.clock.AdvanceMs(7 * 60 * 1000);  // seven minutes of the call have gone by
  RunMenu(f);
  // Index 4 is the fifth line of the file. It is the one line expected to change; the comparison
  // below holds the other 13 to what was read.
  info[4] = "43";  // the minutes left, not the limit the call began with
  EXPECT_EQ(f.FileLines(f.HostDir() + "info.2"), info);
  EXPECT_EQ(f.env.Row(12), std::string(22, ' ') + "Thank-You For Using Duskmoor...");
  auto log = f.LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].find("  Test Caller exited Duskmoor on Node 2 on "), 0u);
}

TEST(TownMenu, LeavingWithoutAnInfoFileWritesNone) {
  RealmFixture f(Menu());
  f.env.random.Push(1);
  f.env.link.Type("X");
  RunMenu(f);
  // The fixture's caller is on node 1 unless a test sets another, so this is the name a stray info
  // file would have.
  EXPECT_FALSE(host::FileExists(f.HostDir() + "info.1"));
  EXPECT_TRUE(f.env.ScreenHas("Thank-You For Using Duskmoor..."));
}

// A BBS that redraws its menu at once, or stops relaying when the door exits, would lose the
// last screen: on a caller's line the exit keeps it a moment (through the waiter, so no time
// passes here), a stop line long enough to read. A local logon, or a caller who has hung up,
// has nobody to wait for.
TEST(TownMenu, TheLastScreenIsKeptOnACallersLineBeforeTheExit) {
  enum class End { Farewell, Stop };
  const struct {
    const char* Label;
    End How;
    bool LocalLogon;
    bool HungUp;
    int64_t Held;
  } cases[] = {
      {"farewell to a caller", End::Farewell, false, false, kFarewellHoldMs},
      {"farewell on a local logon", End::Farewell, true, false, 0},
      {"farewell to a caller who has hung up", End::Farewell, false, true, 0},
      {"stop line to a caller", End::Stop, false, false, kStopLineHoldMs},
      {"stop line on a local logon", End::Stop, true, false, 0},
  };
  static_assert(kFarewellHoldMs > 0 && kFarewellHoldMs < 1000, "a short pause after the farewell");
  static_assert(kStopLineHoldMs >= 1500 && kStopLineHoldMs <= 3000, "about two seconds to read a stop");
  for (const auto& c : cases) {
    RealmFixture f(Menu());
    LocalLogon = c.LocalLogon;
    // With true the carrier drops once the typed keys are used up, so the X is still read and the
    // farewell drawn before the caller is gone.
    f.env.link.HangUpWhenDone(c.HungUp);
    if (c.How == End::Farewell) {
      f.env.random.Push(1);
      f.env.link.Type("X");
      RunMenu(f);
      EXPECT_TRUE(f.env.ScreenHas("Thank-You For Using Duskmoor...")) << c.Label;
    } else {
      // With no duskmoor.1 for this node EnterRealm cannot go on and ends the program, which gives
      // the stop line case.
      std::remove("duskmoor.1");
      EXPECT_THROW(EnterRealm(), ProgramEnd) << c.Label;
    }
    // Taken after the menu or the stop has run, so pauses made on the way there are not counted as
    // part of the exit's hold.
    const int64_t before = f.env.waiter.SleptMs();
    DoorExit();
    EXPECT_EQ(f.env.waiter.SleptMs() - before, c.Held) << c.Label;
    // LocalLogon is a global that outlives the fixture; left true, it would take the hold away
    // from later cases.
    LocalLogon = false;
  }
}

TEST(TownMenu, UnknownKeysRedrawTheMenu) {
  RealmFixture f(Menu());
  for (int i = 0; i < 3; ++i) f.env.random.Push(1);
  f.env.link.Type("?zX");
  // Neither ? nor z is an item. Each costs one more pass, and X ends the third.
  RunMenu(f);
  EXPECT_EQ(f.env.random.Queued(), 0u);  // three passes, each with its draw
}

// Lost & Found

struct BagCase {
  const char* keys;
  std::vector<uint32_t> draws;  // after the menu's draw of 0
  int16_t hitPoints;
  int32_t experience;
  int32_t goldAfter;
  int16_t hitPointsAfter;
  int32_t experienceAfter;
  const char* shown;  // a line of the outcome, or "" for none
};

TEST(TownMenu, LostAndFoundOutcomes) {
  // The first draw after the bag's picks its content: 1 is gold, with the next draw as the amount,
  // and 0 is the bomb. The bomb takes a player with more than 1 hit point down to 1. One who has 1
  // or 0 keeps them and loses a thirtieth of his experience, rounded down: 100 / 30 is 3, 60,000 /
  // 30 is 2,000 and 29 / 30 is 0.
  const BagCase cases[] = {
      {"y\rX", {1, 64999}, 20, 100, 1000 + 64999, 20, 100, "- Some gold in the bag! 64,999 gold to be exact!"},
      {"Y\rX", {0}, 20, 100, 1000, 1, 100, "- A fire bomb! No, this can not be... your hit points go down to 1."},
      {"y\rX", {0}, 2, 100, 1000, 1, 100, "- A fire bomb! No, this can not be... your hit points go down to 1."},
      {"y\rX", {0}, 1, 100, 1000, 1, 97, "  3 experience points to be exact!"},
      {"y\rX", {0}, 0, 29, 1000, 0, 29, "  0 experience points to be exact!"},
      {"y\rX", {0}, 1, 60000, 1000, 1, 58000, "  2,000 experience points to be exact!"},
      {"nX", {}, 20, 100, 1000, 20, 100, ""},
      {"\rX", {}, 20, 100, 1000, 20, 100, ""},
      {"qX", {}, 20, 100, 1000, 20, 100, ""},
  };
  for (const BagCase& c : cases) {
    PlayerRecord p = MakePlayer("Hero", "TEST CALLER");
    p.SetHitPoints(c.hitPoints);
    p.SetExperience(c.experience);
    RealmFixture f(Menu(p));
    f.env.random.Push(0);  // the bag turns up
    for (uint32_t d : c.draws) f.env.random.Push(d);
    // In the "y" rows the keys are the answer, the Enter for the pause after the outcome, and X at
    // the menu. A refusal has no such pause, so its X follows directly.
    f.env.link.Type(c.keys);
    try {
      MainMenu();
    } catch (const ProgramEnd&) {
    }
    std::string sent = f.TakeSent();
    // Read from disk and not from Realm, so an outcome that was shown but not saved fails here.
    PlayerRecord after = f.PlayerOnDisk(0);
    EXPECT_EQ(after.Gold(), c.goldAfter) << c.keys;
    EXPECT_EQ(after.HitPoints(), c.hitPointsAfter) << c.keys;
    EXPECT_EQ(after.Experience(), c.experienceAfter) << c.keys;
    if (*c.shown) {
      EXPECT_NE(sent.find(c.shown), std::string::npos) << c.shown;
    }
    bool yes = c.keys[0] == 'y' || c.keys[0] == 'Y';
    EXPECT_EQ(sent.find("YEAH!") != std::string::npos, yes);
    // A q gets neither reply: the bag stays shut without a "NO!", unlike the answers N and Enter.
    bool no = c.keys[0] == 'n' || c.keys[0] == '\r';
    EXPECT_EQ(sent.find("NO!") != std::string::npos, no) << c.keys;
    EXPECT_TRUE(Realm.LostAndFoundSeeded);
    // A refusal must not draw for the content, and gold must take its amount; either slip would
    // upset the count.
    EXPECT_EQ(f.env.random.Queued(), 0u);
  }
}

TEST(TownMenu, LostAndFoundScreen) {
  RealmFixture f(Menu());
  f.env.random.Push(0);
  f.env.random.Push(1);
  f.env.random.Push(12345);
  f.env.link.Type("y");
  // The caller is gone after his y, so the run ends at the closing <Enter> pause with the Lost &
  // Found screen still up. That is why the bytes are fed whole here instead of being cut as in
  // RunMenu.
  f.env.link.HangUpWhenDone(true);
  int64_t sleptBefore = f.env.waiter.SleptMs();
  try {
    MainMenu();
  } catch (const ProgramEnd&) {
  }
  CallerScreen s;
  s.Feed(f.TakeSent());
  EXPECT_EQ(s.Text(31, 2, 18), "-* LOST & FOUND *-");
  EXPECT_EQ(s.Attribute(31, 2), 12);
  EXPECT_EQ(s.Text(30, 3, 21), "-------------------- ");
  EXPECT_EQ(s.Text(3, 6, 20), "While trekking thru ");
  EXPECT_EQ(s.Attribute(3, 6), 10);
  EXPECT_EQ(s.Row(7), "is tied with a yellow cord. You wonder if this is good luck or bad luck!");
  EXPECT_EQ(s.Row(9), "Do you wish to open the bag y/N? : YEAH!");
  EXPECT_EQ(s.Attribute(1, 9), 15);
  EXPECT_EQ(s.Attribute(36, 9), 12);
  EXPECT_EQ(s.Row(11), "As you begin to untie the bag slowly, you get this deep feeling of bad");
  EXPECT_EQ(s.Row(14), "- Some gold in the bag! 12,345 gold to be exact!");
  EXPECT_EQ(s.Attribute(1, 14), 10);
  EXPECT_EQ(s.Row(15), "  Hmmmm, good luck indeed eh!");
  EXPECT_EQ(s.Text(36, 22, 7), "<Enter>");
  // The waiter counts the pauses instead of sleeping through them, so the suspense of the scene is
  // checked without slowing the test.
  EXPECT_GE(f.env.waiter.SleptMs() - sleptBefore, 600);
}

// Robber Caught

DuskmoorRecord Robbed(int stamps) {
  DuskmoorRecord d = MakeAccount("TEST CALLER");
  int32_t s[5];
  // The first `stamps` places, in the order set below, were robbed today and the rest yesterday.
  // Robbed(4) therefore leaves the underground as the one not yet robbed today.
  for (int i = 0; i < 5; ++i) s[i] = i < stamps ? kToday : kToday - 1;
  d.SetRobbedBankDay(s[0]);
  d.SetRobbedStoreDay(s[1]);
  d.SetRobbedGymDay(s[2]);
  d.SetRobbedCasinoDay(s[3]);
  d.SetRobbedUnderGroundDay(s[4]);
  d.SetVisitDay(kToday);
  // Two visits so far, so the visit that ends in the execution can be seen to be counted as the
  // third.
  d.SetTimesOnToday(2);
  return d;
}

TEST(TownMenu, RobberCaughtWhenAllFiveRobbedToday) {
  PlayerRecord p = MakePlayer("`4Robin", "TEST CALLER");
  p.SetGold(5000);
  RealmFixture f(Menu(p, Robbed(5)));
  f.env.random.Push(1);  // no bag
  f.env.random.Push(0);  // caught
  f.env.link.Type("\r");
  // The line stays up after the Enter, so the program end expected next comes from the execution
  // and not from a lost carrier.
  f.env.link.HangUpWhenDone(false);
  EXPECT_THROW(MainMenu(), ProgramEnd);
  PlayerRecord dead = f.PlayerOnDisk(0);
  EXPECT_EQ(dead.LifeState(), 5);
  EXPECT_EQ(dead.HitPoints(), 0);
  EXPECT_EQ(dead.Gold(), 0);
  DuskmoorRecord d = f.AccountOnDisk(0);
  EXPECT_EQ(d.RobbedBankDay(), 0);
  EXPECT_EQ(d.RobbedStoreDay(), 0);
  EXPECT_EQ(d.RobbedGymDay(), 0);
  EXPECT_EQ(d.RobbedCasinoDay(), 0);
  // Four stamps are cleared and the underground's stays. With fewer than five dated today, the
  // police have no case when the player comes back the same day, though the underground still
  // counts as robbed.
  EXPECT_EQ(d.RobbedUnderGroundDay(), kToday);
  EXPECT_EQ(d.TimesOnToday(), 3);
  auto news = f.NewsLines();
  ASSERT_EQ(news.size(), 2u);
  EXPECT_EQ(news[0], "  `0`4Robin `2has been `4EXECUTED `2for Robbery of Duskmoor!");
  EXPECT_EQ(news[1], "`.                                `2-`0=`2-`0=`2-`0=`2-");
  auto log = f.LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(" exited Duskmoor on Node "), std::string::npos);
  EXPECT_EQ(f.env.link.Pending(), 0u);

  CallerScreen s;
  std::string sent = f.TakeSent();
  // The opposite cut to RunMenu: what follows the last clear is looked at, so the execution has to
  // be the last screen shown, with no farewell drawn over it.
  s.Feed(sent.substr(sent.rfind("\x1b[2J")));
  EXPECT_EQ(s.Text(30, 2, 19), "-* ROBBER CAUGHT *-");
  EXPECT_EQ(s.Attribute(30, 2), 12);
  EXPECT_EQ(s.Text(29, 3, 22), std::string(21, '-') + " ");
  EXPECT_EQ(s.Text(3, 7, 15), "The police have");
  EXPECT_EQ(s.Attribute(3, 7), 10);
  EXPECT_EQ(s.Row(11), "\"You are hereby sentenced to DEATH for these crimes.");
  EXPECT_EQ(s.Text(3, 14, 20), "You are taken to the");
  EXPECT_EQ(s.Row(17), "stuck upon the stake... Your body goes limp... All GOLD on hand is LOST!");
  EXPECT_EQ(s.Text(36, 22, 7), "<Enter>");
}

// The gold on hand is lost on the stake; a debt (from the host game or an older version) is
// not paid off by it.
TEST(TownMenu, AnExecutedRobbersDebtStays) {
  PlayerRecord p = MakePlayer("`4Robin", "TEST CALLER");
  p.SetGold(-700);
  RealmFixture f(Menu(p, Robbed(5)));
  f.env.random.Push(1);  // no bag
  f.env.random.Push(0);  // caught
  f.env.link.Type("\r");
  f.env.link.HangUpWhenDone(false);
  EXPECT_THROW(MainMenu(), ProgramEnd);
  EXPECT_EQ(f.PlayerOnDisk(0).LifeState(), 5);
  EXPECT_EQ(f.PlayerOnDisk(0).Gold(), -700);
}

TEST(TownMenu, CopsWarnOnEveryEscapeAndFourRobberiesAreNotEnough) {
  {
    RealmFixture f(Menu(MakePlayer("Robin", "TEST CALLER"), Robbed(5)));
    // In pairs, bag then police: 1 and 7 for the first pass, 1 and 3 for the second. Any police
    // draw but 0 tried here is an escape.
    for (uint32_t v : {1u, 7u, 1u, 3u}) f.env.random.Push(v);  // two passes, both escape
    f.env.link.Type("?X");
    CallerScreen s;
    RunMenu(f, &s);
    // RunMenu hands over the last drawing, so this is the warning of the second pass, shown again
    // after the first escape.
    EXPECT_EQ(s.Text(1, 22, 29), "The Cops Are Looking For You!");
    EXPECT_EQ(s.Attribute(1, 22), 10);
    EXPECT_EQ(f.env.random.Queued(), 0u);
    EXPECT_EQ(f.PlayerOnDisk(0).LifeState(), 0);
  }
  {
    RealmFixture f(Menu(MakePlayer("Robin", "TEST CALLER"), Robbed(4)));
    f.env.random.Push(1);
    f.env.random.Push(0);  // would be the execution draw: must stay unused
    f.env.link.Type("X");
    CallerScreen s;
    RunMenu(f, &s);
    EXPECT_FALSE(s.Has("Cops"));
    // The 0 is still queued: with four robberies the police draw is not even made, so the player's
    // luck plays no part.
    EXPECT_EQ(f.env.random.Queued(), 1u);
    EXPECT_EQ(f.PlayerOnDisk(0).LifeState(), 0);
  }
}

// The whole game after the door's start-up.

TEST(TownStartUp, GameMainRunsEntryGateAndMenuInOrder) {
  RealmFixture f(Menu(MakePlayer("Hero", "TEST CALLER")));
  host::WriteLines("duskmoor.mnt", {StampText(kToday)});
  // Four digits, because the two places that show the node differ: the status title groups them as
  // 1,234 and the log writes 1234.
  CallerInfo.NodeNumber = 1234;
  Door.AnsiMode = false;  // the caller asked for no graphics
  for (uint32_t v : {5u, 5u, 5u, 5u, 1u}) f.env.random.Push(v);  // closing draws, then no bag
  f.env.link.Type("\rX");  // the gate's <Enter>, then leave
  EXPECT_THROW(GameMain(), ProgramEnd);
  EXPECT_EQ(Sysop.StatusTitle, "Duskmoor - Node 1,234");
  EXPECT_FALSE(Realm.ColorOn);
  // The wish for no graphics turns off the game's colour roles, but ANSI output itself comes back
  // on, since the screens are laid out by cursor positioning.
  EXPECT_TRUE(Door.AnsiMode);
  EXPECT_EQ(f.env.link.Pending(), 0u);
  // MakeAccount starts a caller with no visits today that count here, so 1 shows that the entry
  // stage saved its visit before the menu ran.
  EXPECT_EQ(f.AccountOnDisk(0).TimesOnToday(), 1);
  auto log = f.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find(" entered Duskmoor on Node 1234 "), std::string::npos);
  EXPECT_NE(log[1].find(" exited Duskmoor on Node 1234 "), std::string::npos);

  // The door still holds its running lock until the exit chain closes the file.
  host::RecordFile editor(DuskmoorRecord::Size);
  ASSERT_EQ(editor.Open("duskmoor.dat"), host::OpenStatus::Ok);
  EXPECT_FALSE(editor.TryLockRange(kDoorRunningLockOffset, kDoorRunningLockLength, true));
  RunExitChain();
  // The same request now succeeds, which shows that it was the door's lock that refused it before
  // and not something about the request itself.
  EXPECT_TRUE(editor.TryLockRange(kDoorRunningLockOffset, kDoorRunningLockLength, true));
  // The title is a global that the fixture's clean-up is not relied on to reset.
  Sysop.StatusTitle.clear();
}

// A visit the guard ends (time used up, idle minutes, the caller gone) leaves one line in
// the form of the exited line, saying how it ended.
TEST(TownStartUp, AVisitEndedByTheGuardLeavesOneLineSayingHow) {
  struct Case {
    const char* Label;
    int16_t Minutes;
    bool HangUp;
    const char* Why;
  };
  const Case cases[] = {
      {"time used up", 2, false, " (time used up)"},
      {"keyboard idle", 60, false, " (keyboard idle)"},
      {"carrier lost", 60, true, " (carrier lost)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    RealmFixture f(Menu(MakePlayer("Hero", "TEST CALLER")));
    host::WriteLines("duskmoor.mnt", {StampText(kToday)});
    // The limit decides which rule strikes first: 2 minutes run out before the caller counts as
    // idle, while 60 leave room for the idle limit or the lost carrier.
    CallerInfo.TimeLimit = c.Minutes;
    for (uint32_t v : {5u, 5u, 5u, 5u, 1u}) f.env.random.Push(v);  // closing draws, then no bag
    f.env.link.Type("\r");  // the gate's <Enter>; then nothing more at the menu
    f.env.link.HangUpWhenDone(c.HangUp);
    EXPECT_THROW(GameMain(), ProgramEnd);
    // Run before the log is read, so a second leaving line written by the exit chain would show up
    // in the count below.
    RunExitChain();
    auto log = f.LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].find("  Test Caller entered Duskmoor on Node 1 on "), 0u) << log[0];
    EXPECT_EQ(log[1].find("  Test Caller left Duskmoor on Node 1 on "), 0u) << log[1];
    // Compares just the tail of the line, because the date and time before it depend on how long
    // the guard let the visit run.
    EXPECT_EQ(log[1].substr(log[1].size() - std::string(c.Why).size()), c.Why) << log[1];
    Sysop.StatusTitle.clear();
  }
}

}  // namespace
