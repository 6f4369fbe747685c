/*
 * Sends a caller through TownGate and checks both the screen he sees and the records left on disk.
 * A living player is counted against the daily limit and either let in, when TownGate returns, or
 * refused, when it throws ProgramEnd. A dead player meets the priests instead, and his run ends
 * whatever he answers. The helpers build the starting records, and Ends turns the exception into a
 * plain bool.
 */
#include <gtest/gtest.h>

#include "door/exit.h"
#include "game/gate.h"
#include "game/realm.h"
#include "tests/support/caller_screen.h"
#include "tests/support/realm_fixture.h"

namespace {

constexpr int32_t kToday = DayNumber({2026, 12, 22});  // the test clock's day

// The caller sits at record 1 of both files behind a bystander at record 0, so a write to the
// wrong slot would show.
RealmLayout Gate(PlayerRecord p, DuskmoorRecord d, int16_t maxTimes = 3) {
  RealmLayout l;
  l.Players = {MakePlayer("Someone", "SOMEONE"), p};
  l.Accounts = {MakeAccount("SOMEONE"), d};
  l.PlayerRecordNumber = 1;
  l.DuskmoorRecordNumber = 1;
  l.Settings.MaxTimesPerDay = maxTimes;
  return l;
}

PlayerRecord Dead(int32_t experience) {
  PlayerRecord p = MakePlayer("`4Grim", "TEST CALLER");
  p.SetLifeState(5);
  p.SetHitPoints(0);
  p.SetExperience(experience);
  return p;
}

// A visit day of -1 marks an account that has not been through the gate yet.
DuskmoorRecord Visited(int visitDay, int times) {
  DuskmoorRecord d = MakeAccount("TEST CALLER");
  d.SetVisitDay(static_cast<int16_t>(visitDay));
  d.SetTimesOnToday(static_cast<int16_t>(times));
  return d;
}

// Only ProgramEnd counts as an ending; another exception passes through and fails the test.
bool Ends(void (*f)()) {
  try {
    f();
  } catch (const ProgramEnd&) {
    return true;
  }
  return false;
}

int ExitedLines(const RealmFixture& f) {
  int n = 0;
  for (const auto& l : f.LogLines())
    if (l.find(" exited Duskmoor on Node ") != std::string::npos) ++n;
  return n;
}

TEST(Gate, TitleAndGreetingAsTheCallerSeesThem) {
  RealmFixture f(Gate(MakePlayer("`2Hero`0", "TEST CALLER"), Visited(-1, 0)));
  f.env.link.Type("\r");
  TownGate();
  CallerScreen s;
  s.Feed(f.TakeSent());
  EXPECT_EQ(s.Row(1), "- Duskmoor v0.13 -");
  EXPECT_EQ(s.Attribute(1, 1), 15);
  EXPECT_EQ(s.Row(2), "This Is An Online Utility For Legend Of The Red Dragon v3.53+");
  EXPECT_EQ(s.Attribute(1, 2), 10);
  // 39 pairs fill 78 columns. The two characters of a pair differ in colour, hence the attribute
  // checks on columns 1 and 2.
  std::string rule;
  for (int i = 0; i < 39; ++i) rule += "-=";
  EXPECT_EQ(s.Row(4), rule);
  EXPECT_EQ(s.Attribute(1, 4), 2);
  EXPECT_EQ(s.Attribute(2, 4), 10);
  EXPECT_EQ(s.Row(8), "  Welcome To The Realm Hero,");
  // The greeting fills columns 3 to 23, so the four letters of the name fall on 24 to 27 and the
  // comma on 28. Colour codes left in the name would shift them.
  EXPECT_EQ(s.Attribute(3, 8), 10);
  EXPECT_EQ(s.Attribute(24, 8), 5);   // the name, colour codes stripped
  EXPECT_EQ(s.Attribute(27, 8), 5);
  EXPECT_EQ(s.Attribute(28, 8), 10);  // the comma
  EXPECT_EQ(s.Text(5, 11, 18), "You see a distant ");
  EXPECT_EQ(s.Attribute(5, 11), 5);
  EXPECT_EQ(s.Text(5, 15, 20), "that you are going. ");
  EXPECT_EQ(s.Row(18), "                         Times On Today: 1 of 3");
  EXPECT_EQ(s.Attribute(26, 18), 13);
  EXPECT_EQ(s.Text(36, 22, 7), "<Enter>");
  EXPECT_EQ(s.Attribute(36, 22), 10);
}

// On the same day a caller comes in while his count is below the limit: 2 < 3 is admitted and
// becomes 3, 3 < 3 is refused. Both numbers are signed, so -5 < -1 is admitted too and becomes -4.
TEST(Gate, EntriesPerDay) {
  struct Case {
    int16_t max;
    int visitDay, times;
    bool admitted;
    int timesAfter;
  } const cases[] = {
      {3, -1, 0, true, 1},        // a new record always comes in, counting 1
      {3, kToday, 2, true, 3},
      {3, kToday, 3, false, 3},   // the fourth entry of the day
      {1, kToday, 1, false, 1},
      {0, kToday - 1, 9, true, 1},  // a new day starts the count again, even at 0
      {0, kToday, 1, false, 1},
      {-1, kToday, -5, true, -4},  // signed 16-bit comparison
      {5, kToday, -3, true, -2},
  };
  for (const Case& c : cases) {
    RealmFixture f(Gate(MakePlayer("Hero", "TEST CALLER"), Visited(c.visitDay, c.times), c.max));
    f.env.link.Type("\r");
    f.env.link.HangUpWhenDone(false);
    bool ended = Ends(TownGate);
    EXPECT_EQ(ended, !c.admitted) << c.max << " " << c.visitDay << " " << c.times;
    DuskmoorRecord d = f.AccountOnDisk(1);
    EXPECT_EQ(d.TimesOnToday(), c.timesAfter);
    // A refusal must leave the stored day and count as they were; only an admitted entry stamps
    // today.
    EXPECT_EQ(d.VisitDay(), c.admitted ? kToday : c.visitDay);
    EXPECT_EQ(f.env.ScreenHas("Sorry, you have used up all turns for one day."), false);  // cleared
    EXPECT_EQ(ExitedLines(f), c.admitted ? 0 : 1);
    EXPECT_EQ(f.AccountOnDisk(0).TimesOnToday(), 0);
  }
}

TEST(Gate, RefusalScreen) {
  RealmFixture f(Gate(MakePlayer("Hero", "TEST CALLER"), Visited(kToday, 3)));
  f.env.link.Type("\r");
  f.env.link.HangUpWhenDone(false);
  EXPECT_TRUE(Ends(TownGate));
  // The refusal ends by clearing the screen, so feeding all of the output would leave nothing of
  // the message to look at.
  CallerScreen s;
  std::string sent = f.TakeSent();
  // Everything up to the final clear.
  s.Feed(sent.substr(0, sent.rfind("\x1b[2J")));
  EXPECT_EQ(s.Text(19, 13, 46), "Sorry, you have used up all turns for one day.");
  EXPECT_EQ(s.Attribute(19, 13), 13);
  EXPECT_EQ(s.Text(36, 21, 7), "<Enter>");
}

// The price is a quarter in whole numbers, with the remainder dropped: 103 / 4 is 25, which leaves
// 78. Taking three quarters of 103 directly would give 77.
TEST(Gate, DeadPlayerRestoredForAQuarterOfHisExperience) {
  struct Case {
    int32_t experience, after;
  } const cases[] = {{4, 3}, {100, 75}, {103, 78}};
  for (const Case& c : cases) {
    RealmFixture f(Gate(Dead(c.experience), Visited(kToday, 1)));
    f.env.link.Type("y\r");
    f.env.link.HangUpWhenDone(false);
    EXPECT_TRUE(Ends(TownGate));
    PlayerRecord p = f.PlayerOnDisk(1);
    EXPECT_EQ(p.Experience(), c.after);
    EXPECT_EQ(p.HitPoints(), 1);
    EXPECT_EQ(p.LifeState(), 0);
    EXPECT_TRUE(f.env.ScreenHas("\"You have been restored to LIFE!\", the leader of the priests says."));
    EXPECT_TRUE(f.env.ScreenHas("YEAH!"));
    EXPECT_EQ(ExitedLines(f), 1);
    // A dead player is never counted.
    EXPECT_EQ(f.AccountOnDisk(1).TimesOnToday(), 1);
  }
}

// A quarter of 3 rounds down to 0, and the priests refuse; 4 points, which cost 1, are enough in
// the test above.
TEST(Gate, PriestsRefuseThreeExperiencePoints) {
  RealmFixture f(Gate(Dead(3), Visited(kToday, 1)));
  f.env.link.Type("Y\r");
  f.env.link.HangUpWhenDone(false);
  EXPECT_TRUE(Ends(TownGate));
  EXPECT_EQ(f.PlayerOnDisk(1).LifeState(), 5);
  EXPECT_EQ(f.PlayerOnDisk(1).Experience(), 3);
  std::string sent = f.TakeSent();
  EXPECT_NE(sent.find("\"Sorry!\", says the priest, \"but you don't have enough experience points!\""),
            std::string::npos);
  EXPECT_EQ(ExitedLines(f), 1);
}

// Enter alone takes the default of the y/N question, so it must act just as n does.
TEST(Gate, DeadPlayerSayingNoLeavesUnchanged) {
  for (const char* key : {"n", "\r"}) {
    RealmFixture f(Gate(Dead(100), Visited(kToday, 1)));
    f.env.link.Type(key);
    f.env.link.HangUpWhenDone(false);
    EXPECT_TRUE(Ends(TownGate));
    EXPECT_EQ(f.PlayerOnDisk(1).LifeState(), 5);
    EXPECT_EQ(f.PlayerOnDisk(1).Experience(), 100);
    EXPECT_NE(f.TakeSent().find("NO!"), std::string::npos);
    EXPECT_EQ(ExitedLines(f), 1);
  }
}

TEST(Gate, PriestsScreen) {
  RealmFixture f(Gate(Dead(100), Visited(kToday, 1)));
  f.env.link.Type("y\r");
  f.env.link.HangUpWhenDone(false);
  EXPECT_TRUE(Ends(TownGate));
  CallerScreen s;
  s.Feed(f.TakeSent());
  EXPECT_EQ(s.Text(5, 11, 20), "The Temple Priests h");
  EXPECT_EQ(s.Attribute(5, 11), 12);
  // The y typed is shown as the word YEAH!, directly after the colon of the question.
  EXPECT_EQ(s.Text(5, 14, 58), "They ask, \"Do you wish to be restored to LIFE?\" y/N :YEAH!");
  EXPECT_EQ(s.Text(5, 16, 30), "The priests begin chanting som");
  EXPECT_EQ(s.Attribute(5, 16), 10);
  EXPECT_EQ(s.Text(36, 22, 7), "<Enter>");  // the screen is not cleared after restoring
}

}  // namespace
