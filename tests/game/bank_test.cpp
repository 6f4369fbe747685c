/*
 * Plays scripted keys into the bank screen and checks what it leaves in the player and account
 * records, on the screen, in the news and in the log. A test fills a Stage with starting values,
 * builds a Visit on it and runs the bank; the run yields true when the bank returned by itself and
 * false when it stopped short, for instance waiting for a key. Tables hold the amounts, limits and
 * robbery outcomes, one case per row, and a fresh Visit per row keeps rows apart. Later tests
 * change a record from another node, either just before a chosen key is read or while the transfer
 * waits for a lock, and one makes the write of the player file fail.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <climits>
#include <fstream>
#include <iterator>

#include "game/locations.h"
#include "tests/support/proc_view.h"
#include "game/text.h"
#include "host/syscalls.h"
#include "tests/game/screens_harness.h"
#include "tests/support/child_process.h"

namespace {

using screens_test::Stage;
using screens_test::Visit;

// What the player carries and what the account holds.
struct Holdings {
  // Fields left out of a designated initializer are 0, so a row naming only gems also demands that
  // gold and fights are still 0 afterwards. The order of the members matters too: OnDisk fills
  // them by position.
  int16_t Gems = 0;
  int32_t Gold = 0;
  int16_t Forest = 0;
  int16_t Human = 0;
  int16_t BankGems = 0;
  int32_t BankGold = 0;
  int16_t BankForest = 0;
  int16_t BankHuman = 0;
  bool operator==(const Holdings&) const = default;
};

// GoogleTest picks this up when a comparison fails and prints both holdings in words. It has to
// stay in the namespace of Holdings to be found by argument-dependent lookup; without it the
// failure would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Holdings& h) {
  return os << "{on hand " << h.Gems << " gems, " << h.Gold << " gold, " << h.Forest << " ff, " << h.Human
            << " hf; banked " << h.BankGems << " gems, " << h.BankGold << " gold, " << h.BankForest << " ff, "
            << h.BankHuman << " hf}";
}

// Puts the four carried amounts in the player's record and the four banked ones in the account, so
// a case can start from values the bank itself would refuse to reach, such as 2,000,001 gold under
// a ceiling of 2,000,000.
Stage StageWith(const Holdings& h, int32_t maxBalance) {
  Stage s;
  s.Player.SetGems(h.Gems);
  s.Player.SetGold(h.Gold);
  s.Player.SetForestFights(h.Forest);
  s.Player.SetHumanFights(h.Human);
  s.Account.SetMoolaGems(h.BankGems);
  s.Account.SetMoolaGold(h.BankGold);
  s.Account.SetMoolaForestFights(h.BankForest);
  s.Account.SetMoolaHumanFights(h.BankHuman);
  s.Settings.MaxBankBalance = maxBalance;
  return s;
}

// Goes back to the stored records instead of the Stage, so the comparison sees what the bank
// really wrote. The values are listed in the member order of Holdings, on hand first and banked
// second; swapping two of the same type would compile and compare the wrong amounts.
Holdings OnDisk(const Visit& v) {
  PlayerRecord p = v.Player();
  DuskmoorRecord d = v.Account();
  return {p.Gems(), p.Gold(), p.ForestFights(), p.HumanFights(),
          d.MoolaGems(), d.MoolaGold(), d.MoolaForestFights(), d.MoolaHumanFights()};
}

struct TransferCase {
  const char* Name;
  Holdings Before;
  const char* Keys;  // ends in Q when the transfer is done; stops at the refusal's pause otherwise
  Holdings After;
  // Column first, then row. The column can tell two refusals with the same words apart: the gold
  // ceiling message stands at column 14 when the typed number itself is too much and at column 15
  // when only the whole holding is. With 600 on hand and 1,999,500 banked, a typed 1 passes the
  // first check (1,999,501) and fails the second (2,000,100).
  Spot At;
  const char* Shown;  // text at At when the run stopped; nullptr for a completed transfer
  // Kept last with a default so that rows can end at Shown. The row that adds 200,000,000 to
  // 2,000,000,000 passes INT32_MAX: the sum of 2,200,000,000 does not fit in 32 bits and has to be
  // refused, not wrapped to a negative balance.
  int32_t MaxBalance = 2000000;
};

// A row's first key picks the transfer: A, C, E and G deposit gems, gold, forest fights and human
// fights, and B, D, F and H withdraw them. A typed 1 means All and 0 moves nothing. Most limits
// are tested on both sides: 30 gems banked plus 20 makes exactly 50 and goes through, plus 21 is
// refused. The 65537 rows guard the reading of the number, since its low 16 bits are 1 and would
// turn the entry into All.
const TransferCase kTransfers[] = {
    // Deposits of gems.
    {"gems typed amount fills the account to 50", {.Gems = 30, .BankGems = 30}, "A20\rQ",
     {.Gems = 10, .BankGems = 50}, {}, nullptr},
    {"gems All refused when the whole holding passes 50", {.Gems = 30, .BankGems = 30}, "A1\r",
     {.Gems = 30, .BankGems = 30}, {15, 12}, "Sorry, you can only have 50 gems in your account!"},
    {"gems one over the ceiling", {.Gems = 30, .BankGems = 30}, "A21\r", {.Gems = 30, .BankGems = 30},
     {15, 12}, "Sorry, you can only have 50 gems in your account!"},
    {"gems All moves everything", {.Gems = 30, .BankGems = 10}, "A1\rQ", {.BankGems = 40}, {}, nullptr},
    {"gems 1 with a single gem moves it", {.Gems = 1}, "A1\rQ", {.BankGems = 1}, {}, nullptr},
    {"gems 65537 is outside 16 bits: 0, not 1 (All)", {.Gems = 30}, "A65537\rQ", {.Gems = 30}, {}, nullptr},
    {"gems 65537 withdrawn is 0, not All", {.Gems = 2, .BankGems = 30}, "B65537\rQ", {.Gems = 2, .BankGems = 30}, {}, nullptr},
    {"gems more than on hand", {.Gems = 5}, "A6\r", {.Gems = 5}, {21, 10}, "Sorry, you don't have that many gems!"},
    {"gems negative amount", {.Gems = 5}, "A-5\r", {.Gems = 5}, {32, 12}, "Invalid Amount!"},
    {"gems none on hand", {.BankGems = 3}, "A", {.BankGems = 3}, {23, 8}, "Sorry, you have no gems to deposit!"},
    {"gems letters move nothing", {.Gems = 5}, "Aabc\rQ", {.Gems = 5}, {}, nullptr},
    {"gems trailing blank moves nothing", {.Gems = 5}, "A3 \rQ", {.Gems = 5}, {}, nullptr},
    // Deposits of gold.
    {"gold reaches the balance ceiling exactly", {.Gold = 500, .BankGold = 1999500}, "C500\rQ",
     {.BankGold = 2000000}, {}, nullptr},
    {"gold one over the balance ceiling", {.Gold = 501, .BankGold = 1999500}, "C501\r",
     {.Gold = 501, .BankGold = 1999500}, {14, 12}, "Sorry, you can only have 2,000,000 gold in your account!"},
    {"gold All over the ceiling", {.Gold = 600, .BankGold = 1999500}, "C1\r", {.Gold = 600, .BankGold = 1999500},
     {15, 12}, "Sorry, you can only have 2,000,000 gold in your account!"},
    {"gold 0 refused when already above the ceiling", {.Gold = 100, .BankGold = 2000001}, "C0\r",
     {.Gold = 100, .BankGold = 2000001}, {14, 12}, "Sorry, you can only have 2,000,000 gold in your account!"},
    {"gold All moves everything", {.Gold = 1234, .BankGold = 10}, "C1\rQ", {.BankGold = 1244}, {}, nullptr},
    {"gold beyond 32 bits reads as 0", {.Gold = 100}, "C4294967296\rQ", {.Gold = 100}, {}, nullptr},
    {"gold none on hand", {}, "C", {}, {23, 8}, "Sorry, you have no gold to deposit!"},
    {"gold a sum past 32 bits is refused, not wrapped",
     {.Gold = 2000000000, .BankGold = 2000000000}, "C200000000\r", {.Gold = 2000000000, .BankGold = 2000000000},
     {14, 12}, "Sorry, you can only have 2,147,483,647 gold in your account!", INT32_MAX},
    // Deposits of fights.
    {"forest fights typed", {.Forest = 15}, "E10\rQ", {.Forest = 5, .BankForest = 10}, {}, nullptr},
    {"forest fights ceiling", {.Forest = 15, .BankForest = 45}, "E10\r", {.Forest = 15, .BankForest = 45},
     {15, 12}, "Sorry, you can only have 50 forest fights in your account!"},
    {"forest fights none", {}, "E", {}, {15, 8}, "Sorry, you have no forest fights left to deposit!"},
    {"human fights All", {.Human = 3, .BankHuman = 22}, "G1\rQ", {.BankHuman = 25}, {}, nullptr},
    {"human fights ceiling of 25", {.Human = 3, .BankHuman = 23}, "G3\r", {.Human = 3, .BankHuman = 23},
     {15, 12}, "Sorry, you can only have 25 human fights in your account!"},
    {"human fights more than on hand", {.Human = 3}, "G4\r", {.Human = 3}, {15, 10},
     "Sorry, you don't have that many human fights!"},
    // Withdrawals.
    {"gems typed", {.BankGems = 30}, "B20\rQ", {.Gems = 20, .BankGems = 10}, {}, nullptr},
    {"gems All", {.Gems = 2, .BankGems = 30}, "B1\rQ", {.Gems = 32}, {}, nullptr},
    {"gems without a ceiling on hand", {.Gems = 1000, .BankGems = 50}, "B50\rQ", {.Gems = 1050}, {}, nullptr},
    {"gems more than banked", {.BankGems = 30}, "B31\r", {.BankGems = 30}, {21, 10},
     "Sorry, you don't have that many gems!"},
    {"gems negative", {.BankGems = 30}, "B-5\r", {.BankGems = 30}, {32, 12}, "Invalid Amount!"},
    {"gems none banked", {.Gems = 4}, "B", {.Gems = 4}, {23, 8}, "Sorry, you have no gems to withdrawl!"},
    // What is carried is a signed 16-bit field: a withdrawal it cannot hold is refused whole.
    {"gems that do not fit on hand are refused", {.Gems = 32760, .BankGems = 30}, "B20\r",
     {.Gems = 32760, .BankGems = 30}, {9, 12}, "Opps, Maximum gems you can carry around here is 32,767."},
    {"gems up to exactly the field's top", {.Gems = 32760, .BankGems = 30}, "B7\rQ",
     {.Gems = 32767, .BankGems = 23}, {}, nullptr},
    {"gems All that does not fit is refused", {.Gems = 32760, .BankGems = 8}, "B1\r",
     {.Gems = 32760, .BankGems = 8}, {9, 12}, "Opps, Maximum gems you can carry around here is 32,767."},
    {"gems All up to exactly the field's top", {.Gems = 32760, .BankGems = 7}, "B1\rQ", {.Gems = 32767}, {}, nullptr},
    {"forest fights that do not fit on hand are refused", {.Forest = 32760, .BankForest = 20}, "F20\r",
     {.Forest = 32760, .BankForest = 20}, {9, 12},
     "Opps, Maximum forest fights you can carry around here is 32,767."},
    {"forest fights All that does not fit is refused", {.Forest = 32767, .BankForest = 1}, "F1\r",
     {.Forest = 32767, .BankForest = 1}, {9, 12},
     "Opps, Maximum forest fights you can carry around here is 32,767."},
    {"human fights that do not fit on hand are refused", {.Human = 32760, .BankHuman = 20}, "H20\r",
     {.Human = 32760, .BankHuman = 20}, {9, 12}, "Opps, Maximum human fights you can carry around here is 32,767."},
    {"human fights All that does not fit is refused", {.Human = 32750, .BankHuman = 20}, "H1\r",
     {.Human = 32750, .BankHuman = 20}, {9, 12}, "Opps, Maximum human fights you can carry around here is 32,767."},
    {"gold carried up to exactly 1,000,000,000", {.Gold = 999999000, .BankGold = 5000}, "D1000\rQ",
     {.Gold = 1000000000, .BankGold = 4000}, {}, nullptr},
    {"gold one over the carry ceiling", {.Gold = 999999001, .BankGold = 5000}, "D1000\r",
     {.Gold = 999999001, .BankGold = 5000}, {9, 12},
     "Opps, Maximum gold you can carry around here is 1,000,000,000."},
    {"gold All up to exactly the carry ceiling", {.Gold = 999999000, .BankGold = 1000}, "D1\rQ",
     {.Gold = 1000000000}, {}, nullptr},
    {"gold All one over the carry ceiling", {.Gold = 999999001, .BankGold = 1000}, "D1\r",
     {.Gold = 999999001, .BankGold = 1000}, {9, 12},
     "Opps, Maximum gold you can carry around here is 1,000,000,000."},
    {"gold more than banked", {.BankGold = 1000}, "D1001\r", {.BankGold = 1000}, {21, 10},
     "Sorry, you don't have that much gold!"},
    {"forest fights typed", {.BankForest = 10}, "F4\rQ", {.Forest = 4, .BankForest = 6}, {}, nullptr},
    {"forest fights none", {}, "F", {}, {19, 8}, "Sorry, you have no forest fights to withdrawl!"},
    {"human fights All", {.Human = 1, .BankHuman = 5}, "H1\rQ", {.Human = 6}, {}, nullptr},
    {"human fights more than banked", {.BankHuman = 5}, "H6\r", {.BankHuman = 5}, {15, 10},
     "Sorry, you don't have that many human fights!"},
    // Two refusals apply at once: the one earlier in the bank's order of checks wins
    // (nothing to move, more than there is, negative, the ceiling, the ceiling with All).
    {"gems more than on hand and over the ceiling: more than on hand first", {.Gems = 5, .BankGems = 48}, "A6\r",
     {.Gems = 5, .BankGems = 48}, {21, 10}, "Sorry, you don't have that many gems!"},
    {"gold more than on hand and over the ceiling: more than on hand first", {.Gold = 500, .BankGold = 1999600},
     "C501\r", {.Gold = 500, .BankGold = 1999600}, {21, 10}, "Sorry, you don't have that much gold!"},
    {"forest fights more than left and over the ceiling: more than left first", {.Forest = 3, .BankForest = 49},
     "E4\r", {.Forest = 3, .BankForest = 49}, {15, 10}, "Sorry, you don't have that many forest fight(s)!"},
    {"gold negative while over the ceiling: negative first", {.Gold = 100, .BankGold = 2000010}, "C-5\r",
     {.Gold = 100, .BankGold = 2000010}, {32, 12}, "Invalid Amount!"},
    {"gold 1 at the ceiling: the typed ceiling check before the All one", {.Gold = 100, .BankGold = 2000000},
     "C1\r", {.Gold = 100, .BankGold = 2000000}, {14, 12}, "Sorry, you can only have 2,000,000 gold in your account!"},
    {"gold withdrawal more than banked and over the carry ceiling: more than banked first",
     {.Gold = 999999500, .BankGold = 1000}, "D1001\r", {.Gold = 999999500, .BankGold = 1000}, {21, 10},
     "Sorry, you don't have that much gold!"},
    {"gold withdrawal negative while over the carry ceiling: negative first", {.Gold = 1000000010, .BankGold = 1000},
     "D-5\r", {.Gold = 1000000010, .BankGold = 1000}, {32, 12}, "Invalid Amount!"},
};

// The records are compared in both outcomes. In a refusal row After repeats Before, so a refusal
// that moved even part of the amount fails here although its message is right.
TEST(BankOfMoola, TransfersAndTheirRefusals) {
  for (const TransferCase& c : kTransfers) {
    SCOPED_TRACE(c.Name);
    Visit v(StageWith(c.Before, c.MaxBalance));
    // A completed row's last key is Q, which leaves the bank, so true is expected. A refusal row
    // has no key left for the pause after the message, so the run stops there with the message
    // still on the screen to be read.
    const bool returned = v.Run(BankOfMoola, c.Keys);
    EXPECT_EQ(OnDisk(v), c.After);
    if (c.Shown) {
      EXPECT_FALSE(returned);
      // Reads exactly as many cells as the expected text has, so what follows it on the same row
      // is not compared.
      EXPECT_EQ(v.Text(c.At, std::string(c.Shown).size()), c.Shown) << v.realm.env.ScreenText();
    } else {
      EXPECT_TRUE(returned);
    }
  }
}

// The ceiling differs from the 2,000,000 the deposit screen shows on a default Stage, so the text
// can only match if it comes from the settings, with its thousands separators put in.
TEST(BankOfMoola, BankScreenShowsRateCeilingAndMenu) {
  Stage s;
  s.Settings.InterestRate = 7;
  s.Settings.MaxBankBalance = 12345678;
  Visit v(s);
  // With no keys at all the bank draws its screen and stops at the prompt, which is why false is
  // the expected result.
  EXPECT_FALSE(v.Run(BankOfMoola, ""));
  EXPECT_TRUE(v.Shows({26, 2}, "-  B a n k  O f  M o o l a  -"));
  // The line is 31 stars from column 25 to column 55 and then one blank. The three colour checks
  // fit stars that alternate between green (2) and light green (10), beginning and ending with
  // green because 31 is odd.
  EXPECT_EQ(v.Text({25, 3}, 32), "******************************* ");
  EXPECT_EQ(v.Attr({25, 3}), 2);
  EXPECT_EQ(v.Attr({26, 3}), 10);
  EXPECT_EQ(v.Attr({55, 3}), 2);
  EXPECT_EQ(v.Row(7), "says, \"Daily Interest Rate Is 7% On Gold\". The maximum account balance is");
  EXPECT_EQ(v.Row(8), "12,345,678 gold. So you approach a teller...");
  EXPECT_EQ(v.Row(11), std::string(28, ' ') + "<B> Withdrawl Gems");
  EXPECT_EQ(v.Row(18), std::string(28, ' ') + "<R>ob The Bank ($$$)");
  EXPECT_EQ(v.Row(22), std::string(29, ' ') + "May I Help You? :");
}

// In an open bank the key A would begin a deposit of the 9 gems. Here it is used up by the sign,
// and the bank returns without a Q.
TEST(BankOfMoola, ClosedSignOnEveryVisitAndNothingMoves) {
  Stage s;
  s.Player.SetGems(9);
  Visit v(s);
  // A draw of 0 closes the bank. It is set once, before the loop, so the second pass shows that
  // the first visit did not use it up.
  Realm.BankClosingDraw = 0;
  for (int visit = 0; visit < 2; ++visit) {
    EXPECT_TRUE(v.Run(BankOfMoola, "A"));  // the key only ends the sign's pause
    EXPECT_TRUE(v.Shows({20, 11}, "There is a sign on the door that says..."));
    EXPECT_TRUE(v.Shows({13, 13}, "\"SORRY, we are closed right now, come back again later.\""));
    EXPECT_EQ(v.Attr({20, 11}), 12);
  }
  EXPECT_EQ(v.Player().Gems(), 9);
  EXPECT_EQ(v.Account().MoolaGems(), 0);
}

// Stops at the amount prompt, after the C and before any digit, so the whole deposit screen is
// still standing. The ceiling of 2,000,000 in the text is the one a default Stage brings.
TEST(BankOfMoola, DepositScreenLayout) {
  Stage s;
  s.Player.SetGold(1500);
  s.Account.SetMoolaGold(20000);
  Visit v(s);
  EXPECT_FALSE(v.Run(BankOfMoola, "C"));
  EXPECT_TRUE(v.Shows({33, 1}, "Deposit Gold:"));
  EXPECT_EQ(v.Text({33, 2}, 14), "-=-=-=-=-=-=- ");
  EXPECT_EQ(v.Attr({33, 2}), 5);
  EXPECT_TRUE(v.Shows({27, 5}, "You have 1,500 gold on hand."));
  // The sentence starts at column 27 and "You have " takes nine cells, so column 36 is the first
  // digit of 1,500.
  EXPECT_EQ(v.Attr({36, 5}), 5);  // the number in magenta
  EXPECT_TRUE(v.Shows({3, 6}, "You have 20,000 gold in the bank. Maximum allowed is 2,000,000."));
  EXPECT_TRUE(v.Shows({3, 8}, "How much gold do you want to deposit? 0=Abort, 1=All: "));
}

// Asking for 3 fights with 2 on hand brings the refusal whose pause is light red (12) and stands
// on row 18. The second run enters the bank afresh on the same Visit and meets an ordinary
// refusal, with its pause on row 20 in light green (10), so the red is shown not to spread to the
// other pauses.
TEST(BankOfMoola, HumanFightsRefusalKeepsItsPauseRed) {
  Stage s;
  s.Player.SetHumanFights(2);
  Visit v(s);
  EXPECT_FALSE(v.Run(BankOfMoola, "G3\r"));
  EXPECT_TRUE(v.Shows({36, 18}, "<Enter>"));
  EXPECT_EQ(v.Attr({36, 18}), 12);
  EXPECT_FALSE(v.Run(BankOfMoola, "B"));  // other pauses are light green
  EXPECT_TRUE(v.Shows({23, 8}, "Sorry, you have no gems to withdrawl!"));
  EXPECT_EQ(v.Attr({36, 20}), 10);
}

TEST(BankOfMoola, ViewYourAccount) {
  Stage s;
  s.Account.SetMoolaGems(12);
  s.Account.SetMoolaGold(1234567);
  s.Account.SetMoolaForestFights(3);
  s.Account.SetMoolaHumanFights(4);
  Visit v(s);
  // The small v shows that the menu takes lower-case letters too; the robbery cases do the same
  // with r.
  EXPECT_FALSE(v.Run(BankOfMoola, "v"));
  EXPECT_TRUE(v.Shows({33, 1}, "Account Status:"));
  EXPECT_TRUE(v.Shows({20, 5}, "You have 12 gems saved in your account."));
  EXPECT_TRUE(v.Shows({20, 7}, "You have 1,234,567 gold in your account."));
  EXPECT_TRUE(v.Shows({20, 9}, "You have 3 forest fights in your account."));
  EXPECT_TRUE(v.Shows({20, 11}, "You have 4 human fights in your account. "));
  EXPECT_TRUE(v.Shows({35, 18}, "<Enter>"));
}

// Another node changes the files while the caller types; the side that receives is read
// again before it changes (and so is the side that gives, below).
TEST(BankOfMoola, ReceivingSideIsReadAgainBeforeItChanges) {
  {
    // The account grows from 5 to 10 gems after the deposit screen has been drawn. Adding 20 to
    // the fresh value gives 30; 25 would mean the balance read earlier was written back over the
    // other node's change.
    Stage s;
    s.Player.SetGems(30);
    s.Account.SetMoolaGems(5);
    Visit v(s);
    // Bytes are counted from 1: A, 2, 0 and then Enter as the fourth. The change therefore lands
    // after the amount is typed but before the bank can act on it.
    v.link.BeforeByteRead(4, [&] {  // the Enter after "20"
      DuskmoorRecord d = v.Account();
      d.SetMoolaGems(10);
      v.realm.WriteAccounts({d});
    });
    EXPECT_TRUE(v.Run(BankOfMoola, "A20\rQ"));
    EXPECT_EQ(v.Account().MoolaGems(), 30);
    EXPECT_EQ(v.Player().Gems(), 10);
  }
  {
    // The same for a withdrawal, where the player's record receives: 700 plus 1,000 makes 1,700,
    // while the 100 read at first would give 1,100.
    Stage s;
    s.Player.SetGold(100);
    s.Account.SetMoolaGold(5000);
    Visit v(s);
    v.link.BeforeByteRead(6, [&] {  // the Enter after "1000"
      PlayerRecord p = v.Player();
      p.SetGold(700);
      v.realm.WritePlayers({p});
    });
    EXPECT_TRUE(v.Run(BankOfMoola, "D1000\rQ"));
    EXPECT_EQ(v.Player().Gold(), 1700);
    EXPECT_EQ(v.Account().MoolaGold(), 4000);
  }
}

// Another node (the same player on a second line) writes both files while the caller types
// the amount (just before its Enter). Both sides are read again once the amount is known and
// checked again: nothing the other node did is lost or undone, and a move that no longer
// fits is refused whole.
TEST(BankOfMoola, AllAndTypedTransfersUnderAnotherNode) {
  // EnterAt has to agree with Keys, counting from 1: the Enter of "A1" is byte 3, that of "D9999"
  // byte 6. In the row where the other node withdrew 9,999 first, only 1 gold is still banked, so
  // the same request is refused; working from the old 10,000 would have paid the gold out twice.
  struct Case {
    const char* Name;
    Holdings Before;
    const char* Keys;
    size_t EnterAt;       // the key before which the other node writes
    Holdings Meanwhile;   // what the other node leaves on disk
    Holdings After;
  } cases[] = {
      {"deposit All moves what is on hand now", {.Gems = 30, .BankGems = 5}, "A1\rQ", 3,
       {.Gems = 35, .BankGems = 10}, {.Gems = 0, .BankGems = 45}},
      {"deposit typed takes from what is on hand now", {.Gems = 30, .BankGems = 5}, "A20\rQ", 4,
       {.Gems = 35, .BankGems = 10}, {.Gems = 15, .BankGems = 30}},
      {"withdraw All empties what is banked now", {.Gems = 3, .BankGems = 20}, "B1\rQ", 3,
       {.Gems = 8, .BankGems = 25}, {.Gems = 33, .BankGems = 0}},
      {"withdraw typed takes from what is banked now", {.Gems = 3, .BankGems = 20}, "B5\rQ", 3,
       {.Gems = 8, .BankGems = 25}, {.Gems = 13, .BankGems = 20}},
      {"gold withdrawn on the other node first: the second is refused", {.Gold = 0, .BankGold = 10000},
       "D9999\r", 6, {.Gold = 9999, .BankGold = 1}, {.Gold = 9999, .BankGold = 1}},
      {"gold deposited on the other node first: over the ceiling now", {.Gold = 1000, .BankGold = 1999000},
       "C1000\r", 6, {.Gold = 1000, .BankGold = 1999500}, {.Gold = 1000, .BankGold = 1999500}},
      {"gems deposited on the other node first: the holding is gone", {.Gems = 30}, "A20\r", 4,
       {.Gems = 10, .BankGems = 20}, {.Gems = 10, .BankGems = 20}},
      {"forest fights withdrawn on the other node first", {.BankForest = 20}, "F15\r", 4,
       {.Forest = 20}, {.Forest = 20}},
      {"human fights All: the other node's fights are carried too, up to the field", {.Human = 5, .BankHuman = 10},
       "H1\rQ", 3, {.Human = 7, .BankHuman = 12}, {.Human = 19}},
      {"gold withdraw All: carry check on the fresh holding",
       {.Gold = 100, .BankGold = 1000}, "D1\r", 3, {.Gold = 999999500, .BankGold = 1000},
       {.Gold = 999999500, .BankGold = 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Visit v(StageWith(c.Before, 2000000));
    v.link.BeforeByteRead(c.EnterAt, [&] {
      // All eight amounts are written, so Meanwhile is the complete state on disk and an amount it
      // leaves out becomes 0. In "the holding is gone" the 30 gems have become 10 on hand and 20
      // banked, and a typed 20 is more than is left.
      PlayerRecord p = v.Player();
      p.SetGems(c.Meanwhile.Gems);
      p.SetGold(c.Meanwhile.Gold);
      p.SetForestFights(c.Meanwhile.Forest);
      p.SetHumanFights(c.Meanwhile.Human);
      v.realm.WritePlayers({p});
      DuskmoorRecord d = v.Account();
      d.SetMoolaGems(c.Meanwhile.BankGems);
      d.SetMoolaGold(c.Meanwhile.BankGold);
      d.SetMoolaForestFights(c.Meanwhile.BankForest);
      d.SetMoolaHumanFights(c.Meanwhile.BankHuman);
      v.realm.WriteAccounts({d});
    });
    // The result is not checked because the rows differ: those ending in Q return, the refused
    // ones stop at the pause. What counts is the records afterwards.
    v.Run(BankOfMoola, c.Keys);
    EXPECT_EQ(OnDisk(v), c.After);
  }
}

struct RobberyCase {
  const char* Name;
  int16_t Level;
  int32_t Experience;
  // A draw of 0 is a success and 1 a failure. The failure rows list one value only, since a
  // multiplier belongs to a success.
  std::vector<uint32_t> Draws;  // success/failure, then the multiplier
  int16_t GemsAfter;
  int32_t ExperienceAfter;
  bool Stamped;
  Spot At;
  const char* Shown;
};

// The successes fit level times multiplier, with 0 raised to 1: level 6 gives 6, 6 and 12 gems.
// The loss is the experience divided by 20 and cut towards zero: 1000 loses 50, 19 loses 0. For
// -40 the screen shows -2 but the experience stays as it is, because taking away a negative loss
// would add points.
const std::vector<RobberyCase> kRobberies = {
    {"success, multiplier 0 counts as 1", 6, 100, {0, 0}, 6, 100, true, {20, 15}, "Your success has brought you 6 gems!"},
    {"success, multiplier 1", 6, 100, {0, 1}, 6, 100, true, {20, 15}, "Your success has brought you 6 gems!"},
    {"success, multiplier 2", 6, 100, {0, 2}, 12, 100, true, {20, 15}, "Your success has brought you 12 gems!"},
    {"failure loses a twentieth", 1, 1000, {1}, 0, 950, true, {22, 16}, "50 experience points to be exact!"},
    {"failure at 19 loses nothing but counts", 1, 19, {1}, 0, 19, true, {22, 16}, "0 experience points to be exact!"},
    {"failure below zero shows its loss and changes nothing", 1, -40, {1}, 0, -40, true, {22, 16},
     "-2 experience points to be exact!"},
};

TEST(BankOfMoola, Robbery) {
  for (const RobberyCase& c : kRobberies) {
    SCOPED_TRACE(c.Name);
    Stage s;
    s.Player.SetLevel(c.Level);
    s.Player.SetExperience(c.Experience);
    Visit v(s);
    // The draws have to be queued before the run, which uses them once Y confirms the robbery.
    v.PushRandom(c.Draws);
    EXPECT_FALSE(v.Run(BankOfMoola, "rY"));  // stops at the closing pause
    EXPECT_TRUE(v.Shows(c.At, c.Shown)) << v.realm.env.ScreenText();
    EXPECT_TRUE(v.Shows({35, 18}, "<Enter>"));
    EXPECT_EQ(v.Player().Gems(), c.GemsAfter);
    EXPECT_EQ(v.Player().Experience(), c.ExperienceAfter);
    // The stamp is a full day number, here the day on which the stage is set; -1 is what an
    // account without an attempt still holds.
    EXPECT_EQ(v.Account().RobbedBankDay(), c.Stamped ? DayNumber({2026, 12, 22}) : -1);
    // The news is the same for success and failure: it reports the attempt and does not give away
    // how it ended.
    EXPECT_EQ(v.realm.NewsLines(),
              (std::vector<std::string>{"  `0`2Bob `2has `4ROBBED `2the Bank in Duskmoor!", NewsSeparator}));
  }
}

// The keys run out at the closing pause, which leaves the last robbery screen standing for the
// checks. The Y is echoed as "YEAH!" behind the question.
TEST(BankOfMoola, RobberyScreens) {
  Stage s;
  Visit v(s);
  v.PushRandom({0, 0});
  EXPECT_FALSE(v.Run(BankOfMoola, "RY"));
  EXPECT_TRUE(v.Shows({18, 2}, "\"Does CRIME REALLY pay!\", you begin to wonder."));
  EXPECT_TRUE(v.Shows({15, 4}, "Are you SURE you want to try and rob the bank? y/N : YEAH!"));
  EXPECT_TRUE(v.Shows({31, 7}, "Ok, here ya go..."));
  EXPECT_EQ(v.Row(9), "You walk over to the teller and hand her a note which reads,");
  EXPECT_EQ(v.Row(11), "you with fear, then you pull out a dangerous looking weapon...$$$$$$$$$$!");
  EXPECT_TRUE(v.Shows({36, 13}, "SUCCESS!"));
  EXPECT_EQ(v.Attr({36, 13}), 0x8F);  // blinking white
  // "Your success has brought you " is 29 cells long and starts at column 20, which puts the
  // number at column 49.
  EXPECT_EQ(v.Attr({49, 15}), 13);    // the gems in the title colour
}

// Zero experience differs from the row with 19, where the loss is also 0 but the attempt counts.
// Here there is neither stamp nor news, and no pause either: if there were one it would swallow
// the Q, and the run would not return.
TEST(BankOfMoola, FailedRobberyWithNoExperienceDoesNotCount) {
  Stage s;
  s.Player.SetExperience(0);
  Visit v(s);
  v.PushRandom({1});
  EXPECT_TRUE(v.Run(BankOfMoola, "RYQ"));  // straight back to the bank screen
  EXPECT_EQ(v.Player().Experience(), 0);
  EXPECT_EQ(v.Account().RobbedBankDay(), -1);
  EXPECT_TRUE(v.realm.NewsLines().empty());
}

TEST(BankOfMoola, RobberyRefusals) {
  struct Case {
    const char* Name;
    // Only a stamp equal to today's day number refuses. The same day of November, or a plain 22,
    // is a different number, so neither can block a robbery in December.
    int32_t Stamp;
    const char* Keys;
    bool Refused;
  } cases[] = {
      {"stamped today", DayNumber({2026, 12, 22}), "R", true},
      {"stamped on the same day of an earlier month may try", DayNumber({2026, 11, 22}), "RN", false},
      {"an earlier version's bare day of the month may try", 22, "RN", false},
      {"stamped yesterday may try again", DayNumber({2026, 12, 21}), "RN", false},
      {"reset stamp may try", 0, "RN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Stage s;
    s.Account.SetRobbedBankDay(c.Stamp);
    Visit v(s);
    // False fits both kinds of row: a refused one stops at its pause, and a "no" returns to the
    // bank's prompt where no key is left.
    EXPECT_FALSE(v.Run(BankOfMoola, c.Keys));
    if (c.Refused) {
      EXPECT_TRUE(v.Shows({15, 8}, "Sorry, you have already tried to rob the bank today!"));
      EXPECT_TRUE(v.Shows({36, 18}, "<Enter>"));
    } else {
      EXPECT_TRUE(v.Shows({30, 22}, "May I Help You? :"));  // a no goes back to the bank
    }
    // Neither a refusal nor a "no" at the question counts as an attempt, so the old stamp must
    // stay untouched.
    EXPECT_EQ(v.Account().RobbedBankDay(), c.Stamp);
    EXPECT_TRUE(v.realm.NewsLines().empty());
  }
}

// Another node has read the caller's account and is about to write it back (as the interest
// pass does) just as a deposit adds to it. The deposit's re-read and its write must not let
// that write in between, or the other node's change is lost under the deposit.
TEST(BankOfMoola, ADepositKeepsAnotherNodesChangeMadeBetweenItsReadAndItsWrite) {
  // The test depends on seeing that the deposit is waiting for a lock. Where that cannot be
  // observed it fails at once, since a pass would prove nothing.
  ASSERT_TRUE(child::LockWaitsVisible()) << "/proc/locks cannot be read: a lock wait cannot be seen";
  struct Case {
    const char* Name;
    const char* Keys;
    // The balance is written as a sum to show its parts: 1,000 at the start, 50 from the other
    // node, then the deposit of 100 or of all 300. A total without the 50 means the deposit wrote
    // back a balance it had read too early.
    int32_t OnHandAfter, BalanceAfter;
  } cases[] = {
      {"typed amount", "C100\rQ", 200, 1000 + 50 + 100},
      {"All", "C1\rQ", 0, 1000 + 50 + 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Stage s;
    s.Player.SetGold(300);
    s.Account.SetMoolaGold(1000);
    Visit v(s);
    // The hold covers exactly the first account record. If the record cannot be read whole, the
    // callback leaves without writing and the missing 50 shows up in the balance check.
    child::OtherNodeHolds other("duskmoor.dat", 0, DuskmoorRecord::Size, false, [](int fd) {
      DuskmoorRecord d;
      if (pread(fd, d.Bytes.data(), DuskmoorRecord::Size, 0) != DuskmoorRecord::Size) return;
      d.SetMoolaGold(d.MoolaGold() + 50);
      if (pwrite(fd, d.Bytes.data(), DuskmoorRecord::Size, 0) != DuskmoorRecord::Size) return;
    });
    // The hold must be in place before the bank runs, or the transfer could finish with nobody in
    // its way.
    ASSERT_TRUE(other.Held());
    EXPECT_TRUE(v.Run(BankOfMoola, c.Keys));
    // An empty answer means the other node has nothing to complain of. It is asked for before the
    // records are read, so its write is over by then.
    EXPECT_EQ(other.Finish(), "");
    EXPECT_EQ(v.Player().Gold(), c.OnHandAfter);
    EXPECT_EQ(v.Account().MoolaGold(), c.BalanceAfter);
  }
}

}  // namespace

// The same player on another node has read a record and is about to write it back (it holds
// the record shared, as a node between its read and its write does) when this node's
// transfer reaches its move. The move must wait for that write and work on what it left:
// gold or gems are neither made (a balance written back from before the other node's
// withdrawal) nor lost (a holding written back over the other node's change).
TEST(BankOfMoola, EveryTransferWaitsForTheOtherNodesWriteAndWorksOnWhatItLeft) {
  ASSERT_TRUE(child::LockWaitsVisible()) << "/proc/locks cannot be read: a lock wait cannot be seen";
  struct Case {
    const char* Name;
    bool PlayerFile;  // which record the other node holds
    Holdings Before;
    const char* Keys;
    // These are differences added to what the held record contains, not final amounts, and only
    // the pair belonging to that file is used. Depositing 500 of 1,000 gold after the other node
    // spent 200 leaves 300 on hand and 500 banked.
    int32_t GoldChange, BankGoldChange, GemsChange, BankGemsChange;  // the other node's write
    // In the first row only the account is held and changed, so the gold the other node withdrew
    // does not appear on hand: 1 stays banked, the request for 9,999 is refused and the hand is
    // still at 0.
    Holdings After;
  } cases[] = {
      {"withdraw gold typed, the other node withdrew meanwhile", false, {.BankGold = 10000}, "D9999\r", 0, -9999,
       0, 0, {.BankGold = 1}},
      {"withdraw gold typed, the other node added to the gold on hand", true, {.Gold = 300, .BankGold = 1000},
       "D100\rQ", 50, 0, 0, 0, {.Gold = 450, .BankGold = 900}},
      {"withdraw gems All, the other node banked more", false, {.Gems = 2, .BankGems = 10}, "B1\rQ", 0, 0, 0, 5,
       {.Gems = 17}},
      {"deposit gold typed, the other node spent some on hand", true, {.Gold = 1000, .BankGold = 0}, "C500\rQ",
       -200, 0, 0, 0, {.Gold = 300, .BankGold = 500}},
      {"deposit gems All, the other node found more", true, {.Gems = 10, .BankGems = 0}, "A1\rQ", 0, 0, 4, 0,
       {.BankGems = 14}},
      {"deposit gold typed, the other node's interest is kept", false, {.Gold = 1000, .BankGold = 2000}, "C500\rQ",
       0, 100, 0, 0, {.Gold = 500, .BankGold = 2600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Visit v(StageWith(c.Before, 2000000));
    // The two records live in different places: the player file in the host's folder, the account
    // file in the working directory. Path and size must be chosen together, as the lock covers one
    // record of that size from offset 0.
    const std::string path = c.PlayerFile ? v.realm.HostDir() + "PLAYER.DAT" : "duskmoor.dat";
    const int64_t size = c.PlayerFile ? PlayerRecord::Size : DuskmoorRecord::Size;
    child::OtherNodeHolds other(path, 0, size, false, [&](int fd) {
      if (c.PlayerFile) {
        PlayerRecord p;
        if (pread(fd, p.Bytes.data(), PlayerRecord::Size, 0) != PlayerRecord::Size) return;
        p.SetGold(p.Gold() + c.GoldChange);
        // Adding a 16-bit and a 32-bit number gives an int, so the sum is narrowed on purpose for
        // the setter; the gold is 32 bits wide and needs no cast.
        p.SetGems(static_cast<int16_t>(p.Gems() + c.GemsChange));
        if (pwrite(fd, p.Bytes.data(), PlayerRecord::Size, 0) != PlayerRecord::Size) return;
      } else {
        DuskmoorRecord d;
        if (pread(fd, d.Bytes.data(), DuskmoorRecord::Size, 0) != DuskmoorRecord::Size) return;
        d.SetMoolaGold(d.MoolaGold() + c.BankGoldChange);
        d.SetMoolaGems(static_cast<int16_t>(d.MoolaGems() + c.BankGemsChange));
        if (pwrite(fd, d.Bytes.data(), DuskmoorRecord::Size, 0) != DuskmoorRecord::Size) return;
      }
    });
    ASSERT_TRUE(other.Held());
    v.Run(BankOfMoola, c.Keys);
    EXPECT_EQ(other.Finish(), "") << "the transfer did not wait for the other node";
    EXPECT_EQ(OnDisk(v), c.After);
  }
}

namespace {

// The disk fills up just as a deposit writes the player's record: the run ends with the
// notice, and the gold is where it was, neither lost from the hand nor banked twice.
TEST(BankOfMoola, ADepositWhosePlayerWriteFindsTheDiskFullEndsWithTheGoldWhereItWas) {
  Stage s;
  s.Player.SetGold(300);
  s.Account.SetMoolaGold(1000);
  Visit v(s);
  // Puts the real system call back however the test is left, so a replacement that refers to this
  // test's local variables cannot outlive them and reach later tests.
  struct Restore {
    ~Restore() { host::RestoreSystemCalls(); }
  } restore;
  int refused = 0;
  host::ReplaceSystemCall<host::sys::PwriteCall>("pwrite", [&](int fd, const void* buf, size_t n, off_t at) {
    // The file is recognised by the name behind the descriptor, in capitals, so the case used on
    // disk does not matter. Writes to other files go through to the real call, which lets the
    // account and the log be written as usual.
    if (procview::UpperFileNameOf(fd) == "PLAYER.DAT") {
      ++refused;
      errno = ENOSPC;
      // Fails the way the kernel does, with -1 and the reason in errno. The type is spelled out
      // because both returns of the lambda must have the type that pwrite returns.
      return ssize_t{-1};
    }
    return ::pwrite(fd, buf, n, at);
  });
  const bool returned = v.Run(BankOfMoola, "C100\rQ");
  // Restored before the checks, so that what follows works with the real call again; the
  // destructor then only repeats it.
  host::RestoreSystemCalls();
  EXPECT_FALSE(returned);
  // Exactly one refused write: the bank does not try the player's record a second time after the
  // disk was found full.
  EXPECT_EQ(refused, 1);
  const std::string screen = v.realm.env.ScreenText();
  EXPECT_NE(screen.find("Please NOTIFY The SysOp To Check All L.O.R.D Nodes:"), std::string::npos) << screen;
  EXPECT_NE(screen.find("player.dat Cannot Be Written!"), std::string::npos) << screen;
  EXPECT_EQ(v.Player().Gold(), 300);
  // The 100 gold must not be in the account either; 1,100 here with 300 still on hand would be
  // gold made from nothing.
  EXPECT_EQ(v.Account().MoolaGold(), 1000);
  // The sysop's log has the file on disk and the system's reason.
  std::ifstream in("duskmoor.log");
  // Reads the whole log in one go, so the two texts may stand anywhere in it. The second is the
  // system's wording for ENOSPC, which shows that the reason survived until it was logged.
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("player.dat Cannot Be Written!"), std::string::npos) << log;
  EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
}

}  // namespace
