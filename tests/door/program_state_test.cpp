/*
 * Checks that a ProgramState puts the program's global state back when it goes out of scope. The
 * first test notes the present values, opens an inner scope with a ProgramState in it, overwrites
 * seams, door, caller and sysop values there, and compares after the scope has closed. The second
 * looks at the seams as a test finds them at its start, so it catches values left behind by an
 * earlier test.
 */
#include "tests/support/program_state.h"

#include <gtest/gtest.h>

#include "door/startup.h"
#include "host/recordfile.h"
#include "host/signals.h"
#include "tests/support/door_fixture.h"
#include "tests/support/doubles.h"

namespace {

void NoHook(int32_t) {}
// The opposite of the answer expected once the state is back, so a GoOn left in place shows up in
// WaitMayGoOn.
bool NeverGoOn() { return false; }

TEST(ProgramState, PutsBackEverySeamAndProgramWideValueATestChanged) {
  const std::string callerBefore = CallerInfo.UserName;
  const std::string titleBefore = Sysop.StatusTitle;
  const std::string realmCallerBefore = Realm.CallerName;
  SerialLink* const linkBefore = Door.Link;
  host::LocalKeyboard* const keyboardBefore = Door.Keyboard;
  const int boundBefore = host::RecordFile::LockWaitBoundMs();
  // Declared outside the inner scope because the seams and Door hold bare pointers to them: they
  // must outlive the state that takes those pointers out again.
  host::TestClock clock;
  host::TestWaiter waiter;
  host::TestRandom random;
  ScriptedLink link;
  host::QueuedKeyboard keyboard;
  {
    ProgramState state;
    host::Seam.TimeSource = &clock;
    host::Seam.Sleeper = &waiter;
    host::Seam.Random = &random;
    host::Seam.GoOn = NeverGoOn;
    host::Seam.BeforeSearchReRead = NoHook;
    host::Seam.Hangup = 1;
    host::Seam.Terminate = 1;
    Door.Link = &link;
    Door.Keyboard = &keyboard;
    CallerInfo.UserName = "Someone Else";
    Sysop.StatusTitle = "changed";
    Realm.CallerName = "Someone Else";
    LocalLogon = true;
    // Counted from the old bound, so it differs from it whatever that was.
    host::Seam.LockWaitBoundMs = boundBefore + 5;
    // Shows that the change took hold; without it the checks below could pass with nothing ever
    // changed.
    ASSERT_EQ(&host::TheClock(), &clock);
  }
  EXPECT_NE(&host::TheClock(), &clock);
  EXPECT_NE(&host::TheWaiter(), &waiter);
  EXPECT_NE(&host::TheRandom(), &random);
  EXPECT_TRUE(host::WaitMayGoOn());
  EXPECT_EQ(host::Seam.BeforeSearchReRead, nullptr);
  EXPECT_FALSE(host::HangupSignalled());
  EXPECT_FALSE(host::TerminateSignalled());
  EXPECT_EQ(Door.Link, linkBefore);
  EXPECT_EQ(Door.Keyboard, keyboardBefore);
  EXPECT_EQ(CallerInfo.UserName, callerBefore);
  EXPECT_EQ(Sysop.StatusTitle, titleBefore);
  EXPECT_EQ(Realm.CallerName, realmCallerBefore);
  EXPECT_FALSE(LocalLogon);
  EXPECT_EQ(host::RecordFile::LockWaitBoundMs(), boundBefore);
}

// Each test runs inside its own: whatever a test before this one put in, the seams are the
// real ones here.
TEST(ProgramState, EveryTestStartsOnTheRealSeams) {
  EXPECT_EQ(host::Seam.TimeSource, nullptr);
  EXPECT_EQ(host::Seam.Sleeper, nullptr);
  EXPECT_EQ(host::Seam.Random, nullptr);
  EXPECT_EQ(host::Seam.GoOn, nullptr);
  EXPECT_EQ(host::Seam.BeforeSearchReRead, nullptr);
  EXPECT_FALSE(host::HangupSignalled());
  EXPECT_FALSE(host::TerminateSignalled());
}

}  // namespace
