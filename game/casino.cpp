// Casino Casablanca: High - Low and Pick A Number (20 bets a visit to the realm, shared by
// both games), a free lottery ticket once a day, and robbing the casino once a day.
#include <string>

#include "door/console.h"
#include "game/files.h"
#include "game/locations.h"
#include "game/realm.h"
#include "game/screens.h"
#include "game/text.h"
#include "game/town_numbers.h"
#include "host/random.h"

namespace {

constexpr int32_t kLargestStake = 50000;
constexpr int64_t kPayoff = 12;
constexpr int kHighLowGuesses = 7;

// The prize by level. The host game's levels run from 1 to 12; a record outside that range
// (damaged, or edited by hand) plays for the prize of the nearest level.
int32_t LotteryJackpot(int16_t level) {
  static const int32_t kJackpot[12] = {1000000,  3000000,  5000000,  7000000,  10000000, 12000000,
                                       14000000, 15000000, 16000000, 17000000, 18000000, 20000000};
  if (level < 1) level = 1;
  if (level > 12) level = 12;
  return kJackpot[level - 1];
}

// Light green text with one amount of gold in magenta.
void GoldLine(Spot at, const std::string& before, int64_t gold, const std::string& after) {
  ColorLightGreen();
  WriteAt(at, before);
  ColorMagenta();
  DoorWrite(NumberWithCommas(gold));
  ColorLightGreen();
  DoorWrite(after);
}

struct BetScreen {
  const char* Heading;
  int HeadingColumn;
  Spot Rules, Gold;
  Spot NoGold, NoGoldEnter;
  Spot Prompt;
  Spot TooMuch, TooMuchEnter;
  Spot Invalid, InvalidEnter;
  Spot TooHigh, TooHighEnter;
};

const BetScreen kHighLowBet{
    .Heading = "High - Low:",
    .HeadingColumn = 35,
    .Rules = {18, 4},
    .Gold = {27, 7},
    .NoGold = {23, 9},
    .NoGoldEnter = {36, 21},
    .Prompt = {5, 9},
    .TooMuch = {21, 11},
    .TooMuchEnter = {36, 19},
    .Invalid = {32, 13},
    .InvalidEnter = {36, 22},
    .TooHigh = {20, 11},
    .TooHighEnter = {36, 21},
};
const BetScreen kPickANumberBet{
    .Heading = "Pick A Number:",
    .HeadingColumn = 33,
    .Rules = {17, 4},
    .Gold = {27, 6},
    .NoGold = {21, 8},
    .NoGoldEnter = {35, 20},
    .Prompt = {5, 8},
    .TooMuch = {21, 10},
    .TooMuchEnter = {36, 18},
    .Invalid = {32, 12},
    .InvalidEnter = {36, 22},
    .TooHigh = {20, 10},
    .TooHighEnter = {36, 20},
};

void Refused(Spot at, const std::string& message, Spot enter) {
  ColorLightGreen();
  Refuse(at, message, enter);
}

// The bet screen and its checks, in their order. The stake once every check has passed
// (the bet is then used up), or 0 to go back to the casino screen.
int32_t PlaceBet(const BetScreen& s, bool highLow) {
  // The bets left are drawn first, then the heading beside them.
  DoorClearScreen();
  ColorLightGreen();
  WriteAt({1, 2}, "Bets Left: ");
  ColorWhite();
  DoorWriteInt(static_cast<int16_t>(Realm.BetsLeft));
  ColorTitle();
  WriteAt({s.HeadingColumn, 1}, s.Heading);
  ColorMagenta();
  WriteAt({s.HeadingColumn, 2}, Underline(std::string(s.Heading).size()));
  ColorLightGreen();
  WriteAt(s.Rules, "Maximum bet is 50,000 gold! Payoffs are 12 to 1.");
  if (highLow) WriteAt({12, 5}, "Try to guess 7 numbers in a row, which one is higher or lower.");
  const int32_t gold = Realm.Player.Gold();
  YouHave(s.Gold, NumberWithCommas(gold), " gold on hand.");

  if (Realm.BetsLeft <= 0) {
    Refused({19, 9}, "Sorry, but you have no betting chances left!", {36, 21});
    return 0;
  }
  if (gold <= 0) {
    Refused(s.NoGold, "Sorry, you have no gold to gamble with!", s.NoGoldEnter);
    return 0;
  }
  ColorLightGreen();
  DoorGotoXY(s.Prompt.Column, s.Prompt.Row);
  const int32_t stake = ReadGoldAmount("How much gold would you like to gamble? 0=Abort: ");
  if (stake > gold) {
    Refused(s.TooMuch, "Sorry, you don't have that much gold!", s.TooMuchEnter);
    return 0;
  }
  if (stake < 0) {
    Refused(s.Invalid, "Invalid Amount!", s.InvalidEnter);
    return 0;
  }
  if (stake == 0) return 0;
  if (stake > kLargestStake) {
    Refused(s.TooHigh, "Sorry, your bet was too high, try again!", s.TooHighEnter);
    return 0;
  }
  --Realm.BetsLeft;
  return stake;
}

// Settles a bet on the player record as it is now: the same player on another node may have
// spent or banked the gold since the stake was typed. A stake no longer on hand is neither
// lost (the gold would go below 0) nor won on; false then, and nothing is written.
bool Settle(int32_t stake, bool won) {
  HeldCallerRecords held;
  PlayerRecord& p = held.Player();
  if (stake > p.Gold()) return false;
  p.SetGold(won ? Plus32(p.Gold(), kPayoff * stake) : p.Gold() - stake);
  SavePlayer();
  return true;
}

// The refusal of a stake that was gone when the bet was settled, on a screen of its own.
void StakeGone(const BetScreen& s) {
  DoorClearScreen();
  Refused(s.TooMuch, "Sorry, you don't have that much gold!", s.TooMuchEnter);
}

void Won(Spot at, int32_t stake) { GoldLine(at, "You won ", kPayoff * stake, " gold!"); }
void Lost(Spot at, int32_t stake) { GoldLine(at, "You lost ", stake, " gold!"); }

bool PlayAgain() {
  ColorLightGreen();
  DoorGotoXY(31, 21);
  return AskYesNo("Play Again y/N? :");
}

// Seven guesses in a row of whether the next digit is higher or lower; a tie is a hit.
enum class Round { Won, Lost, Neither };

Round HighLowRound() {
  int hits = 0;
  int c = 42;
  for (int guess = 0; guess < kHighLowGuesses; ++guess) {
    ColorLightGreen();
    WriteAt({20, 13}, "The Dragon Picks (0-9): ");
    SeedRandom();
    const int32_t pick = RandomBelow(10);
    c += 2;
    DoorGotoXY(c, 13);
    DoorWriteInt(static_cast<int16_t>(pick));
    WriteAt({18, 16}, "Is The Next Number <H>igher or <L>ower :");
    uint8_t key = DoorReadKey();
    if (key == 13) key = 'H';
    key = UpperKey(key);
    SeedRandom();
    const int32_t next = RandomBelow(10);
    DoorGotoXY(c + 2, 13);
    DoorWriteInt(static_cast<int16_t>(next));
    if (key == 'H') {
      if (next < pick) return Round::Lost;
      ++hits;
    } else if (key == 'L') {
      if (next > pick) return Round::Lost;
      ++hits;
    }
    // Any other key scores nothing, and the guess still counts.
  }
  return hits == kHighLowGuesses ? Round::Won : Round::Neither;
}

void HighLow() {
  for (;;) {
    LoadDuskmoor();  // read as the game always has; the stake is checked against Gold as last read
    const int32_t stake = PlaceBet(kHighLowBet, true);
    if (stake == 0) return;
    const Round round = HighLowRound();
    if (round == Round::Neither) return;
    if (!Settle(stake, round == Round::Won)) return StakeGone(kHighLowBet);
    switch (round) {
      case Round::Neither:
        return;
      case Round::Lost:
        ColorLightRed();
        WriteAt({35, 18}, "YOU LOSE!");
        Lost({30, 19}, stake);
        break;
      case Round::Won:
        ColorWhiteGrey();
        WriteAt({35, 18}, "YOU WIN!");
        Won({30, 19}, stake);
        break;
    }
    if (!PlayAgain()) return;
  }
}

// Guess the Dragon's digit: fifteen flickering digits, the last one counts.
void PickANumber() {
  for (;;) {
    LoadPlayer();
    const int32_t stake = PlaceBet(kPickANumberBet, false);
    if (stake == 0) return;
    ColorLightGreen();
    WriteAt({25, 10}, "Pick a number between 0-9? : ");
    const uint8_t key = DoorReadKey();
    DoorWrite(std::string(1, static_cast<char>(key)));
    const int32_t guess = (key >= '0' && key <= '9') ? key - '0' : 0;

    WriteAt({30, 12}, "The Dragon Picks: ");
    SeedRandom();
    int32_t dragon = 0;
    for (int turn = 0; turn < 15; ++turn) {
      dragon = RandomBelow(10);
      DoorGotoXY(48, 12);
      int32_t colour = RandomBelow(15);
      if (colour == 0 || colour == 8) colour = 10;  // never black or dark grey on black
      if (Realm.ColorOn) DoorSetColor(colour, 0);
      DoorWriteInt(static_cast<int16_t>(dragon));
      DoorDelay(150);
    }
    if (!Settle(stake, guess == dragon)) return StakeGone(kPickANumberBet);
    if (guess == dragon) {
      ColorWhiteGrey();
      WriteAt({35, 14}, "YOU WIN!");
      Won({30, 16}, stake);
    } else {
      ColorLightRed();
      WriteAt({35, 14}, "YOU LOSE!");
      Lost({31, 16}, stake);
    }
    if (!PlayAgain()) return;
  }
}

void Lottery() {
  LoadDuskmoor();
  ReadCurrentDay();
  if (IsToday(Realm.Duskmoor.LotteryDay(), Realm.CurrentDay)) {
    DoorClearScreen();
    ColorLightGreen();
    WriteAt({16, 8}, "Sorry, you have already tried the lottery today!");
    PressEnterAt({36, 18});
    return;
  }
  PlayerRecord& p = LoadPlayer();
  const int32_t jackpot = LotteryJackpot(p.Level());
  OptionHeading(34, "The Lottery:");
  WriteAt({24, 4}, "A chance to win " + NumberWithCommas(jackpot) + " GOLD!!");
  WriteAt({23, 5}, "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
  ColorMagenta();
  DoorGotoXY(1, 7);
  DoorWriteLn("You walk over to the sales clerk and get yourself a ticket, \"1 ticket please!\",");
  DoorWriteLn("\"I sure hope I win!\", as you begin to scratch off the ticket...");
  ColorTitle();
  DoorGotoXY(1, 10);
  DoorDelay(300);
  DoorWrite("scratch...!  ");
  DoorDelay(600);
  DoorWrite("scrATCH...!!  ");
  DoorDelay(600);
  DoorWrite("SCRATCH...!!!");
  DoorDelay(600);

  // Drawn, paid and stamped with both records held from their re-read to their write, and the
  // day checked again: the same player on another node may have scratched a ticket meanwhile.
  bool won = false, tried = false;
  {
    HeldCallerRecords held;
    DuskmoorRecord& d = LoadDuskmoor();
    PlayerRecord& fresh = LoadPlayer();
    tried = IsToday(d.LotteryDay(), Realm.CurrentDay);
    if (!tried) {
      SeedRandom();
      won = RandomBelow(10) == 0;
      if (won) {
        fresh.SetGold(Plus32(fresh.Gold(), jackpot));
        SavePlayer();
      }
      d.SetLotteryDay(Realm.CurrentDay);
      SaveDuskmoor();
    }
  }
  if (tried) {
    DoorClearScreen();
    ColorLightGreen();
    WriteAt({16, 8}, "Sorry, you have already tried the lottery today!");
    return PressEnterAt({36, 18});
  }
  if (won) {
    // The news goes out before the win is shown.
    AppendNews("  `0" + p.Name() + " `2has `%WON " + NumberWithCommas(jackpot) +
               " GOLD `2from the Lottery in Duskmoor!");
    ColorWhiteGrey();
    WriteAt({36, 13}, "YOU WIN!");
    ColorLightGreen();
    WriteAt({11, 17}, "Congratulations on winning the jackpot of " + NumberWithCommas(jackpot) + " GOLD!");
  } else {
    ColorLightRedGrey();
    WriteAt({36, 13}, "YOU LOST!");
    ColorLightGreen();
    WriteAt({22, 17}, "Better luck next time the ticket says!");
    DoorGotoXY(22, 18);
  }
  PressEnterAt({36, 21});
}

void AddGold(PlayerRecord& p, int64_t gold) { p.SetGold(Plus32(p.Gold(), gold)); }

const RobberyScene kCasinoRobbery{
    .NewsPlace = "Casino",
    .Stamp = &DuskmoorRecord::RobbedCasinoDay,
    .SetStamp = &DuskmoorRecord::SetRobbedCasinoDay,
    .TriedAt = {14, 8},
    .TriedText = "Sorry, you have already tried to rob the casino today!",
    .TriedEnterAt = {35, 18},
    .QuestionAt = {14, 4},
    .Question = "Are you SURE you want to try and rob the casino? y/N : ",
    .Story = {"You walk over to the clerk's office and hand her a note which reads,",
              "\"This is a stick-up!\", give me all your gold!' The clerk reads it and looks at",
              "you with fear, then you pull out a dangerous looking weapon..."},
    .DrawBelow = 65000,
    .ZeroBecomes = 32500,
    .RewardAt = {17, 15},
    .RewardColor = ColorMagenta,
    .RewardWithCommas = true,
    .RewardText = " gold!",
    .AddReward = AddGold,
    .NegativeExperienceGoesOn = false,
    .DoneEnterAt = {35, 18},
};

void RobTheCasino() { RobPlace(kCasinoRobbery); }

const MenuRow kMenu[] = {
    {.Row = 12, .Key = 'H', .Label = "igh - Low"},
    {.Row = 13, .Key = 'L', .Label = "ottery"},
    {.Row = 14, .Key = 'P', .Label = "ick A Number"},
    {.Row = 15, .Key = 'R', .Label = "ob The Casino ($$$)"},
    {.Row = 16, .Key = 'Q', .Label = "uit To Main Menu"},
};

const PlaceFront kFront = {"Casino Casablanca", {21, 2}, {20, 3}, 40};

}  // namespace

void CasinoCasablanca() {
  for (;;) {
    if (!DrawPlaceFront(kFront, Realm.CasinoClosingDraw)) return;
    ColorMagenta();
    DoorWriteLn("As you enter the casino, you notice all the bright lights and the pretty");
    DoorWriteLn("women. You head towards the bar and get yourself a drink, then decide to");
    DoorWriteLn("walk around to see what you would like to do next...");
    DrawMenu(29, kMenu);
    switch (ReadMenuChoice({30, 21}, kMenu)) {
      case 'H': HighLow(); break;
      case 'L': Lottery(); break;
      case 'P': PickANumber(); break;
      case 'R': RobTheCasino(); break;
      case 'Q': return;
      default: break;
    }
  }
}
