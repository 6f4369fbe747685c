// Bank Of Moola: a private account of gold, gems and fights beside the host game's bank,
// and a once-a-day robbery for gems.
#include <array>
#include <limits>
#include <string>

#include "door/console.h"
#include "game/files.h"
#include "game/locations.h"
#include "game/realm.h"
#include "game/screens.h"
#include "game/text.h"

namespace {

// Only gold uses this limit. It fits a signed 32-bit number, and Gold() spells it out again in its
// refusal text, so the two have to change together.
constexpr int64_t kCarryCeiling = 1000000000;

// One kind of thing the account keeps. Gold differs from the rest only in the data: it is
// read whole, shown with separators and capped by the configured balance.
struct AccountKind {
  // Holding and Balance reach the same thing in two different records, the player's and the
  // account's. The transfer code only calls Get and Set on them, which lets one pair of routines
  // serve all four kinds.
  Field<PlayerRecord> Holding;
  Field<DuskmoorRecord> Balance;
  // The most the account may hold, with the limit itself allowed. Only deposits are measured
  // against it, so a balance above a ceiling that was later lowered can still be withdrawn.
  int64_t Ceiling;
  // Chooses the input routine and the number format. The checks and the moves never look at it.
  bool Gold;
  // The most that may be carried, and its refusal: gold by the house rule, the rest by the
  // signed 16-bit fields, so a withdrawal is never clamped away on hand.
  int64_t CarryCeiling;
  // Spells out CarryCeiling in words, so a new limit needs a new text as well.
  const char* CarryRefusal;
};

// One line of text with its colour and the place of the Enter prompt that follows it. Say() plays
// it back in that order.
struct Message {
  Spot At;
  std::string Text;
  void (*Color)();
  Spot EnterAt;
  bool EnterKeepsColor = false;
};

// All that sets one deposit screen apart from another. Key has to match a row of kMenu, because
// BankOfMoola finds the deposit by comparing the two.
struct DepositRow {
  char Key;
  AccountKind Kind;
  const char* Heading;
  int HeadingColumn;
  Spot HoldingAt;
  const char* HoldingText;
  Spot BalanceAt;
  const char* BalanceText;
  // Written after BalanceText to finish its sentence. It is separate from Kind.Ceiling, which does
  // the checking, so "50." here and 50 there must be kept equal by hand.
  std::string CeilingShown;
  Message None;
  const char* Prompt;
  Message TooMany;
  Message OverCeiling;
  // Replaces the position in OverCeiling when "1=All" is what would overfill the account. It makes
  // a difference only for gold, which moves from column 14 to 15.
  Spot AllOverCeilingAt;
};

// The withdrawal side needs no ceiling texts: its limit is what the player can carry, and that
// refusal comes with Kind.
struct WithdrawRow {
  char Key;
  AccountKind Kind;
  const char* Heading;
  int HeadingColumn;
  Spot BalanceAt;
  const char* BalanceText;
  Message None;
  const char* Prompt;
  Message TooMany;
};

// 32,767, the top of a signed 16-bit field. It is held as 64 bits so that sums compared with it
// are worked out without wrapping.
constexpr int64_t kFieldTop = std::numeric_limits<int16_t>::max();

// The ceiling of 50 appears again in this kind's deposit row, both in CeilingShown and in the
// OverCeiling text.
AccountKind Gems() {
  return {
      .Holding = DM_PLAYER_FIELD(Gems),
      .Balance = DM_ACCOUNT_FIELD(MoolaGems),
      .Ceiling = 50,
      .Gold = false,
      .CarryCeiling = kFieldTop,
      .CarryRefusal = "Opps, Maximum gems you can carry around here is 32,767.",
  };
}
// Reads the configured balance at the moment of the call, so this cannot become a constant without
// freezing the ceiling at whatever the configuration held then.
AccountKind Gold() {
  return {
      .Holding = DM_PLAYER_FIELD(Gold),
      .Balance = DM_ACCOUNT_FIELD(MoolaGold),
      .Ceiling = Realm.Config.MaxBankBalance,
      .Gold = true,
      .CarryCeiling = kCarryCeiling,
      .CarryRefusal = "Opps, Maximum gold you can carry around here is 1,000,000,000.",
  };
}
AccountKind ForestFights() {
  return {
      .Holding = DM_PLAYER_FIELD(ForestFights),
      .Balance = DM_ACCOUNT_FIELD(MoolaForestFights),
      .Ceiling = 50,
      .Gold = false,
      .CarryCeiling = kFieldTop,
      .CarryRefusal = "Opps, Maximum forest fights you can carry around here is 32,767.",
  };
}
AccountKind HumanFights() {
  return {
      .Holding = DM_PLAYER_FIELD(HumanFights),
      .Balance = DM_ACCOUNT_FIELD(MoolaHumanFights),
      .Ceiling = 25,
      .Gold = false,
      .CarryCeiling = kFieldTop,
      .CarryRefusal = "Opps, Maximum human fights you can carry around here is 32,767.",
  };
}

// Built when used: the gold rows carry the configured ceiling.
std::array<DepositRow, 4> DepositRows() {
  // One formatted value feeds both the ceiling on the screen and the refusal text, and Gold()
  // takes its ceiling from the same setting, so what is shown and what is enforced agree.
  const std::string max = NumberWithCommas(Realm.Config.MaxBankBalance);
  return {{
      {
          .Key = 'A',
          .Kind = Gems(),
          .Heading = "Deposit Gems:",
          .HeadingColumn = 33,
          .HoldingAt = {27, 5},
          .HoldingText = " gem(s) on hand.",
          .BalanceAt = {14, 6},
          .BalanceText = " gem(s) in the bank. Maximum allowed is ",
          .CeilingShown = "50.",
          .None = {.At = {23, 8}, .Text = "Sorry, you have no gems to deposit!", .Color = ColorLightGreen, .EnterAt = {35, 20}},
          .Prompt = "How many gems would you like to deposit? 0=Abort, 1=All: ",
          .TooMany = {.At = {21, 10}, .Text = "Sorry, you don't have that many gems!", .Color = ColorLightRed, .EnterAt = {35, 18}},
          .OverCeiling = {.At = {15, 12}, .Text = "Sorry, you can only have 50 gems in your account!", .Color = ColorLightRed, .EnterAt = {35, 18}},
          .AllOverCeilingAt = {15, 12},
      },
      {
          .Key = 'C',
          .Kind = Gold(),
          .Heading = "Deposit Gold:",
          .HeadingColumn = 33,
          .HoldingAt = {27, 5},
          .HoldingText = " gold on hand.",
          .BalanceAt = {3, 6},
          .BalanceText = " gold in the bank. Maximum allowed is ",
          .CeilingShown = max + ".",
          .None = {.At = {23, 8}, .Text = "Sorry, you have no gold to deposit!", .Color = ColorLightRed, .EnterAt = {35, 20}},
          .Prompt = "How much gold do you want to deposit? 0=Abort, 1=All: ",
          .TooMany = {.At = {21, 10}, .Text = "Sorry, you don't have that much gold!", .Color = ColorLightRed, .EnterAt = {36, 18}},
          .OverCeiling = {.At = {14, 12}, .Text = "Sorry, you can only have " + max + " gold in your account!", .Color = ColorLightGreen, .EnterAt = {35, 18}},
          .AllOverCeilingAt = {15, 12},
      },
      {
          .Key = 'E',
          .Kind = ForestFights(),
          .Heading = "Deposit Forest Fights:",
          .HeadingColumn = 29,
          .HoldingAt = {27, 5},
          .HoldingText = " forest fights left.",
          .BalanceAt = {13, 6},
          .BalanceText = " forest fight(s) in the bank. Maximum allowed is ",
          .CeilingShown = "50.",
          .None = {.At = {15, 8}, .Text = "Sorry, you have no forest fights left to deposit!", .Color = ColorLightRed, .EnterAt = {36, 20}},
          .Prompt = "How many forest fights do you want to deposit? 0=Abort, 1=All: ",
          .TooMany = {.At = {15, 10}, .Text = "Sorry, you don't have that many forest fight(s)!", .Color = ColorLightRed, .EnterAt = {36, 18}},
          .OverCeiling = {.At = {15, 12}, .Text = "Sorry, you can only have 50 forest fights in your account!", .Color = ColorLightGreen, .EnterAt = {36, 18}},
          .AllOverCeilingAt = {15, 12},
      },
      {
          .Key = 'G',
          .Kind = HumanFights(),
          .Heading = "Deposit Human Fights:",
          .HeadingColumn = 30,
          .HoldingAt = {27, 5},
          .HoldingText = " human fights on hand.",
          .BalanceAt = {11, 6},
          .BalanceText = " human fight(s) in the bank. Maximum allowed is ",
          .CeilingShown = "25.",
          .None = {.At = {19, 8}, .Text = "Sorry, you have no human fights to deposit!", .Color = ColorLightRed, .EnterAt = {36, 20}},
          .Prompt = "How many human fights do you want to deposit? 0=Abort, 1=All: ",
          .TooMany = {.At = {15, 10}, .Text = "Sorry, you don't have that many human fights!", .Color = ColorLightRed, .EnterAt = {36, 18}, .EnterKeepsColor = true},
          .OverCeiling = {.At = {15, 12}, .Text = "Sorry, you can only have 25 human fights in your account!", .Color = ColorLightGreen, .EnterAt = {36, 18}},
          .AllOverCeilingAt = {15, 12},
      },
  }};
}

// Returned by value like the deposit rows, because Gold() has to run after the configuration is
// known. The ceiling it carries plays no part in a withdrawal.
std::array<WithdrawRow, 4> WithdrawRows() {
  return {{
      {
          .Key = 'B',
          .Kind = Gems(),
          .Heading = "Withdrawl Gems:",
          .HeadingColumn = 33,
          .BalanceAt = {25, 5},
          .BalanceText = " gem(s) in your account.",
          .None = {.At = {23, 8}, .Text = "Sorry, you have no gems to withdrawl!", .Color = ColorLightRed, .EnterAt = {36, 20}},
          .Prompt = "How many gems would you like to withdrawl? 0=Abort, 1=All: ",
          .TooMany = {.At = {21, 10}, .Text = "Sorry, you don't have that many gems!", .Color = ColorLightRed, .EnterAt = {35, 18}},
      },
      {
          .Key = 'D',
          .Kind = Gold(),
          .Heading = "Withdrawl Gold:",
          .HeadingColumn = 33,
          .BalanceAt = {23, 5},
          .BalanceText = " gold in your account.",
          .None = {.At = {23, 8}, .Text = "Sorry, you have no gold to withdrawl!", .Color = ColorLightRed, .EnterAt = {35, 20}},
          .Prompt = "How much gold do you want to withdrawl? 0=Abort, 1=All: ",
          .TooMany = {.At = {21, 10}, .Text = "Sorry, you don't have that much gold!", .Color = ColorLightRed, .EnterAt = {36, 18}},
      },
      {
          .Key = 'F',
          .Kind = ForestFights(),
          .Heading = "Withdrawl Forest Fights:",
          .HeadingColumn = 29,
          .BalanceAt = {21, 5},
          .BalanceText = " forest fights in your account.",
          .None = {.At = {19, 8}, .Text = "Sorry, you have no forest fights to withdrawl!", .Color = ColorLightRed, .EnterAt = {36, 20}},
          .Prompt = "How many forest fights do you want to withdrawl? 0=Abort, 1=All: ",
          .TooMany = {.At = {15, 10}, .Text = "Sorry, you don't have that many forest fights!", .Color = ColorLightRed, .EnterAt = {36, 18}},
      },
      {
          .Key = 'H',
          .Kind = HumanFights(),
          .Heading = "Withdrawl Human Fights:",
          .HeadingColumn = 30,
          .BalanceAt = {23, 5},
          .BalanceText = " human fights in your account.",
          .None = {.At = {19, 8}, .Text = "Sorry, you have no human fights to withdrawl!", .Color = ColorLightRed, .EnterAt = {36, 20}},
          .Prompt = "How many human fights do you want to withdrawl? 0=Abort, 1=All: ",
          .TooMany = {.At = {15, 10}, .Text = "Sorry, you don't have that many human fights!", .Color = ColorLightRed, .EnterAt = {36, 18}},
      },
  }};
}

// A label leaves out its key: 'R' is followed by "ob The Bank", while the lettered transfers start
// with a space instead. Every key needs an answer in BankOfMoola, or choosing it merely redraws
// the screen.
constexpr MenuRow kMenu[] = {
    {.Row = 10, .Key = 'A', .Label = " Deposit Gems"},          {.Row = 11, .Key = 'B', .Label = " Withdrawl Gems"},
    {.Row = 12, .Key = 'C', .Label = " Deposit Gold"},          {.Row = 13, .Key = 'D', .Label = " Withdrawl Gold"},
    {.Row = 14, .Key = 'E', .Label = " Deposit Forest Fights"}, {.Row = 15, .Key = 'F', .Label = " Withdrawl Forest Fights"},
    {.Row = 16, .Key = 'G', .Label = " Deposit Human Fights"},  {.Row = 17, .Key = 'H', .Label = " Withdrawl Human Fights"},
    {.Row = 18, .Key = 'R', .Label = "ob The Bank ($$$)"},      {.Row = 19, .Key = 'V', .Label = "iew Your Account"},
    {.Row = 20, .Key = 'Q', .Label = "uit To Main Menu"},
};

constexpr PlaceFront kFront{.Title = "Bank Of Moola", .TitleAt = {26, 2}, .StarsAt = {25, 3}, .Stars = 31};

// The texts, positions and hooks that RobPlace works from. The stamp pair are pointers to members
// of the account record, so the day of the bank robbery has its own field there. AddReward adds
// the gain to the gems in the player's hands, not to those in the account.
const RobberyScene kRobbery{
    .NewsPlace = "Bank",
    .Stamp = &DuskmoorRecord::RobbedBankDay,
    .SetStamp = &DuskmoorRecord::SetRobbedBankDay,
    .TriedAt = {15, 8},
    .TriedText = "Sorry, you have already tried to rob the bank today!",
    .TriedEnterAt = {36, 18},
    .QuestionAt = {15, 4},
    .Question = "Are you SURE you want to try and rob the bank? y/N : ",
    .Story = {"You walk over to the teller and hand her a note which reads,",
              "\"This is a stick-up!\", give me all your gems!' The teller reads it and looks at",
              "you with fear, then you pull out a dangerous looking weapon..."},
    .DrawBelow = 3,
    .ZeroBecomes = 1,
    .RewardAt = {20, 15},
    .RewardColor = ColorTitle,
    .RewardWithCommas = false,
    .RewardText = " gems!",
    .AddReward = [](PlayerRecord& p, int64_t gain) { DM_PLAYER_FIELD(Gems).Set(p, p.Gems() + gain); },
    .NegativeExperienceGoesOn = true,
    .DoneEnterAt = {35, 18},
};

// Gold 1234567 comes out as 1,234,567, while the other kinds are printed plain. The casts narrow
// the 64-bit working value back to 32 bits for gold and 16 for the rest.
std::string Shown(const AccountKind& kind, int64_t n) {
  return kind.Gold ? NumberWithCommas(static_cast<int32_t>(n)) : std::to_string(static_cast<int16_t>(n));
}

// Widens both kinds of answer to 64 bits, so the checks can add an amount to a balance without
// overflow. The cursor is placed first because the prompt is given no position of its own.
int64_t ReadKindAmount(const AccountKind& kind, const char* prompt) {
  DoorGotoXY(3, 8);
  return kind.Gold ? int64_t{ReadGoldAmount(prompt)} : int64_t{ReadAmount(prompt)};
}

// The colour has to be set before the text is written. Control comes back only after the Enter
// prompt, so the message stays up until the menu is redrawn.
void Say(const Message& m) {
  m.Color();
  WriteAt(m.At, m.Text);
  if (m.EnterKeepsColor)
    PressEnterKeepColor(m.EnterAt);
  else
    PressEnterAt(m.EnterAt);
}

// The shared answer to a negative amount, for deposits and withdrawals of every kind.
void InvalidAmount() {
  ColorLightGreen();
  Refuse({32, 12}, "Invalid Amount!", {36, 22});
}

// Why a transfer may not go ahead, in the bank's order of checks.
enum class Refusal { None, TooMany, Negative, OverCeiling, AllOverCeiling, Carry };

// Touches no record, so it can run once on the numbers shown and again on those re-read. With 45
// gems banked and 10 in hand, 5 fits the ceiling of 50 exactly and 6 is OverCeiling. An answer of
// 1 first passes as a single gem (46), then fails as "all" (55) with AllOverCeiling. The order
// matters: with 50 already banked, 1 stops at OverCeiling and never reaches the last test.
Refusal DepositCheck(const AccountKind& k, int64_t amount, int64_t holding, int64_t balance) {
  if (amount > holding) return Refusal::TooMany;
  if (amount < 0) return Refusal::Negative;
  if (balance + amount > k.Ceiling) return Refusal::OverCeiling;
  if (amount == 1 && balance + holding > k.Ceiling) return Refusal::AllOverCeiling;  // "1=All"
  return Refusal::None;
}

// Mirrors DepositCheck with the carrying limit in place of the account's ceiling. With 32,760 gems
// in hand and 10 banked, 7 reaches 32,767 and passes, while 8 is refused. An answer of 1 would fit
// as one gem, but it means all 10, making 32,770, and is refused too.
Refusal WithdrawCheck(const AccountKind& k, int64_t amount, int64_t carried, int64_t balance) {
  if (amount > balance) return Refusal::TooMany;
  if (amount < 0) return Refusal::Negative;
  if (carried + amount > k.CarryCeiling) return Refusal::Carry;
  if (amount == 1 && carried + balance > k.CarryCeiling) return Refusal::Carry;
  return Refusal::None;
}

// One text covers both ways of carrying too much, a typed amount and "1=All".
void CarryRefusal(const AccountKind& k) {
  ColorLightGreen();
  Refuse({9, 12}, k.CarryRefusal, {36, 22});
}

// Turns the reason into its screen. None says nothing, so a deposit that went through, or an
// answer of 0, leads straight back to the menu.
void SayDepositRefusal(const DepositRow& r, Refusal why) {
  switch (why) {
    case Refusal::TooMany: return Say(r.TooMany);
    case Refusal::Negative: return InvalidAmount();
    case Refusal::OverCeiling: return Say(r.OverCeiling);
    case Refusal::AllOverCeiling: {
      // A copy, since the row is const and only the position differs.
      Message all = r.OverCeiling;
      all.At = r.AllOverCeilingAt;
      return Say(all);
    }
    // DepositCheck never gives Carry. It is listed so that the switch names every reason and has
    // no default, which lets a compiler point out a newly added one.
    case Refusal::Carry:
    case Refusal::None: return;
  }
}

// The withdrawal counterpart, with the carry refusal taken from the kind instead of the row.
void SayWithdrawRefusal(const WithdrawRow& r, Refusal why) {
  switch (why) {
    case Refusal::TooMany: return Say(r.TooMany);
    case Refusal::Negative: return InvalidAmount();
    case Refusal::Carry: return CarryRefusal(r.Kind);
    // Both ceiling reasons belong to deposits, and WithdrawCheck never returns them.
    case Refusal::OverCeiling:
    case Refusal::AllOverCeiling:
    case Refusal::None: return;
  }
}

// The move itself: both records held from their re-read to their write, and the checks made
// again on what was read, since the same player on another node may have moved things while
// the caller typed. A refusal is said only once the records are let go.
Refusal MoveDeposit(const AccountKind& k, int64_t amount) {
  // Has to come before the two loads, so that nothing can change between reading and writing. It
  // lasts until the function returns, on a refusal as well as after a move.
  HeldCallerRecords held;
  PlayerRecord& player = LoadPlayer();
  DuskmoorRecord& account = LoadDuskmoor();
  // Plain copies taken before any Set, so the sums below work from the amounts as they stood
  // before the move.
  const int64_t holding = k.Holding.Get(player);
  const int64_t balance = k.Balance.Get(account);
  if (Refusal why = DepositCheck(k, amount, holding, balance); why != Refusal::None) return why;
  // With 12 in hand and 30 banked, an answer of 1 leaves 0 in hand and 42 banked. The number 1 is
  // therefore never taken as a single item, except where one is all there is.
  if (amount == 1) {  // "1=All": the account first
    k.Balance.Set(account, balance + holding);
    SaveDuskmoor();
    k.Holding.Set(player, 0);
    SavePlayer();
    return Refusal::None;
  }
  // Any other amount, 0 included, goes through both writes.
  k.Holding.Set(player, holding - amount);
  SavePlayer();
  // With 12 in hand and 30 banked, an amount of 5 has by now left 7 in hand, and this makes the
  // account 35.
  k.Balance.Set(account, balance + amount);
  SaveDuskmoor();
  return Refusal::None;
}

// The same hold, re-read, check and write as MoveDeposit, in the other direction. The carrying
// limit is tested again here because the amount in hand may have grown since Withdraw looked at
// it.
Refusal MoveWithdrawal(const AccountKind& k, int64_t amount) {
  HeldCallerRecords held;
  DuskmoorRecord& account = LoadDuskmoor();
  PlayerRecord& player = LoadPlayer();
  const int64_t balance = k.Balance.Get(account);
  const int64_t carried = k.Holding.Get(player);
  if (Refusal why = WithdrawCheck(k, amount, carried, balance); why != Refusal::None) return why;
  // With 12 in hand and 30 banked, an answer of 1 gives 42 in hand and an empty account.
  // WithdrawCheck has already tested that whole sum, not just the 1.
  if (amount == 1) {  // "1=All": what is carried first
    k.Holding.Set(player, carried + balance);
    SavePlayer();
    k.Balance.Set(account, 0);
    SaveDuskmoor();
    return Refusal::None;
  }
  // An amount of 0 passes the checks and comes through here too, writing both records back with
  // these two values unchanged.
  k.Balance.Set(account, balance - amount);
  SaveDuskmoor();
  k.Holding.Set(player, carried + amount);
  SavePlayer();
  return Refusal::None;
}

// Shows what there is, asks for an amount, checks it against the numbers on the screen, then lets
// MoveDeposit check and move under the hold. No hold is taken here while the caller is typing.
void Deposit(const DepositRow& r) {
  const AccountKind& k = r.Kind;
  // These two values serve the screen and the first check only. MoveDeposit works from its own
  // fresh reads.
  const int64_t holding = k.Holding.Get(LoadPlayer());
  const int64_t balance = k.Balance.Get(LoadDuskmoor());

  OptionHeading(r.HeadingColumn, r.Heading);
  YouHave(r.HoldingAt, Shown(k, holding), r.HoldingText);
  YouHave(r.BalanceAt, Shown(k, balance), r.BalanceText);
  ColorMagenta();
  DoorWrite(r.CeilingShown);
  // Leaves before the prompt, so "1=All" is never offered for nothing. The message uses the row
  // where the prompt would have been.
  if (holding <= 0) return Say(r.None);

  ColorLightGreen();
  const int64_t amount = ReadKindAmount(k, r.Prompt);
  // Settles the plain refusals without taking hold of the records. MoveDeposit may still refuse an
  // amount that passes here, and either reason ends up in the single call below.
  Refusal why = DepositCheck(k, amount, holding, balance);
  if (why == Refusal::None) why = MoveDeposit(k, amount);
  SayDepositRefusal(r, why);
}

// Follows the same path as Deposit, but shows only the account. When the amount is negative or
// above the balance, 0 stands in for what is carried, because WithdrawCheck returns before it uses
// that value and the player record need not be loaded.
void Withdraw(const WithdrawRow& r) {
  const AccountKind& k = r.Kind;
  const int64_t balance = k.Balance.Get(LoadDuskmoor());

  OptionHeading(r.HeadingColumn, r.Heading);
  YouHave(r.BalanceAt, Shown(k, balance), r.BalanceText);
  // An empty account ends the visit here, before anything is asked and without loading the player.
  if (balance <= 0) return Say(r.None);

  ColorLightGreen();
  const int64_t amount = ReadKindAmount(k, r.Prompt);
  // What is carried is read only once the amount is known, as the carry check needs it.
  Refusal why = amount > balance || amount < 0 ? WithdrawCheck(k, amount, 0, balance)
                                               : WithdrawCheck(k, amount, k.Holding.Get(LoadPlayer()), balance);
  // By this point WithdrawRefusal reasons from the first check have been kept, and only an amount
  // that passed goes on to the records.
  if (why == Refusal::None) why = MoveWithdrawal(k, amount);
  SayWithdrawRefusal(r, why);
}

// Only reads the account. Gold is the one figure shown with separators, as on the transfer
// screens.
void ViewAccount() {
  const DuskmoorRecord& d = LoadDuskmoor();
  OptionHeading(33, "Account Status:");
  YouHave({20, 5}, std::to_string(d.MoolaGems()), " gems saved in your account.");
  YouHave({20, 7}, NumberWithCommas(d.MoolaGold()), " gold in your account.");
  YouHave({20, 9}, std::to_string(d.MoolaForestFights()), " forest fights in your account.");
  YouHave({20, 11}, std::to_string(d.MoolaHumanFights()), " human fights in your account. ");
  PressEnterAt({35, 18});
}

// Sets no cursor position, so the text starts wherever DrawPlaceFront left off and must be written
// straight after it. The third line is put together from three writes, with the line break only in
// the last, to fit the rate into the sentence.
void WriteEntryText() {
  ColorMagenta();
  DoorWriteLn("As you enter the bank, you can't help but notice 1 big fat guard on your");
  DoorWriteLn("left and 1 small thin guard on your right. You see a sign on the wall that");
  DoorWrite("says, \"Daily Interest Rate Is ");
  DoorWriteInt(Realm.Config.InterestRate);
  DoorWriteLn("% On Gold\". The maximum account balance is");
  DoorWriteLn(NumberWithCommas(Realm.Config.MaxBankBalance) + " gold. So you approach a teller...");
}

}  // namespace

// Each pass redraws the whole front and handles one key, so every option returns here to a fresh
// screen. The visit ends on 'Q' or when DrawPlaceFront returns false.
void BankOfMoola() {
  for (;;) {
    if (!DrawPlaceFront(kFront, Realm.BankClosingDraw)) return;
    WriteEntryText();
    DrawMenu(29, kMenu);
    const char key = ReadMenuChoice({30, 22}, kMenu);
    if (key == 'Q') return;
    if (key == 'R') RobPlace(kRobbery);
    if (key == 'V') ViewAccount();
    // The rows are rebuilt on each pass, and the temporary array lives until the loop ends, so the
    // reference handed to Deposit stays valid. Deposit and withdrawal keys do not overlap, so one
    // key starts at most one transfer, and 'R' and 'V' match no row.
    for (const DepositRow& r : DepositRows())
      if (r.Key == key) Deposit(r);
    for (const WithdrawRow& r : WithdrawRows())
      if (r.Key == key) Withdraw(r);
  }
}
