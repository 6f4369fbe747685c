// The same caller on two nodes at once (BBSes may allow it), both in the Bank Of Moola with
// the amount prompt open. One finishes its transfer while the other still waits for the
// caller's Enter; the second must work on what the first left, so no gold or gem is made
// or lost however the two are interleaved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/system/door_process.h"

namespace {

using systest::Door;
using systest::Realm;

struct Case {
  const char* Name;
  const char* Option;  // bank key
  const char* First;   // typed on the first node
  const char* Second;  // typed on the second node, after the first has finished
  int32_t GoldAfter, BankGoldAfter;
  int16_t GemsAfter, BankGemsAfter;
};

// 5,000 gold and 20 gems on hand, 10,000 gold and 30 gems banked.
const Case kCases[] = {
    {"both withdraw 9,999 gold", "D", "9999\r", "9999\r", 5000 + 9999, 1, 20, 30},
    {"both withdraw all the gems", "B", "1\r", "1\r", 5000, 10000, 50, 0},
    {"withdraw 20 gems, then all of them", "B", "20\r", "1\r", 5000, 10000, 50, 0},
    {"both deposit 4,000 gold", "C", "4000\r", "4000\r", 1000, 10000 + 4000, 20, 30},
    {"both deposit all the gold", "C", "1\r", "1\r", 0, 15000, 20, 30},
};

// Starts a door on `node` and takes it to the bank's prompt for `option`; a run that draws
// the bank closed (one in ten) is ended and started again.
::testing::AssertionResult AtThePrompt(Door& door, const Realm& realm, int node, const char* option) {
  const std::string cfg = realm.AddCaller(node, "SOLO 01");
  for (int closedRuns = 0; closedRuns < 30; ++closedRuns) {
    if (!door.Start(realm.Dir(), {cfg})) return ::testing::AssertionFailure() << "could not start the door";
    if (!door.Expect("Your Choice ")) return ::testing::AssertionFailure() << "no main menu: " << door.Fresh();
    door.Send("B");
    int which = door.Expect(std::vector<std::string>{"May I Help You? :", "SORRY, we are closed"});
    if (which < 0) return ::testing::AssertionFailure() << "no bank: " << door.Fresh();
    if (which == 0) {
      door.Send(option);
      if (!door.Expect("1=All: ")) return ::testing::AssertionFailure() << "no prompt: " << door.Fresh();
      return ::testing::AssertionSuccess();
    }
    door.Kill();
    usleep(11000);
  }
  return ::testing::AssertionFailure() << "the bank was drawn closed on every run";
}

TEST(ReliabilityOneCaller, TwoNodesInTheBankOnOnePlayerMakeAndLoseNothing) {
  if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
  signal(SIGPIPE, SIG_IGN);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    Realm realm;
    realm.WritePlayers({Realm::Player("SOLO 01", 20)});
    DuskmoorRecord account = Realm::Account("SOLO 01", 10000);
    account.SetMoolaGems(30);
    realm.WriteAccounts({account});

    Door first, second;
    ASSERT_TRUE(AtThePrompt(first, realm, 1, c.Option));
    ASSERT_TRUE(AtThePrompt(second, realm, 2, c.Option));
    first.Send(c.First);
    ASSERT_TRUE(first.Expect("May I Help You? :")) << first.Fresh();  // done, back at the bank
    second.Send(c.Second);
    // Done or refused: either way it comes back to the bank once its pause is answered.
    ASSERT_TRUE(second.Expect("May I Help You? :")) << second.Fresh();
    for (Door* d : {&first, &second}) {
      d->Send("Q");
      EXPECT_TRUE(d->Expect("Your Choice ")) << d->Fresh();
      d->Send("X");
      EXPECT_TRUE(d->Expect("Thank-You For Using Duskmoor")) << d->Fresh();
      EXPECT_EQ(d->Wait(systest::kHangMs), 0);
    }
    auto p = systest::ReadRecords<PlayerRecord>(realm.PlayerFile());
    auto a = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile());
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(p[0].Gold(), c.GoldAfter);
    EXPECT_EQ(a[0].MoolaGold(), c.BankGoldAfter);
    EXPECT_EQ(p[0].Gems(), c.GemsAfter);
    EXPECT_EQ(a[0].MoolaGems(), c.BankGemsAfter);
  }
}

}  // namespace
