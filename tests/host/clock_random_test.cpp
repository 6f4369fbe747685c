/*
 * Checks the test clock, the test waiter and the random sources behind host::Seam. TheWaiter,
 * RandomBelow and SeedRandom work on what the Seam points at, so tests that need fixed results set
 * those pointers first.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "host/clock.h"
#include "host/random.h"
#include "host/wait.h"
#include "tests/support/doubles.h"
#include "host/seams.h"

TEST(TestClock, AdvancingCrossesMidnightIntoTheNextDay) {
  host::TestClock c(host::DateTime{2026, 12, 31, 4, 23, 59, 59, 50});
  // 50 hundredths + 60 make 110: one second is carried, through minute, hour, day and year, and 10
  // hundredths stay.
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

// Set changes the date but leaves the count of elapsed milliseconds at 1000, so intervals measured
// across it stay valid.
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
  host::Seam.TimeSource = &c;
  host::Seam.Sleeper = &w;
  host::TheWaiter().SleepMs(350);
  // Nothing can become readable on -1, so the wait uses its whole 250 ms: 350 + 250 = 600.
  EXPECT_FALSE(host::TheWaiter().WaitReadable({-1}, 250));
  EXPECT_EQ(c.MonotonicMs(), 600);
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
  // Neither pushed result moved a's own sequence on, so it still starts level with b's.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(a.Below(1000), b.Below(1000));
}

// Seeding keeps the generator's state: two seeds in the same hundredth of a second go on
// from where the draws stood instead of replaying them.
class SeedRandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Seam.TimeSource = &clock;
    host::Seam.Random = &real;
  }
  // No test advances this clock, so each seeding sees the same time, 10:11:12.13.
  host::TestClock clock{host::DateTime{2026, 5, 5, 2, 10, 11, 12, 13}};
  host::SeededRandom real{42};
};

TEST_F(SeedRandomTest, TheSameTimeOfDayTwiceDoesNotReplayTheDraws) {
  std::vector<int32_t> first, second;
  SeedRandom();
  for (int i = 0; i < 5; ++i) first.push_back(RandomBelow(100000));
  SeedRandom();
  for (int i = 0; i < 5; ++i) second.push_back(RandomBelow(100000));
  EXPECT_NE(first, second);
}

TEST_F(SeedRandomTest, ADrawAfterAReseedIsIndependentOfTheDrawBefore) {
  // A two-way draw, a reseed at the same instant, then an amount: all four combinations of
  // the first draw and the amount's parity come up equally often.
  int cells[2][2] = {};
  for (int i = 0; i < 20000; ++i) {
    SeedRandom();
    int32_t coin = RandomBelow(2);
    SeedRandom();
    int32_t amount = RandomBelow(65000);
    ++cells[coin][amount % 2];
  }
  for (auto& row : cells)
    for (int n : row) {
      // 20000 / 4 = 5000 expected per cell, with a standard deviation near 61, so 400 either way
      // leaves ample room.
      EXPECT_GT(n, 4600);
      EXPECT_LT(n, 5400);
    }
}

TEST_F(SeedRandomTest, TheSameStateAndSeedsGiveTheSameDraws) {
  host::SeededRandom twin{42};
  for (int i = 0; i < 3; ++i) {
    SeedRandom();
    // Hundredths of a second since midnight, matching what SeedRandom feeds in: 36672 * 100 + 13 =
    // 3667213.
    twin.Seed(static_cast<uint32_t>(((10 * 60 + 11) * 60 + 12) * 100 + 13));
    for (int j = 0; j < 5; ++j) EXPECT_EQ(static_cast<uint32_t>(RandomBelow(1000)), twin.Below(1000));
  }
}

TEST_F(SeedRandomTest, NodesStartedAtTheSameInstantDrawDifferently) {
  host::SeededRandom other{42};
  SeedRandomForRun(1);
  // Both generators start from 42 at the same time, so the number passed in is what sets them
  // apart. The second seeding must go to other.
  host::Seam.Random = &other;
  SeedRandomForRun(2);
  std::vector<uint32_t> a, b;
  for (int i = 0; i < 5; ++i) {
    a.push_back(real.Below(100000));
    b.push_back(other.Below(100000));
  }
  EXPECT_NE(a, b);
}
