// The same caller on two nodes at once, two real doors on one realm: one waits at a deal's
// question while the other moves the gold away (or tries the same robbery), then the first
// answers. Gold + bank, gems and the news must be exactly what the finished actions give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/system/door_process.h"

namespace {

using systest::Door;
using systest::Realm;

const char* const kMenu = "Your Choice ";
const char* const kPlacePrompt = "May I Help You? :";
const char* const kClosed = "SORRY, we are closed";
const char* const kUnderGroundPrompt = "What Do You Want KID? :";

// The UnderGround's prompt. The alley robber (one pass in fifteen) is walked past: his
// question is answered with a key that is neither yes nor no, so nothing changes.
bool AtUnderGroundPrompt(Door& d) {
  for (;;) {
    int which = d.Expect(std::vector<std::string>{kUnderGroundPrompt, "-* ROBBERY *-"});
    if (which != 1) return which == 0;
    if (!d.Expect("y/N? :")) return false;
    d.Send("x");
  }
}

// Starts a door on `node` and takes it into the place behind `placeKey`; a run that draws
// the place closed (one in ten) is ended and started again.
::testing::AssertionResult InPlace(Door& door, const Realm& realm, int node, const char* placeKey) {
  const std::string cfg = realm.AddCaller(node, "SOLO 01");
  for (int closedRuns = 0; closedRuns < 30; ++closedRuns) {
    if (!door.Start(realm.Dir(), {cfg})) return ::testing::AssertionFailure() << "could not start the door";
    if (!door.Expect(kMenu)) return ::testing::AssertionFailure() << "no main menu: " << door.Fresh();
    door.Send(placeKey);
    if (placeKey[0] == 'U') {
      if (AtUnderGroundPrompt(door)) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "no UnderGround: " << door.Fresh();
    }
    int which = door.Expect(std::vector<std::string>{kPlacePrompt, kClosed});
    if (which < 0) return ::testing::AssertionFailure() << "no place: " << door.Fresh();
    if (which == 0) return ::testing::AssertionSuccess();
    door.Kill();
    usleep(11000);  // the closing draw is seeded from the time of day
  }
  return ::testing::AssertionFailure() << "the place was drawn closed on every run";
}

// From a place's prompt back to the menu and out.
void Leave(Door& d, const char* quit) {
  d.Send(quit);
  EXPECT_TRUE(d.Expect(kMenu)) << d.Fresh();
  d.Send("X");
  EXPECT_TRUE(d.Expect("Thank-You For Using Duskmoor")) << d.Fresh();
  EXPECT_EQ(d.Wait(10000), 0);
}

// The second node banks all the gold on hand, then goes back to the bank's prompt.
void BankAllTheGold(Door& d) {
  d.Send("C");
  ASSERT_TRUE(d.Expect("1=All: ")) << d.Fresh();
  d.Send("1\r");
  ASSERT_TRUE(d.Expect(kPlacePrompt)) << d.Fresh();
}

// The host game's info file of each node, naming the caller, with the fairy as given.
void InfoFiles(const Realm& realm, const char* fairy) {
  for (int node : {1, 2})
    systest::WriteFile(realm.Dir() + "lord/info." + std::to_string(node),
                       std::string("1\r\n2\r\n3\r\n") + fairy + "\r\n60\r\n6\r\nSOLO\r\n01\r\n");
}

TEST(ReliabilityOneCallerDeals, AFairyTradeIsPaidFromTheGoldThereWhenItIsMade) {
  if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
  signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* Name;
    const char* Fairy;  // line 4 of the info files
    const char* Option;
    const char* Question;
    int32_t Gold;
    int32_t GoldAfter, BankAfter;
    const char* Shown;
  } cases[] = {
      // Level 3: a fairy sells for 22,500 and costs 45,000.
      {"sold while the gold was banked", "FAIRY YES", "E", "gold for your fairy! y/N :", 18500, 22500, 18500,
       "Thank you for the fairy!"},
      {"bought while the gold was banked", "FAIRY NO", "F", " gold! y/N :", 200000, 0, 200000,
       "Sorry, you don't have that much gold!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Realm realm;
    PlayerRecord p = Realm::Player("SOLO 01", 20);
    p.SetGold(c.Gold);
    realm.WritePlayers({p});
    realm.WriteAccounts({Realm::Account("SOLO 01", 0)});
    InfoFiles(realm, c.Fairy);

    Door first, second;
    ASSERT_TRUE(InPlace(first, realm, 1, "U"));
    first.Send(c.Option);
    ASSERT_TRUE(first.Expect(c.Question)) << first.Fresh();
    ASSERT_TRUE(InPlace(second, realm, 2, "B"));
    BankAllTheGold(second);
    first.Send("Y");
    ASSERT_TRUE(first.Expect(c.Shown)) << first.Fresh();
    ASSERT_TRUE(AtUnderGroundPrompt(first)) << first.Fresh();
    Leave(first, "Q");
    Leave(second, "Q");
    auto players = systest::ReadRecords<PlayerRecord>(realm.PlayerFile());
    auto accounts = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile());
    ASSERT_EQ(players.size(), 1u);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(players[0].Gold(), c.GoldAfter);
    EXPECT_EQ(accounts[0].MoolaGold(), c.BankAfter);
  }
}

// Each place that sells for the gold on hand: the first node at the deal's last question,
// the second banks all the gold, the first answers yes. The deal is refused on the gold as
// it is then; nothing is bought on gold the player no longer holds, and gold + bank stays
// what it was.
TEST(ReliabilityOneCallerDeals, ADealPaidFromGoldBankedMeanwhileIsRefused) {
  if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
  if (systest::SecondsToMidnight() < 120) GTEST_SKIP() << "too close to midnight: the day would change mid-test";
  signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* Name;
    const char* Place;
    std::vector<std::pair<const char*, const char*>> Steps;  // keys, then the text awaited
    const char* Refusal;
    const char* Quit;
  } cases[] = {
      {"store: gems", "T", {{"B", "buy? 0=Abort: "}, {"2\r", "Buy them for "}}, "Sorry, you don't have that much gold!",
       "Q"},
      {"store: a change of sex", "T", {{"G", "Want to change your sex for "}}, "Sorry, you don't have that much gold!",
       "Q"},
      {"gym: strength", "G", {{"A", "0=Abort: "}, {"2\r", "Buy them for "}}, "Sorry, you don't have that much gold!",
       "Q"},
      {"the well", "W", {}, "Sorry, you do not have enough gold to drop in the well!", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Realm realm;
    PlayerRecord me = Realm::Player("SOLO 01", 20);
    me.SetGold(10000);  // enough for each deal at level 3, the well's 6,000 included
    realm.WritePlayers({me});
    realm.WriteAccounts({Realm::Account("SOLO 01", 0)});
    Door first, second;
    if (c.Quit) {
      ASSERT_TRUE(InPlace(first, realm, 1, c.Place));
    } else {
      // The well has no prompt of its own and is never closed.
      const std::string cfg = realm.AddCaller(1, "SOLO 01");
      ASSERT_TRUE(first.Start(realm.Dir(), {cfg}));
      ASSERT_TRUE(first.Expect(kMenu)) << first.Fresh();
      first.Send(c.Place);
      ASSERT_TRUE(first.Expect("Do you wish to drop some coins in the well, y/N? : ")) << first.Fresh();
    }
    for (const auto& [keys, awaited] : c.Steps) {
      first.Send(keys);
      ASSERT_TRUE(first.Expect(awaited)) << first.Fresh();
    }
    ASSERT_TRUE(InPlace(second, realm, 2, "B"));
    BankAllTheGold(second);
    first.Send("Y");
    ASSERT_TRUE(first.Expect(c.Refusal)) << first.Fresh();
    if (c.Quit) {
      ASSERT_TRUE(first.Expect(kPlacePrompt)) << first.Fresh();
      Leave(first, c.Quit);
    } else {
      ASSERT_TRUE(first.Expect(kMenu)) << first.Fresh();
      first.Send("X");
      EXPECT_TRUE(first.Expect("Thank-You For Using Duskmoor")) << first.Fresh();
      EXPECT_EQ(first.Wait(10000), 0);
    }
    Leave(second, "Q");
    auto players = systest::ReadRecords<PlayerRecord>(realm.PlayerFile());
    auto accounts = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile());
    ASSERT_EQ(players.size(), 1u);
    const PlayerRecord before = Realm::Player("SOLO 01", 20);
    EXPECT_EQ(players[0].Gold(), 0);
    EXPECT_EQ(accounts[0].MoolaGold(), 10000);
    EXPECT_EQ(players[0].Gems(), before.Gems());
    EXPECT_EQ(players[0].Strength(), before.Strength());
    EXPECT_EQ(players[0].Sex(), before.Sex());
    EXPECT_EQ(accounts[0].WellDay(), -1);  // a refused throw does not count
  }
}

TEST(ReliabilityOneCallerDeals, AStakeBankedOnTheOtherNodeIsNeitherLostNorWon) {
  if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
  signal(SIGPIPE, SIG_IGN);
  Realm realm;
  realm.WritePlayers({Realm::Player("SOLO 01", 20)});  // 5,000 gold on hand
  realm.WriteAccounts({Realm::Account("SOLO 01", 0)});

  Door first, second;
  ASSERT_TRUE(InPlace(first, realm, 1, "C"));
  first.Send("P");
  ASSERT_TRUE(first.Expect("How much gold would you like to gamble? 0=Abort: ")) << first.Fresh();
  ASSERT_TRUE(InPlace(second, realm, 2, "B"));
  BankAllTheGold(second);
  first.Send("5000\r");
  ASSERT_TRUE(first.Expect("Pick a number between 0-9? : ")) << first.Fresh();
  first.Send("5");
  ASSERT_TRUE(first.Expect("Sorry, you don't have that much gold!")) << first.Fresh();
  ASSERT_TRUE(first.Expect(kPlacePrompt)) << first.Fresh();
  EXPECT_EQ(first.Seen().find("YOU WIN!"), std::string::npos);
  EXPECT_EQ(first.Seen().find("YOU LOSE!"), std::string::npos);
  Leave(first, "Q");
  Leave(second, "Q");
  auto players = systest::ReadRecords<PlayerRecord>(realm.PlayerFile());
  auto accounts = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile());
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].Gold(), 0);
  EXPECT_EQ(accounts[0].MoolaGold(), 5000);
}

// Both nodes at a place's "rob the ...?" answer yes: one robbery is made, the other is
// refused when its outcome is due, whichever comes first.
TEST(ReliabilityOneCallerDeals, APlaceRobbedOnTwoNodesAtOnceIsRobbedOnce) {
  if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
  if (systest::SecondsToMidnight() < 180) GTEST_SKIP() << "too close to midnight: the day would change mid-test";
  signal(SIGPIPE, SIG_IGN);
  struct Case {
    const char* Place;  // its key on the main menu
    const char* Name;   // as the texts name it
    int32_t (DuskmoorRecord::*Stamp)() const;
    const char* Quit;
  } cases[] = {
      {"B", "bank", &DuskmoorRecord::RobbedBankDay, "Q"},
      {"T", "store", &DuskmoorRecord::RobbedStoreDay, "Q"},
      {"G", "gym", &DuskmoorRecord::RobbedGymDay, "Q"},
      {"C", "casino", &DuskmoorRecord::RobbedCasinoDay, "Q"},
      {"U", "underground", &DuskmoorRecord::RobbedUnderGroundDay, "Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Realm realm;
    realm.WritePlayers({Realm::Player("SOLO 01", 20)});  // level 3, 1,000 experience
    realm.WriteAccounts({Realm::Account("SOLO 01", 0)});
    const std::string question = std::string("rob the ") + c.Name + "? y/N : ";
    const std::string refusal = std::string("Sorry, you have already tried to rob the ") + c.Name + " today!";
    const bool underground = c.Place[0] == 'U';

    Door first, second;
    ASSERT_TRUE(InPlace(first, realm, 1, c.Place));
    ASSERT_TRUE(InPlace(second, realm, 2, c.Place));
    for (Door* d : {&first, &second}) {
      d->Send("R");
      ASSERT_TRUE(d->Expect(question)) << d->Fresh();
    }
    first.Send("Y");
    second.Send("Y");
    int refused = 0, robbed = 0;
    for (Door* d : {&first, &second}) {
      int which = d->Expect(std::vector<std::string>{refusal, "SUCCESS!", "FAILURE!"}, 30000);
      ASSERT_GE(which, 0) << d->Fresh();
      (which == 0 ? refused : robbed) += 1;
      ASSERT_TRUE(underground ? AtUnderGroundPrompt(*d) : d->Expect(kPlacePrompt)) << d->Fresh();
    }
    EXPECT_EQ(robbed, 1);
    EXPECT_EQ(refused, 1);
    Leave(first, c.Quit);
    Leave(second, c.Quit);
    int newsLines = 0;
    const std::string news = systest::ReadFile(realm.Dir() + "lord/LOGNOW.TXT");
    for (size_t at = news.find("ROBBED"); at != std::string::npos; at = news.find("ROBBED", at + 1)) ++newsLines;
    EXPECT_EQ(newsLines, 1) << news;
    auto accounts = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile());
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_GE((accounts[0].*c.Stamp)(), kFirstDayNumber);  // stamped with today's date
  }
}

}  // namespace
