#include <gtest/gtest.h>

#include "door/caller.h"
#include "door/console.h"
#include "door/exit.h"
#include "door/guard.h"
#include "door/startup.h"
#include "door/sysop.h"
#include "host/signals.h"
#include "tests/support/door_fixture.h"
#include "tests/support/doubles.h"
#include "host/seams.h"

namespace {

const std::string kCarrier = "Loss of Carrier Detected!  Returning to BBS!";
const std::string kIdle = "Keyboard input time has expired!";
const std::string kTime = "Sorry, your time has expired!";

host::DateTime At(int h, int m, int s) { return host::DateTime{2026, 12, 22, 2, h, m, s, 0}; }

class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.clock.Set(At(10, 0, 0));
    MarkStartTime();
    Door.Guard = &DoorGuard();
    env.link.HangUpWhenDone(false);
    host::Seam.Hangup = false;
    host::Seam.Terminate = false;
  }

  // Runs DoorReadKey until the guard ends the program; returns the seconds it waited.
  double WaitUntilEnded() {
    int64_t start = env.clock.MonotonicMs();
    EXPECT_THROW(DoorReadKey(), ProgramEnd);
    return (env.clock.MonotonicMs() - start) / 1000.0;
  }
  bool Sent(const std::string& text) const { return env.link.Sent().find(text) != std::string::npos; }

  DoorTestEnv env;
};

TEST_F(GuardTest, ElapsedMinutesCountWholeMinutesAcrossMidnight) {
  struct Case {
    host::DateTime Start;
    int AdvanceSeconds;
    int16_t Minutes;
  } cases[] = {
      {At(10, 0, 0), 0, 0},  {At(10, 0, 0), 59, 0},   {At(10, 0, 0), 60, 1},
      {At(10, 0, 0), 3599, 59}, {At(23, 59, 30), 70, 1}, {At(23, 59, 30), 29, 0},
      {At(23, 30, 0), 3600, 60},
  };
  for (const Case& c : cases) {
    env.clock.Set(c.Start);
    MarkStartTime();
    env.clock.AdvanceMs(c.AdvanceSeconds * 1000);
    EXPECT_EQ(ElapsedMinutes(), c.Minutes) << c.Start.Hour << ":" << c.Start.Minute << " +" << c.AdvanceSeconds;
    CallerInfo.TimeLimit = 60;
    EXPECT_EQ(DoorTimeLeft(), 60 - c.Minutes);
  }
}

TEST_F(GuardTest, DaylightSavingChangeTakesNoTimeFromTheCaller) {
  // The local time of day goes back or forward an hour while the caller is on.
  for (int shiftHours : {-1, 1}) {
    env.clock.Set(At(2, 30, 0));
    MarkStartTime();
    CallerInfo.TimeLimit = 60;
    env.clock.AdvanceMs(10 * 60000);
    env.clock.Set(At(2 + shiftHours, 40, 0));
    EXPECT_EQ(ElapsedMinutes(), 10) << shiftHours;
    EXPECT_EQ(DoorTimeLeft(), 50) << shiftHours;
    // A key after half a minute's wait: the jump neither ends the call nor counts idle time.
    struct TypeLater : ScriptedLink {
      host::TestClock* clock;
      int64_t at;
      bool ByteReady() override {
        if (clock->MonotonicMs() >= at && Pending() == 0) Type("k");
        return ScriptedLink::ByteReady();
      }
    } link;
    link.clock = &env.clock;
    link.at = env.clock.MonotonicMs() + 30000;
    link.HangUpWhenDone(false);
    Door.Link = &link;
    EXPECT_EQ(DoorReadKey(), 'k') << shiftHours;
    EXPECT_EQ(link.Sent().find(kTime), std::string::npos) << shiftHours;
    Door.Link = &env.link;
  }
}

TEST_F(GuardTest, TimeLimitZeroEndsAtTheFirstIdlePass) {
  CallerInfo.TimeLimit = 0;
  double waited = WaitUntilEnded();
  EXPECT_TRUE(Sent(kTime));
  EXPECT_FALSE(Sent(kIdle));
  // Nothing but the one-second pause before the end.
  EXPECT_EQ(env.waiter.SleptMs(), 1000);
  EXPECT_DOUBLE_EQ(waited, 1.0);
}

TEST_F(GuardTest, TimeRunsOutWhileWaiting) {
  CallerInfo.TimeLimit = 2;
  double waited = WaitUntilEnded();
  EXPECT_TRUE(Sent(kTime));
  EXPECT_GE(waited, 120.0);
  EXPECT_LT(waited, 122.0);
}

TEST_F(GuardTest, TheTimeLimitIsMetOnEveryKeyReadEvenWithAKeyWaiting) {
  // A key already waiting, a second one and a local key: none is read past the limit.
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side == 0 ? "the caller's key" : "the sysop's key");
    env.link.ClearSent();
    CallerInfo.TimeLimit = 0;
    if (side == 0)
      env.link.Type("k");
    else
      env.keyboard.Push('k');
    EXPECT_THROW(DoorReadKey(), ProgramEnd);
    EXPECT_TRUE(Sent(kTime));
    EXPECT_EQ(env.waiter.SleptMs(), 1000 * (side + 1));  // no idle pass on the way
    env.link.ClearSent();
    CallerInfo.TimeLimit = 5;
    EXPECT_EQ(DoorReadKey(), 'k');  // with time left the key is read
    EXPECT_FALSE(Sent(kTime));
  }
}

TEST_F(GuardTest, AFloodOfKeysEndsWhenTheTimeRunsOut) {
  // A key is always waiting; each one costs the door a tenth of a second of work.
  struct Flood : ScriptedLink {
    host::TestClock* clock;
    bool ByteReady() override {
      if (Pending() == 0) Type("z");
      return true;
    }
    int16_t ReadByte() override {
      clock->AdvanceMs(100);
      return ScriptedLink::ReadByte();
    }
    bool CarrierPresent() override { return true; }
  } flood;
  flood.clock = &env.clock;
  Door.Link = &flood;
  CallerInfo.TimeLimit = 1;
  int keys = 0;
  try {
    for (;;) {
      DoorReadKey();
      ++keys;
      ASSERT_LT(keys, 10000) << "the flood outlasted the time limit";
    }
  } catch (const ProgramEnd&) {
  }
  EXPECT_NE(flood.Sent().find(kTime), std::string::npos);
  EXPECT_EQ(keys, 600);  // the key that completed the minute was the last one read
}

TEST_F(GuardTest, TheSysopsChatIsNotCutByTheCallersTimeLimit) {
  CallerInfo.TimeLimit = 0;
  Sysop.InChat = true;
  env.link.Type("k");
  EXPECT_EQ(DoorReadKey(), 'k');
  Sysop.InChat = false;
  EXPECT_FALSE(Sent(kTime));
}

TEST_F(GuardTest, ThreeIdleMinutesEndTheCallAfterAtLeast183Seconds) {
  for (host::DateTime start : {At(10, 0, 0), At(23, 58, 30)}) {
    env.clock.Set(start);
    MarkStartTime();
    env.link.ClearSent();
    int64_t before = env.clock.MonotonicMs();
    EXPECT_THROW(DoorReadKey(), ProgramEnd);
    double waitedBeforePause = (env.clock.MonotonicMs() - before - 1000) / 1000.0;
    EXPECT_TRUE(Sent(kIdle)) << start.Hour;
    EXPECT_GE(waitedBeforePause, 183.0) << start.Hour;
    EXPECT_LT(waitedBeforePause, 184.0) << start.Hour;
  }
}

TEST_F(GuardTest, StatusLineIsRedrawnAtEachCountedIdleMinute) {
  // What the status line says about the time on, seen at every idle poll of one wait.
  struct Watcher : public host::TestWaiter {
    std::vector<std::string> shown;
    bool WaitReadable(const std::vector<int>& fds, int ms) override {
      std::string s = Door.Screen.RowText(24, 66, 80);
      if (shown.empty() || shown.back() != s) shown.push_back(s);
      return TestWaiter::WaitReadable(fds, ms);
    }
  } watcher;
  host::Seam.Sleeper = &watcher;
  EXPECT_THROW(DoorReadKey(), ProgramEnd);
  host::Seam.Sleeper = &env.waiter;
  ASSERT_TRUE(Sent(kIdle));
  // Drawn at the start (0 minutes), then once at each of the first two counted minutes; the
  // third one draws 3 and ends the call.
  const std::vector<std::string> want{"Time On  :   0", "Time On  :   1", "Time On  :   2"};
  ASSERT_EQ(watcher.shown.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(watcher.shown[i].substr(0, want[i].size()), want[i]);
  EXPECT_EQ(Door.Screen.RowText(24, 66, 79), "Time On  :   3");
}

TEST_F(GuardTest, IdleMinutesCountOnlyWithinOneWait) {
  // Two keys, each after two idle minutes: neither wait reaches three.
  struct TypeLater : ScriptedLink {
    host::TestClock* clock;
    int64_t at;
    bool ByteReady() override {
      if (clock->MonotonicMs() >= at && Pending() == 0 && !typed) {
        Type("x");
        typed = true;
      }
      return ScriptedLink::ByteReady();
    }
    bool CarrierPresent() override { return true; }
    bool typed = false;
  } link;
  link.clock = &env.clock;
  Door.Link = &link;
  for (int i = 0; i < 2; ++i) {
    link.at = env.clock.MonotonicMs() + 150000;
    link.typed = false;
    EXPECT_EQ(DoorReadKey(), 'x');
  }
  EXPECT_EQ(link.Sent().find(kIdle), std::string::npos);
}

TEST_F(GuardTest, CarrierGoneAtTheStartOfAWaitEndsAtOnce) {
  env.link.SetCarrier(false);
  double waited = WaitUntilEnded();
  EXPECT_TRUE(Sent(kCarrier));
  EXPECT_EQ(waited, 0.0);  // no pause for a caller who is gone
}

TEST_F(GuardTest, CarrierLostDuringAWaitEndsWithinASecond) {
  struct DropsLater : ScriptedLink {
    host::TestClock* clock;
    int64_t dropAt;
    bool CarrierPresent() override { return clock->MonotonicMs() < dropAt; }
  } link;
  link.clock = &env.clock;
  link.dropAt = env.clock.MonotonicMs() + 30000;
  Door.Link = &link;
  int64_t start = env.clock.MonotonicMs();
  EXPECT_THROW(DoorReadKey(), ProgramEnd);
  double waited = (env.clock.MonotonicMs() - start) / 1000.0;
  EXPECT_NE(link.Sent().find(kCarrier), std::string::npos);
  EXPECT_GE(waited, 30.0);
  EXPECT_LE(waited, 31.25);
}

TEST_F(GuardTest, LocalCallDoesNotLookAtTheCarrier) {
  CallerInfo.ConnectSpeed = 0;
  env.link.SetCarrier(false);
  env.keyboard.Push('q');
  EXPECT_EQ(DoorReadKey(), 'q');
  double waited = WaitUntilEnded();
  EXPECT_TRUE(env.ScreenHas(kIdle));
  EXPECT_GE(waited, 183.0);
}

TEST_F(GuardTest, HangupSignalIsLostCarrierAndTerminateEndsQuietly) {
  host::Seam.Hangup = true;
  host::Seam.Terminate = false;
  WaitUntilEnded();
  EXPECT_TRUE(Sent(kCarrier));
  env.link.ClearSent();
  host::Seam.Hangup = false;
  host::Seam.Terminate = true;
  EXPECT_THROW(DoorReadKey(), ProgramEnd);
  EXPECT_EQ(env.link.Sent(), "");
}

TEST_F(GuardTest, ExpiryMessageIsYellowOnRow23AfterABlankLine) {
  EXPECT_THROW(ExpiryMessageAndEnd(kIdle, 1000), ProgramEnd);
  const std::string yellow = "\x1b[0;1;33;40m", grey = "\x1b[0;37;40m";
  EXPECT_EQ(env.link.Sent(), "\x1b[23;1H" + yellow + grey + "\r\n" + yellow + kIdle + grey + "\r\n" + yellow);
  EXPECT_EQ(env.waiter.SleptMs(), 1000);
  EXPECT_TRUE(env.ScreenHas(kIdle));
}

TEST_F(GuardTest, DoorExitResetsTheColourAndClearsTheStatusRows) {
  DoorSetColor(14, 1);
  Door.Screen.At(5, 24).Char = 'S';
  Door.Screen.At(70, 25).Char = 'T';
  Door.Screen.At(1, 10).Char = 'K';
  env.link.ClearSent();
  DoorExit();
  EXPECT_EQ(env.link.Sent(), "\x1b[0;37;40m");
  EXPECT_EQ(Door.CurrentAttribute, 7);
  EXPECT_EQ(Door.Screen.RowText(24), std::string(80, ' '));
  EXPECT_EQ(Door.Screen.RowText(25), std::string(80, ' '));
  EXPECT_EQ(Door.Screen.At(1, 10).Char, 'K');  // the door window stays
  EXPECT_EQ(Door.Screen.CursorRow, 24);
  EXPECT_EQ(Door.Screen.CursorColumn, 1);
}

// The waits for output (a line that takes nothing, the caller's XOFF) ask the guard on each
// pass whether to go on.
struct OutputWaitCase {
  const char* What;
  int16_t TimeLimit;
  int64_t StalledMs;
  bool Held;
  bool GoesOn;          // the wait goes on (else the run ends)
  const char* Message;  // what the caller is told when it ends
};

TEST_F(GuardTest, OutputWaitsEndAtTheTimeLimitAndAnXoffAtTheIdleLimit) {
  const OutputWaitCase cases[] = {
      {"a slow line with time left", 10, 60000, false, true, ""},
      {"a slow line when the time is up", 0, 1000, false, false, kTime.c_str()},
      {"XOFF when the time is up", 0, 1000, true, false, kTime.c_str()},
      {"XOFF for less than the idle limit", 10, 179000, true, true, ""},
      {"XOFF for the whole idle limit", 10, 180000, true, false, kIdle.c_str()},
      // Lost carrier: the link itself gives such a line up.
      {"a line that took nothing for the idle limit", 10, 180000, false, true, ""},
  };
  for (const OutputWaitCase& c : cases) {
    SCOPED_TRACE(c.What);
    DoorConsoleReset();
    Door.Link = &env.link;
    Door.Guard = &DoorGuard();
    env.link.ClearSent();
    CallerInfo.TimeLimit = c.TimeLimit;
    bool goesOn = false;
    try {
      goesOn = Door.Guard->OutputWait(c.StalledMs, c.Held);
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ(goesOn, c.GoesOn);
    if (*c.Message) {
      EXPECT_TRUE(Sent(c.Message));
    } else {
      EXPECT_EQ(env.link.Sent(), "");
    }
  }
}

TEST_F(GuardTest, OnceTheRunIsEndingOutputGetsFiveSecondsAndNoMore) {
  CallerInfo.TimeLimit = 0;  // no second expiry from inside the exit
  BeginEnding();
  for (int second = 0; second < 5; ++second) {
    EXPECT_TRUE(DoorGuard().OutputWait(second * 1000, true)) << second;
    env.clock.AdvanceMs(1000);
  }
  EXPECT_FALSE(DoorGuard().OutputWait(5000, true));
  EXPECT_FALSE(DoorGuard().OutputWait(0, false));
  EXPECT_EQ(env.link.Sent(), "");
}

TEST_F(GuardTest, TheExpiryMessageAndTheExitStartTheFiveSeconds) {
  EXPECT_THROW(ExpiryMessageAndEnd(kIdle, 1000), ProgramEnd);
  env.clock.AdvanceMs(3000);  // with the one-second pause: four seconds in
  EXPECT_TRUE(DoorGuard().OutputWait(0, false));
  env.clock.AdvanceMs(1000);
  EXPECT_FALSE(DoorGuard().OutputWait(0, false));

  DoorConsoleReset();
  Door.Link = &env.link;
  DoorExit();
  // The exit kept the last screen for its moment, out of the same five seconds.
  env.clock.AdvanceMs(4999 - kFarewellHoldMs);
  EXPECT_TRUE(DoorGuard().OutputWait(0, false));
  env.clock.AdvanceMs(1);
  EXPECT_FALSE(DoorGuard().OutputWait(0, false));
}

}  // namespace
