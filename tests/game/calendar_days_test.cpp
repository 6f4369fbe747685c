// Day stamps, VisitDay and the maintenance day on a frozen clock around month ends, year
// ends and leap days: only the same date is today.
#include <gtest/gtest.h>

#include "door/exit.h"
#include "game/entry.h"
#include "game/gate.h"
#include "game/realm.h"
#include "game/town.h"
#include "host/clock.h"
#include "host/textfile.h"
#include "tests/support/realm_fixture.h"

namespace {

void SetToday(RealmFixture& f, const CalendarDate& d) {
  f.env.clock.Set(host::DateTime{d.Year, d.Month, d.Day, 3, 10, 0, 0, 0});
}

// Maintenance already done today, in the door's own form, so an entry pays nothing.
void MaintenanceDoneOn(const CalendarDate& d) { host::WriteLines("duskmoor.mnt", {StampText(DayNumber(d))}); }

RealmLayout OneCaller(const PlayerRecord& p, const DuskmoorRecord& d, int16_t maxTimes = 3) {
  RealmLayout l;
  l.Players = {p};
  l.Accounts = {d};
  l.Settings.MaxTimesPerDay = maxTimes;
  return l;
}

bool Ends(void (*f)()) {
  try {
    f();
  } catch (const ProgramEnd&) {
    return true;
  }
  return false;
}

// A player who used up his three entries and bought his gems on `visit` comes back on
// `today`: he is admitted and his counters start over unless it is the same date.
TEST(CalendarDays, EntriesAndCountersBelongToOneDate) {
  struct Case {
    const char* what;
    int32_t visitDay;  // as stored in VisitDay
    CalendarDate today;
    bool sameDay;
  } const cases[] = {
      {"the 26th of last month, on the 26th", DayNumber({2026, 11, 26}), {2026, 12, 26}, false},
      {"an earlier version's bare 26, on the 26th", 26, {2026, 12, 26}, false},
      {"the same date last year", DayNumber({2025, 12, 26}), {2026, 12, 26}, false},
      {"Dec 31, on Jan 1", DayNumber({2026, 12, 31}), {2027, 1, 1}, false},
      {"Feb 28, on Feb 29 of a leap year", DayNumber({2028, 2, 28}), {2028, 2, 29}, false},
      {"Feb 29, on Mar 1", DayNumber({2028, 2, 29}), {2028, 3, 1}, false},
      {"Feb 28, on Mar 1", DayNumber({2027, 2, 28}), {2027, 3, 1}, false},
      {"Jan 31, on Mar 3 (the 31st never came)", DayNumber({2027, 1, 31}), {2027, 3, 3}, false},
      {"today", DayNumber({2026, 12, 26}), {2026, 12, 26}, true},
      {"Jan 1, on Jan 1", DayNumber({2027, 1, 1}), {2027, 1, 1}, true},
      {"Feb 29, on Feb 29", DayNumber({2028, 2, 29}), {2028, 2, 29}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DuskmoorRecord d = MakeAccount("TEST CALLER");
    d.SetVisitDay(static_cast<int16_t>(c.visitDay));
    d.SetTimesOnToday(3);
    d.SetBoughtGems(4);
    d.SetBoughtStrength(7);
    RealmFixture f(OneCaller(MakePlayer("Hero", "TEST CALLER"), d));
    SetToday(f, c.today);
    MaintenanceDoneOn(c.today);
    f.env.link.Type("\r");
    f.env.link.HangUpWhenDone(false);
    EnterRealm();
    const bool refused = Ends(TownGate);
    DuskmoorRecord after = f.AccountOnDisk(0);
    EXPECT_EQ(refused, c.sameDay);
    EXPECT_EQ(f.env.ScreenHas("Sorry, you have used up all turns for one day."), false);  // cleared
    EXPECT_EQ(after.TimesOnToday(), c.sameDay ? 3 : 1);
    EXPECT_EQ(after.BoughtGems(), c.sameDay ? 4 : 0);
    EXPECT_EQ(after.BoughtStrength(), c.sameDay ? 7 : 0);
    EXPECT_EQ(after.VisitDay(), c.sameDay ? c.visitDay : DayNumber(c.today));
  }
}

// Five robbery stamps of another date never bring the execution, whatever the draw.
TEST(CalendarDays, RobberyStampsOfAnotherDateDoNotExecute) {
  struct Case {
    const char* what;
    int32_t stamp;
    CalendarDate today;
    bool executed;
  } const cases[] = {
      {"last month's 26th, on the 26th", DayNumber({2026, 11, 26}), {2026, 12, 26}, false},
      {"an earlier version's bare 26, on the 26th", 26, {2026, 12, 26}, false},
      {"Dec 31, on Jan 1", DayNumber({2026, 12, 31}), {2027, 1, 1}, false},
      {"Feb 28, on Feb 29", DayNumber({2028, 2, 28}), {2028, 2, 29}, false},
      {"today", DayNumber({2026, 12, 26}), {2026, 12, 26}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord p = MakePlayer("Robin", "TEST CALLER");
    p.SetGold(5000);
    p.SetHitPoints(20);
    DuskmoorRecord d = MakeAccount("TEST CALLER");
    d.SetRobbedBankDay(c.stamp);
    d.SetRobbedStoreDay(c.stamp);
    d.SetRobbedGymDay(c.stamp);
    d.SetRobbedCasinoDay(c.stamp);
    d.SetRobbedUnderGroundDay(c.stamp);
    RealmFixture f(OneCaller(p, d));
    SetToday(f, c.today);
    f.env.random.Push(1);  // no bag
    f.env.random.Push(0);  // the draw that executes a robber of today
    f.env.random.Push(1);  // no bag on a later pass
    f.env.link.Type(c.executed ? "\r" : "X");
    f.env.link.HangUpWhenDone(false);
    EXPECT_TRUE(Ends(MainMenu));
    PlayerRecord after = f.PlayerOnDisk(0);
    const std::string sent = f.TakeSent();
    EXPECT_EQ(sent.find("-* ROBBER CAUGHT *-") != std::string::npos, c.executed);
    EXPECT_EQ(sent.find("The Cops Are Looking For You!"), std::string::npos);
    EXPECT_EQ(after.LifeState() == 5, c.executed);
    EXPECT_EQ(after.HitPoints(), c.executed ? 0 : 20);
    EXPECT_EQ(after.Gold(), c.executed ? 0 : 5000);
  }
}

// duskmoor.mnt of an earlier version holds a bare day of the month: the same day of the
// month still means done today, so the day of the upgrade pays once; another day pays and
// then writes the date. The door's own form is a date.
TEST(CalendarDays, MaintenanceDayOldAndNewForm) {
  struct Case {
    const char* what;
    const char* line1;
    CalendarDate today;
    bool pays;
  } const cases[] = {
      {"old form, today's day of the month", "26", {2026, 12, 26}, false},
      {"old form, another day", "25", {2026, 12, 26}, true},
      {"new form, today", "2026-12-26", {2026, 12, 26}, false},
      {"new form, the 26th of last month", "2026-11-26", {2026, 12, 26}, true},
      {"new form, Dec 31, on Jan 1", "2026-12-31", {2027, 1, 1}, true},
      {"new form, Feb 28, on Feb 29", "2028-02-28", {2028, 2, 29}, true},
      {"new form, Feb 28, on Mar 1", "2027-02-28", {2027, 3, 1}, true},
      // Century years: 2000 has a Feb 29; 2100 has none, so a line naming it names no day
      // at all, least of all Mar 1.
      {"new form, Feb 29 of 2000, that day", "2000-02-29", {2000, 2, 29}, false},
      {"new form, Feb 28 of 2000, on Feb 29", "2000-02-28", {2000, 2, 29}, true},
      {"new form, Feb 29 of 2100, on Mar 1", "2100-02-29", {2100, 3, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DuskmoorRecord a = MakeAccount("TEST CALLER");
    a.SetMoolaGold(10000);
    RealmLayout l = OneCaller(MakePlayer("Me", "TEST CALLER"), a);
    l.Settings.InterestRate = 5;
    l.Settings.MaxBankBalance = 1000000;
    RealmFixture f(l);
    SetToday(f, c.today);
    host::WriteLines("duskmoor.mnt", {c.line1});
    EnterRealm();
    EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), c.pays ? 10500 : 10000);
    const std::string written = c.pays ? StampText(DayNumber(c.today)) : std::string(c.line1);
    EXPECT_EQ(f.FileLines("duskmoor.mnt"), std::vector<std::string>{written});
    // A second entry on the same day pays nothing more, whichever form it found.
    EnterRealm();
    EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), c.pays ? 10500 : 10000);
  }
}

}  // namespace
