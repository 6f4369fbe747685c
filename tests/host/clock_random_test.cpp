#include <gtest/gtest.h>

#include <set>

#include "host/clock.h"
#include "host/random.h"
#include "host/wait.h"

TEST(TestClock, AdvancingCrossesMidnightIntoTheNextDay) {
  host::TestClock c(host::DateTime{2026, 12, 31, 4, 23, 59, 59, 50});
  c.AdvanceMs(600);
  host::DateTime t = c.Now();
  EXPECT_EQ(t.Year, 2027);
  EXPECT_EQ(t.Month, 1);
  EXPECT_EQ(t.Day, 1);
  EXPECT_EQ(t.DayOfWeek, 5);  // 1 January 2027 is a Friday
  EXPECT_EQ(t.Hour, 0);
  EXPECT_EQ(t.Second, 0);
  EXPECT_EQ(t.Hundredths, 10);
  EXPECT_EQ(c.MonotonicMs(), 600);
}

TEST(TestClock, SetKeepsTheMonotonicCountGoingForward) {
  host::TestClock c;
  c.AdvanceMs(1000);
  c.Set(host::DateTime{2026, 1, 1, 4, 0, 0, 0, 0});
  EXPECT_EQ(c.MonotonicMs(), 1000);
  EXPECT_EQ(c.Now().Day, 1);
}

TEST(TestWaiter, SleepingMovesTheTestClockInsteadOfBlocking) {
  host::TestClock c;
  host::TestWaiter w;
  host::SetClock(&c);
  host::SetWaiter(&w);
  host::TheWaiter().SleepMs(350);
  EXPECT_FALSE(host::TheWaiter().WaitReadable({-1}, 250));
  EXPECT_EQ(c.MonotonicMs(), 600);
  host::SetWaiter(nullptr);
  host::SetClock(nullptr);
}

TEST(RandomBelow, StaysInRangeAndReachesEveryValue) {
  std::set<int32_t> seen;
  for (int i = 0; i < 2000; ++i) {
    int32_t v = RandomBelow(7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(RandomBelow(0), 0);
  EXPECT_EQ(RandomBelow(1), 0);
}

TEST(TestRandom, QueuedResultsComeFirstThenARepeatableSequence) {
  host::TestRandom a, b;
  a.Push(3);
  a.Push(12);
  EXPECT_EQ(a.Below(10), 3u);
  EXPECT_EQ(a.Below(10), 2u);  // taken modulo n
  for (int i = 0; i < 20; ++i) EXPECT_EQ(a.Below(1000), b.Below(1000));
}

TEST(SeedRandom, SameTimeOfDayGivesTheSameDraws) {
  host::TestClock c(host::DateTime{2026, 5, 5, 2, 10, 11, 12, 13});
  host::SetClock(&c);
  SeedRandom();
  int32_t first[5];
  for (int32_t& v : first) v = RandomBelow(100000);
  SeedRandom();
  for (int32_t v : first) EXPECT_EQ(RandomBelow(100000), v);
  host::SetClock(nullptr);
}
