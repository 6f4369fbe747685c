/*
 * Plays visits to the casino with scripted keys and scripted random draws, then checks what the
 * caller saw, what the player and account records hold, and what reached the news. Keys and draws
 * are used up in the order the games ask for them, so a list that is one entry short or long
 * shifts the rest of the visit. Running out of keys at a prompt ends the visit as HungUp and
 * leaves that prompt on the screen to be read; quitting with q ends it as Returned. Bets left and
 * the closing draw live in the global Realm and carry over from one Run to the next within a test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "game/files.h"
#include "game/locations.h"
#include "game/screens.h"
#include "game/text.h"
#include "tests/game/town_visit.h"
#include "tests/support/child_process.h"

namespace {

// Must match the date on the test clock, because the day stamps the casino writes are compared
// with it.
constexpr int32_t kToday = DayNumber({2026, 12, 22});

// The defaults keep the sums easy to follow: 100,000 gold covers a stake at the 50,000 limit,
// 1,000 experience makes a twentieth exactly 50, and level 2 doubles a robbery's haul.
PlayerRecord Gambler(int32_t gold = 100000, int16_t level = 2) {
  PlayerRecord p = MakePlayer("`%Lucky", "LUCKY LUKE");
  p.SetGold(gold);
  p.SetLevel(level);
  p.SetExperience(1000);
  return p;
}

// Seven High - Low guesses that all hit: each pick is 5 and the next digit 5, a tie.
std::vector<uint32_t> SevenTies() { return std::vector<uint32_t>(14, 5); }

// The fifteen flickering digits of Pick A Number, each with its colour draw; the last counts.
std::vector<uint32_t> DragonPicks(uint32_t last) {
  std::vector<uint32_t> d;
  for (int turn = 0; turn < 15; ++turn) {
    // The first fourteen digits are 7, so a game that judged the guess by an earlier digit would
    // give a wrong result wherever last is not 7.
    d.push_back(turn == 14 ? last : 7);
    d.push_back(static_cast<uint32_t>(turn));  // colours 0 and 8 become 10
  }
  return d;
}

// Columns and rows count from 1 but substr counts from 0, so substr(19) starts at column 20. The
// forty asterisks therefore fill columns 20 to 59, the two ends whose colours are checked.
TEST(CasinoScreen, FrontMenuAndPrompt) {
  TownVisit v(OnePlayer(Gambler()));
  EXPECT_EQ(v.Run(CasinoCasablanca, "q"), VisitEnd::Returned);
  const CallerScreen& s = v.screen;
  EXPECT_EQ(s.Row(2).substr(20), "-  C a s i n o  C a s a b l a n c a  -");
  EXPECT_EQ(s.Row(3).substr(19), std::string(40, '*'));
  EXPECT_EQ(s.Attribute(20, 3), 2);
  EXPECT_EQ(s.Attribute(59, 3), 10);
  EXPECT_EQ(s.Row(5), "As you enter the casino, you notice all the bright lights and the pretty");
  const char* items[] = {"<H>igh - Low", "<L>ottery", "<P>ick A Number", "<R>ob The Casino ($$$)", "<Q>uit To Main Menu"};
  int row = 12;
  for (const char* item : items) EXPECT_EQ(s.Row(row++).substr(28), item);
  // The key was typed as a small q; the prompt echoes it as a capital.
  EXPECT_EQ(s.Row(21).substr(29), "May I Help You? :Q");
  EXPECT_EQ(s.Attribute(30, 21), 2);
}

TEST(CasinoScreen, ClosedForTheWholeVisit) {
  TownVisit v(OnePlayer(Gambler()));
  // Set directly instead of through a scripted draw. Both passes of the loop must find the casino
  // closed, so the value has to outlast a call and must not be drawn again on the second entry.
  Realm.CasinoClosingDraw = 0;
  for (int visit = 0; visit < 2; ++visit) {
    EXPECT_EQ(v.Run(CasinoCasablanca, "h"), VisitEnd::Returned);  // the key only ends the pause
    EXPECT_EQ(v.screen.Row(11).substr(19), "There is a sign on the door that says...");
    EXPECT_EQ(v.screen.Row(13).substr(12), "\"SORRY, we are closed right now, come back again later.\"");
    EXPECT_EQ(v.screen.Text(36, 22, 7), "<Enter>");
    EXPECT_FALSE(v.SentHas("May I Help You?"));
  }
}

// --- Placing a bet ---

struct BetCase {
  const char* what;
  int32_t gold;
  // Left empty when the game refuses before it asks for an amount; the check then types nothing
  // after the game's letter.
  std::string stake;
  Spot message;
  std::string text;  // "" = straight back to the casino screen
};

// The 60,000 gold and 60,001 stake break two rules at once and fix their order: gold on hand is
// compared before the 50,000 limit. The other stakes sit one above their bound, 50,001 and 1,001,
// so an off-by-one in either comparison shows up.
TEST(CasinoBets, ChecksInTheirOrderForBothGames) {
  const BetCase highLow[] = {
      {"too high", 100000, "50001", {20, 11}, "Sorry, your bet was too high, try again!"},
      {"more than on hand", 1000, "1001", {21, 11}, "Sorry, you don't have that much gold!"},
      {"more than on hand and too high", 60000, "60001", {21, 11}, "Sorry, you don't have that much gold!"},
      {"negative", 1000, "-5", {32, 13}, "Invalid Amount!"},
      {"zero", 1000, "0", {1, 1}, ""},
      {"letters", 1000, "lots", {1, 1}, ""},
      {"no gold", 0, "", {23, 9}, "Sorry, you have no gold to gamble with!"},
  };
  // Pick A Number shows the same refusals one row higher than High - Low. Its last case starts
  // from -10 gold, so a negative purse must be refused like an empty one.
  const BetCase pick[] = {
      {"too high", 100000, "50001", {20, 10}, "Sorry, your bet was too high, try again!"},
      {"more than on hand", 1000, "1001", {21, 10}, "Sorry, you don't have that much gold!"},
      {"negative", 1000, "-5", {32, 12}, "Invalid Amount!"},
      {"zero", 1000, "0", {1, 1}, ""},
      {"no gold", -10, "", {21, 8}, "Sorry, you have no gold to gamble with!"},
  };
  auto check = [](const BetCase& c, char game) {
    SCOPED_TRACE(std::string(1, game) + ": " + c.what);
    TownVisit v(OnePlayer(Gambler(c.gold)));
    // Stop at the refusal's <Enter>, or back at the casino's own prompt.
    std::string keys = std::string(1, game) + (c.stake.empty() ? "" : c.stake + "\r");
    EXPECT_EQ(v.Run(CasinoCasablanca, keys), VisitEnd::HungUp);
    if (c.text.empty()) {
      EXPECT_EQ(v.screen.Row(21).substr(29), "May I Help You? :");
    } else {
      EXPECT_EQ(v.screen.Text(c.message.Column, c.message.Row, static_cast<int>(c.text.size())), c.text);
    }
    // A refused stake costs neither a bet nor gold, whichever check turned it down.
    EXPECT_EQ(Realm.BetsLeft, 20);
    EXPECT_EQ(v.Me().Gold(), c.gold);
  };
  for (const BetCase& c : highLow) check(c, 'h');
  for (const BetCase& c : pick) check(c, 'p');
}

// Compares positions in the sent text, since the final screen would look the same whichever was
// written first. "Bets Left: " is 11 characters long, so the number begins at column 12.
TEST(CasinoBets, TheBetsLeftComeBeforeTheHeading) {
  for (const char* game : {"h", "p"}) {
    TownVisit v(OnePlayer(Gambler()));
    v.Run(CasinoCasablanca, game);
    const std::string plain = v.PlainSent();
    const size_t bets = plain.find("Bets Left: 20");
    const size_t heading = plain.find(*game == 'h' ? "High - Low:" : "Pick A Number:");
    ASSERT_NE(bets, std::string::npos) << game;
    ASSERT_NE(heading, std::string::npos) << game;
    EXPECT_LT(bets, heading) << game;
    EXPECT_EQ(v.screen.Attribute(1, 2), 10) << game;
    EXPECT_EQ(v.screen.Attribute(12, 2), 15) << game;  // the number in white
  }
}

TEST(CasinoBets, FiftyThousandIsAccepted) {
  TownVisit v(OnePlayer(Gambler(100000)));
  // The split literals follow the steps: choose the game and stake, guess, then decline another
  // game and quit. The stake is exactly the limit, and 0 after 5 makes H wrong, so 100,000 falls
  // to 50,000.
  v.Run(CasinoCasablanca, "h50000\r" "h" "nq", {5, 0});  // H, and the next digit is lower: lost
  EXPECT_TRUE(v.SentHas("YOU LOSE!"));
  EXPECT_EQ(v.Me().Gold(), 50000);
  EXPECT_EQ(Realm.BetsLeft, 19);
}

// Both games take from the same twenty bets: ten lost in High - Low, ten won in Pick A Number.
// Playing again returns to the stake question, so the game's letter is typed once for each run of
// ten.
TEST(CasinoBets, TwentyBetsAcrossBothGamesThenNoMore) {
  TownVisit v(OnePlayer(Gambler(100000)));
  std::string keys = "h";
  std::vector<uint32_t> draws;
  for (int i = 0; i < 10; ++i) {
    // L, and the next digit is higher: lost at once; play again nine times, then leave.
    keys += std::string("10\r") + "l" + (i < 9 ? "y" : "n");
    draws.insert(draws.end(), {2, 9});
  }
  keys += "p";
  for (int i = 0; i < 10; ++i) {
    // The answer is y even after the tenth win, so the game itself goes on to ask for a 21st bet
    // and meets the refusal.
    keys += "10\r" "5" "y";  // guessed right every time, and again
    std::vector<uint32_t> d = DragonPicks(5);
    draws.insert(draws.end(), d.begin(), d.end());
  }
  keys += "\r";     // the 21st bet is refused: its <Enter>
  keys += "h\r" "q";  // and High - Low refuses as well
  EXPECT_EQ(v.Run(CasinoCasablanca, keys, draws), VisitEnd::Returned);
  EXPECT_EQ(Realm.BetsLeft, 0);
  EXPECT_EQ(v.DrawsLeft(), 0u);
  EXPECT_EQ(v.KeysLeft(), 0u);
  // Ten losses of 10 take 100 and ten wins pay 12 times 10 each, 1,200 in all, which leaves
  // 101,100.
  EXPECT_EQ(v.Me().Gold(), 100000 - 10 * 10 + 10 * 120);
  EXPECT_EQ(v.SentCount("Sorry, but you have no betting chances left!"), 2u);
  // The lottery and the robbery do not use bets.
  v.Run(CasinoCasablanca, "l\rq", {5});
  EXPECT_EQ(v.MyAccount().LotteryDay(), kToday);
}

// --- High - Low ---

TEST(CasinoHighLow, SevenHitsPayTwelveTimesWithEnterAsHAndTiesAsHits) {
  TownVisit v(OnePlayer(Gambler(5000)));
  // Seven guesses follow the stake: Enter, L, h, H, l, Enter, h. Enter counts as H, either case is
  // accepted, and a tie is a hit for both directions.
  EXPECT_EQ(v.Run(CasinoCasablanca, "h1000\r" "\rLhHl\rh" "nq", SevenTies()), VisitEnd::Returned);
  EXPECT_TRUE(v.SentHas("YOU WIN!"));
  EXPECT_TRUE(v.SentHas("12,000"));
  // The win adds twelve times the stake and the stake itself is not taken, so 5,000 becomes
  // 17,000.
  EXPECT_EQ(v.Me().Gold(), 5000 + 12000);
  EXPECT_EQ(Realm.BetsLeft, 19);
}

TEST(CasinoHighLow, AWrongGuessLosesAtOnce) {
  // Draws are read in pairs of pick and next digit: 1 then 8 is a hit for h, 8 then 2 a hit for l,
  // 6 then 3 a miss for h. The pair of nines must stay unused.
  TownVisit v(OnePlayer(Gambler(5000)));
  // Third guess: H, but the next digit is lower than the pick.
  EXPECT_EQ(v.Run(CasinoCasablanca, "h700\r" "hlh" "nq", {1, 8, 8, 2, 6, 3, 9, 9}), VisitEnd::Returned);
  EXPECT_TRUE(v.SentHas("YOU LOSE!"));
  EXPECT_EQ(v.Me().Gold(), 4300);
  EXPECT_EQ(v.DrawsLeft(), 2u);  // the fourth guess was never drawn
}

TEST(CasinoHighLow, AnotherKeyScoresNothingButUsesTheBet) {
  TownVisit v(OnePlayer(Gambler(5000)));
  // Six hits and one "x": back to the casino screen without a word.
  EXPECT_EQ(v.Run(CasinoCasablanca, "h1000\r" "hhhxhhh" "q", SevenTies()), VisitEnd::Returned);
  EXPECT_FALSE(v.SentHas("YOU WIN!"));
  EXPECT_FALSE(v.SentHas("YOU LOSE!"));
  EXPECT_FALSE(v.SentHas("Play Again"));
  // The game pays and takes nothing, yet one bet is gone, so a spoiled guess is not a free way out
  // of a round.
  EXPECT_EQ(v.Me().Gold(), 5000);
  EXPECT_EQ(Realm.BetsLeft, 19);
}

TEST(CasinoHighLow, TheResultGoesOnTheRecordAsItIsAfterTheGame) {
  TownVisit v(OnePlayer(Gambler(5000)));
  // Another node changes the gold while the caller is guessing (keys: h, 1,0,0,0,Enter, guesses).
  v.BeforeWait(7, [&] {
    PlayerRecord p = v.realm.PlayerOnDisk(0);
    p.SetGold(8000);
    v.realm.WritePlayers({p});
  });
  v.Run(CasinoCasablanca, "h1000\r" "hhhhhhh" "nq", SevenTies());
  // The prize is added to the 8,000 now on disk. A result worked out from the gold read before the
  // guesses would give 17,000 and wipe out the other node's change.
  EXPECT_EQ(v.Me().Gold(), 8000 + 12000);
}

// --- Pick A Number ---

TEST(CasinoPickANumber, RightAndWrongGuesses) {
  struct Case {
    const char* what;
    char key;
    uint32_t dragon;
    int32_t goldAfter;
    const char* result;
  };
  const Case cases[] = {
      {"right", '7', 7, 1000 + 6000, "YOU WIN!"},
      {"wrong", '3', 4, 1000 - 500, "YOU LOSE!"},
      {"a letter guesses 0", 'x', 0, 1000 + 6000, "YOU WIN!"},
      {"a letter is not 1", 'x', 1, 1000 - 500, "YOU LOSE!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TownVisit v(OnePlayer(Gambler(1000)));
    // Play Again is left unanswered, so the visit hangs up there with the result still on the
    // screen.
    EXPECT_EQ(v.Run(CasinoCasablanca, std::string("p500\r") + c.key, DragonPicks(c.dragon)), VisitEnd::HungUp);
    // The letter is echoed as typed although it counts as the digit 0.
    EXPECT_EQ(v.screen.Row(10).substr(24), std::string("Pick a number between 0-9? : ") + c.key);
    EXPECT_EQ(v.screen.Row(12).substr(29), "The Dragon Picks: " + std::to_string(c.dragon));
    // YOU LOSE! is nine characters and YOU WIN! eight, so nine are read and then cut to the length
    // of the expected text.
    EXPECT_EQ(v.screen.Text(35, 14, 9).substr(0, std::string(c.result).size()), c.result);
    EXPECT_EQ(v.screen.Row(21).substr(30), "Play Again y/N? :");
    EXPECT_EQ(v.Me().Gold(), c.goldAfter);
    EXPECT_EQ(Realm.BetsLeft, 19);
  }
}

TEST(CasinoPickANumber, DigitsFlickerInColoursNeverBlackOrDarkGrey) {
  TownVisit v(OnePlayer(Gambler(1000)));
  std::vector<uint32_t> draws;
  // The u suffixes are needed: a choice that depends on turn is not a constant, and a plain int
  // would not narrow to uint32_t inside the braces.
  for (int turn = 0; turn < 15; ++turn) draws.insert(draws.end(), {3, turn == 14 ? 8u : 4u});
  v.Run(CasinoCasablanca, "p500\r3", draws);
  // The mask keeps the foreground colour. Column 48 holds the digit, because "The Dragon Picks: "
  // starts at column 30 and is 18 characters long.
  EXPECT_EQ(v.screen.Attribute(48, 12) & 15, 10);  // the last colour drawn was 8
  EXPECT_TRUE(v.SentHas("YOU WIN!"));
}

TEST(CasinoPickANumber, PlayAgainStartsTheNextBetAtOnce) {
  TownVisit v(OnePlayer(Gambler(1000)));
  std::vector<uint32_t> draws = DragonPicks(1);
  std::vector<uint32_t> second = DragonPicks(2);
  draws.insert(draws.end(), second.begin(), second.end());
  // No second p follows the y: the next key already belongs to the new stake.
  EXPECT_EQ(v.Run(CasinoCasablanca, "p100\r1" "y" "100\r2" "nq", draws), VisitEnd::Returned);
  EXPECT_EQ(v.Me().Gold(), 1000 + 1200 + 1200);
  EXPECT_EQ(Realm.BetsLeft, 18);
}

// --- Lottery ---

TEST(CasinoLottery, WinAtLevelTwelveWritesTheNewsAndStampsTheDay) {
  TownVisit v(OnePlayer(Gambler(1000, 12)));
  EXPECT_EQ(v.Run(CasinoCasablanca, "l\rq", {0}), VisitEnd::Returned);
  EXPECT_TRUE(v.SentHas("A chance to win 20,000,000 GOLD!!"));
  EXPECT_TRUE(v.SentHas("YOU WIN!"));
  EXPECT_TRUE(v.SentHas("Congratulations on winning the jackpot of 20,000,000 GOLD!"));
  // A draw of 0 wins, and the level 12 prize of 20,000,000 is added to the 1,000 in hand.
  EXPECT_EQ(v.Me().Gold(), 20001000);
  EXPECT_EQ(v.MyAccount().LotteryDay(), kToday);
  EXPECT_EQ(v.realm.NewsLines(),
            (std::vector<std::string>{"  `0`%Lucky `2has `%WON 20,000,000 GOLD `2from the Lottery in Duskmoor!",
                                      NewsSeparator}));
}

TEST(CasinoLottery, LossStampsTheDayOnlyAndASecondTryIsRefusedFirst) {
  TownVisit v(OnePlayer(Gambler(1000, 3)));
  v.Run(CasinoCasablanca, "l\rq", {4});
  EXPECT_TRUE(v.SentHas("YOU LOST!"));
  EXPECT_TRUE(v.SentHas("Better luck next time the ticket says!"));
  EXPECT_EQ(v.Me().Gold(), 1000);
  EXPECT_EQ(v.MyAccount().LotteryDay(), kToday);
  EXPECT_TRUE(v.realm.NewsLines().empty());

  TownVisit again(OnePlayer(Gambler(1000, 3)));
  {
    DuskmoorRecord d = again.MyAccount();
    d.SetLotteryDay(kToday);
    again.realm.WriteAccounts({d});
  }
  // The single key stops the visit at the refusal's Enter pause, so the screen can be read. The
  // missing heading shows that the day is checked before the lottery screen is drawn.
  EXPECT_EQ(again.Run(CasinoCasablanca, "l"), VisitEnd::HungUp);
  EXPECT_EQ(again.screen.Row(8).substr(15), "Sorry, you have already tried the lottery today!");
  EXPECT_EQ(again.screen.Text(36, 18, 7), "<Enter>");
  EXPECT_FALSE(again.SentHas("The Lottery:"));
}

// The same player scratches a ticket on another node while this node's ticket is being
// scratched: that node holds the account between its read and its write, and stamps the day.
// This node waits for it, finds the day used and neither draws nor pays.
TEST(CasinoLottery, ATicketScratchedOnAnotherNodeMeanwhileLeavesNoSecondDraw) {
  ASSERT_TRUE(child::LockWaitsVisible()) << "/proc/locks cannot be read: a lock wait cannot be seen";
  TownVisit v(OnePlayer(Gambler(1000, 12)));
  child::OtherNodeHolds other("duskmoor.dat", 0, DuskmoorRecord::Size, false, [](int fd) {
    DuskmoorRecord d;
    // A short read or write leaves the day unstamped, and the refusal expected below would then be
    // missing.
    if (pread(fd, d.Bytes.data(), DuskmoorRecord::Size, 0) != DuskmoorRecord::Size) return;
    d.SetLotteryDay(kToday);
    if (pwrite(fd, d.Bytes.data(), DuskmoorRecord::Size, 0) != DuskmoorRecord::Size) return;
  });
  // The other node must hold the account before the visit starts; otherwise this node could
  // scratch its ticket first and there would be no wait to test.
  ASSERT_TRUE(other.Held());
  v.Run(CasinoCasablanca, "l\rq", {0});  // a draw of 0 would win
  EXPECT_EQ(other.Finish(), "") << "the draw did not wait for the other node";
  EXPECT_TRUE(v.SentHas("Sorry, you have already tried the lottery today!"));
  EXPECT_FALSE(v.SentHas("YOU WIN!"));
  EXPECT_EQ(v.Me().Gold(), 1000);
  // The winning draw is still in the list, so the refusal came before the draw and not merely
  // before the payment.
  EXPECT_EQ(v.DrawsLeft(), 1u);
  EXPECT_TRUE(v.realm.NewsLines().empty());
}

TEST(CasinoLottery, JackpotByLevel) {
  const std::pair<int16_t, std::string> cases[] = {
      {1, "1,000,000"},   {2, "3,000,000"},   {3, "5,000,000"},   {4, "7,000,000"},   {5, "10,000,000"},
      {6, "12,000,000"},  {7, "14,000,000"},  {8, "15,000,000"},  {9, "16,000,000"},  {10, "17,000,000"},
      {11, "18,000,000"}, {12, "20,000,000"},
      // Outside the host game's levels: the nearest level's prize.
      {0, "1,000,000"},   {-4, "1,000,000"},  {13, "20,000,000"}, {300, "20,000,000"},
  };
  for (const auto& [level, jackpot] : cases) {
    TownVisit v(OnePlayer(Gambler(0, level)));
    // A draw of 3 loses, so just the advertised prize is under test.
    v.Run(CasinoCasablanca, "l\rq", {3});
    EXPECT_TRUE(v.SentHas("A chance to win " + jackpot + " GOLD!!")) << level;
  }
}

// 2,140,000,000 plus 20,000,000 is past the largest 32-bit signed value, so the gold stops at
// 2,147,483,647.
TEST(CasinoLottery, AJackpotNeverWrapsTheGoldRound) {
  TownVisit v(OnePlayer(Gambler(2140000000, 12)));
  v.Run(CasinoCasablanca, "l\rq", {0});
  EXPECT_EQ(v.Me().Gold(), 2147483647);
}

// --- Rob The Casino ---

TEST(CasinoRobbery, SuccessBringsLevelTimesTheHaul) {
  struct Case {
    uint32_t haul;
    int32_t gained;
    const char* shown;  // the whole line, the haul as the caller reads it
  };
  // The first draw, 0, means success and the second is the haul, multiplied by level 2: 64,999
  // gives 129,998. A haul draw of 0 still brings 65,000, so a successful robbery does not come
  // away with nothing.
  const Case cases[] = {{0, 65000, "Your success has brought you 65,000 gold!"},
                        {1, 2, "Your success has brought you 2 gold!"},
                        {64999, 129998, "Your success has brought you 129,998 gold!"}};
  for (const Case& c : cases) {
    TownVisit v(OnePlayer(Gambler(100, 2)));
    EXPECT_EQ(v.Run(CasinoCasablanca, "ry\rq", {0, c.haul}), VisitEnd::Returned);
    EXPECT_TRUE(v.SentHas("SUCCESS!"));
    EXPECT_NE(v.PlainSent().find(c.shown), std::string::npos) << v.PlainSent();
    EXPECT_EQ(v.Me().Gold(), 100 + c.gained) << c.haul;
    EXPECT_EQ(v.MyAccount().RobbedCasinoDay(), kToday);
    EXPECT_EQ(v.realm.NewsLines(), (std::vector<std::string>{"  `0`%Lucky `2has `4ROBBED `2the Casino in Duskmoor!",
                                                             NewsSeparator}));
  }
}

TEST(CasinoRobbery, FailureCostsATwentiethAndIsInTheNews) {
  TownVisit v(OnePlayer(Gambler()));
  v.Run(CasinoCasablanca, "ry\rq", {1});
  EXPECT_TRUE(v.SentHas("FAILURE!"));
  EXPECT_TRUE(v.SentHas("50 experience points to be exact!"));
  // A twentieth of 1,000 is 50. The draw of 1 is what makes the attempt fail.
  EXPECT_EQ(v.Me().Experience(), 950);
  EXPECT_EQ(v.MyAccount().RobbedCasinoDay(), kToday);
  EXPECT_EQ(v.realm.NewsLines().size(), 2u);
}

TEST(CasinoRobbery, FailureWithNothingToLoseMayBeTriedAgain) {
  // With zero or negative experience there is nothing to take a twentieth of: the stamp stays at
  // -1, so the once-a-day check does not stop another attempt, and the news stays empty.
  for (int32_t experience : {0, -20}) {
    PlayerRecord p = Gambler();
    p.SetExperience(experience);
    TownVisit v(OnePlayer(p));
    EXPECT_EQ(v.Run(CasinoCasablanca, "ryq", {1}), VisitEnd::Returned) << experience;
    EXPECT_EQ(v.MyAccount().RobbedCasinoDay(), -1);
    EXPECT_TRUE(v.realm.NewsLines().empty());
    EXPECT_EQ(v.Me().Experience(), experience);
  }
}

TEST(CasinoRobbery, OnceADayAndDecliningRecordsNothing) {
  RealmLayout l = OnePlayer(Gambler());
  l.Accounts[0].SetRobbedCasinoDay(kToday);
  TownVisit done(std::move(l));
  // The same keys serve both halves but mean different things: here Enter ends the refusal's
  // pause, below it answers the y/N question as No.
  done.Run(CasinoCasablanca, "r\rq", {0, 0});
  EXPECT_TRUE(done.SentHas("Sorry, you have already tried to rob the casino today!"));
  // Both draws remain, so the day stamp is checked before luck comes into it.
  EXPECT_EQ(done.DrawsLeft(), 2u);
  EXPECT_EQ(done.Me().Gold(), 100000);

  TownVisit shy(OnePlayer(Gambler()));
  shy.Run(CasinoCasablanca, "r\rq", {0, 0});
  EXPECT_EQ(shy.MyAccount().RobbedCasinoDay(), -1);
  EXPECT_EQ(shy.Me().Gold(), 100000);
  EXPECT_TRUE(shy.realm.NewsLines().empty());
}

}  // namespace
