// The General Store: gems and fights bought and sold at prices that grow with the level,
// a change of sex, a horse, and a once-a-day robbery for forest fights.
#include <cstdint>
#include <limits>
#include <string>

#include "door/console.h"
#include "game/files.h"
#include "game/locations.h"
#include "game/realm.h"
#include "game/screens.h"
#include "game/text.h"
#include "game/town_numbers.h"

namespace {

// Runs a shop menu in which most trades are table rows: GeneralStore reads a key and either calls
// a special deal or finds the SellRow or BuyRow with that key for Sell or Buy. The deals share one
// pattern. They show an offer from a first read, ask the caller, then take HeldCallerRecords, read
// again, check again and save inside one block. A refusal found there is remembered and shown
// after the block, so the records are not held while waiting for a key. Prices grow with the
// player's level, and the store pays from half the configured price.
struct SellRow {
  char Key;
  Field<PlayerRecord> Count;
  // A pointer to a member, not a value: the price is looked up in Realm.Config at the time of the
  // sale, so the table can be constant although the configuration is read at run time.
  int32_t RealmSettings::*Price;
  const char* Heading;
  int HeadingColumn;
  const char* CountText;
  Spot NoneAt;
  const char* NoneText;
  Spot UnitAt;
  const char* UnitText;
  const char* Prompt;
  const char* TooManyText;
  Spot OfferAt;
  const char* Question;
};

// What Buy needs for one kind of goods. Each row ties a field of the player to a counter in the
// account, and the two must be for the same goods, as a purchase raises both by the same amount.
struct BuyRow {
  char Key;
  Field<PlayerRecord> Count;
  int32_t RealmSettings::*Price;
  int32_t RealmSettings::*Limit;
  // Units already bought, kept in the account and not in the player record. Buy subtracts it from
  // the daily limit to get what is left.
  Field<DuskmoorRecord> Counter;
  Spot LimitAt;
  const char* LimitText;
  const char* Heading;
  int HeadingColumn;
  const char* CountText;
  Spot UnitAt;
  const char* UnitText;
  Spot PromptAt;
  const char* Prompt;
  // Two texts for the caps: this one goes with the full daily limit, while the "at this time" pair
  // below serves both the rest of the limit and the room left in the player's field.
  Spot AtATimeAt;
  const char* AtATimeText;
  Spot AtThisTimeAt;
  const char* AtThisTimeText;
};

// The keys here and in kBuy must also stand in kMenu, since ReadMenuChoice returns only keys of
// that table. No key may be in both kSell and kBuy, or one choice would run two deals.
const SellRow kSell[] = {
    {
        .Key = 'A',
        .Count = DM_PLAYER_FIELD(Gems),
        .Price = &RealmSettings::GemPrice,
        .Heading = "Sell Gems:",
        .HeadingColumn = 35,
        .CountText = " gem(s) on hand.",
        .NoneAt = {25, 8},
        .NoneText = "Sorry, you have no gems to sell!",
        .UnitAt = {31, 6},
        .UnitText = "1 Gem = ",
        .Prompt = "How many gems would you like to sell? 0=Abort: ",
        .TooManyText = "Sorry, you don't have that many gems!",
        .OfferAt = {17, 12},
        .Question = " for those gems? y/N ",
    },
    {
        .Key = 'C',
        .Count = DM_PLAYER_FIELD(ForestFights),
        .Price = &RealmSettings::ForestFightPrice,
        .Heading = "Sell Forest Fights:",
        .HeadingColumn = 30,
        .CountText = " forest fights left.",
        .NoneAt = {22, 8},
        .NoneText = "Sorry, you have no forest fights to sell!",
        .UnitAt = {26, 6},
        .UnitText = "1 Forest Fight = ",
        .Prompt = "How many forest fights would you like to sell? 0=Abort: ",
        .TooManyText = "Sorry, you don't have that many forest fights left!",
        .OfferAt = {15, 12},
        .Question = " for those forest fights? y/N ",
    },
    {
        .Key = 'E',
        .Count = DM_PLAYER_FIELD(HumanFights),
        .Price = &RealmSettings::HumanFightPrice,
        .Heading = "Sell Human Fights:",
        .HeadingColumn = 31,
        .CountText = " human fights left.",
        .NoneAt = {22, 8},
        .NoneText = "Sorry, you have no human fights to sell!",
        .UnitAt = {27, 6},
        .UnitText = "1 Human Fight = ",
        .Prompt = "How many human fights would you like to sell? 0=Abort: ",
        .TooManyText = "Sorry, you don't have that many human fights left!",
        .OfferAt = {15, 12},
        .Question = " for those human fights? y/N ",
    },
};

const BuyRow kBuy[] = {
    {
        .Key = 'B',
        .Count = DM_PLAYER_FIELD(Gems),
        .Price = &RealmSettings::GemPrice,
        .Limit = &RealmSettings::GemDailyLimit,
        .Counter = DM_ACCOUNT_FIELD(BoughtGems),
        .LimitAt = {14, 10},
        .LimitText = "Sorry, you have bought your limit of gems for today.",
        .Heading = "Buy Gems:",
        .HeadingColumn = 35,
        .CountText = " gem(s) on hand.",
        .UnitAt = {31, 8},
        .UnitText = "1 Gem = ",
        .PromptAt = {7, 10},
        .Prompt = "How many gems would you like to buy? 0=Abort: ",
        .AtATimeAt = {20, 12},
        .AtATimeText = " gems at a time.",
        .AtThisTimeAt = {20, 12},
        .AtThisTimeText = " gem(s) at this time.",
    },
    {
        .Key = 'D',
        .Count = DM_PLAYER_FIELD(ForestFights),
        .Price = &RealmSettings::ForestFightPrice,
        .Limit = &RealmSettings::ForestFightDailyLimit,
        .Counter = DM_ACCOUNT_FIELD(BoughtForestFights),
        .LimitAt = {10, 10},
        .LimitText = "Sorry, you have bought your limit of forest fights for today.",
        .Heading = "Buy Forest Fights:",
        .HeadingColumn = 31,
        .CountText = " forest fights left.",
        .UnitAt = {26, 8},
        .UnitText = "1 Forest Fight = ",
        .PromptAt = {5, 10},
        .Prompt = "How many forest fights would you like to buy? 0=Abort: ",
        .AtATimeAt = {16, 12},
        .AtATimeText = " forest fights at a time.",
        .AtThisTimeAt = {15, 12},
        .AtThisTimeText = " forest fight(s) at this time.",
    },
    {
        .Key = 'F',
        .Count = DM_PLAYER_FIELD(HumanFights),
        .Price = &RealmSettings::HumanFightPrice,
        .Limit = &RealmSettings::HumanFightDailyLimit,
        .Counter = DM_ACCOUNT_FIELD(BoughtHumanFights),
        .LimitAt = {10, 10},
        .LimitText = "Sorry, you have bought your limit of human fights for today.",
        .Heading = "Buy Human Fights:",
        .HeadingColumn = 31,
        .CountText = " human fights left.",
        .UnitAt = {26, 8},
        .UnitText = "1 Human Fight = ",
        .PromptAt = {5, 10},
        .Prompt = "How many human fights would you like to buy? 0=Abort: ",
        .AtATimeAt = {16, 12},
        .AtATimeText = " human fights at a time.",
        .AtThisTimeAt = {17, 12},
        .AtThisTimeText = " human fight(s) at this time.",
    },
};

// The key is drawn in front of the label, so the last two labels go on with the word their key
// begins: <R> and "ob The Store". Keys must be in upper case, the form in which ReadMenuChoice
// returns them.
constexpr MenuRow kMenu[] = {
    {.Row = 9, .Key = 'A', .Label = " Sell Gems"},
    {.Row = 10, .Key = 'B', .Label = " Buy Gems"},
    {.Row = 11, .Key = 'C', .Label = " Sell Forest Fights"},
    {.Row = 12, .Key = 'D', .Label = " Buy Forest Fights"},
    {.Row = 13, .Key = 'E', .Label = " Sell Human Fights"},
    {.Row = 14, .Key = 'F', .Label = " Buy Human Fights"},
    {.Row = 15, .Key = 'G', .Label = " Change Your Sex (Gender)"},
    {.Row = 16, .Key = 'H', .Label = " Sell Your Horse"},
    {.Row = 17, .Key = 'I', .Label = " Buy A Horse"},
    {.Row = 18, .Key = 'R', .Label = "ob The Store ($$$)"},
    {.Row = 19, .Key = 'Q', .Label = "uit To Main Menu"},
};

constexpr PlaceFront kFront{.Title = "The General Store", .TitleAt = {22, 2}, .StarsAt = {21, 3}, .Stars = 39};

// With DrawBelow 0 nothing is drawn and the multiplier is 1, so the reward equals the level: a
// level 7 player gains 7 forest fights. ZeroBecomes has no part in that case.
const RobberyScene kRobbery{
    .NewsPlace = "Store",
    .Stamp = &DuskmoorRecord::RobbedStoreDay,
    .SetStamp = &DuskmoorRecord::SetRobbedStoreDay,
    .TriedAt = {15, 8},
    .TriedText = "Sorry, you have already tried to rob the store today!",
    .TriedEnterAt = {35, 18},
    .QuestionAt = {15, 4},
    .Question = "Are you SURE you want to try and rob the store? y/N : ",
    .Story = {"You walk over to the jars of beets, and when no one is looking you topple some",
              "over then walk towards the cash register as the clerk runs towards the spilled",
              "beets to clean them up. You put your hand in the cash register..."},
    .DrawBelow = 0,
    .ZeroBecomes = 1,
    .RewardAt = {15, 15},
    .RewardColor = ColorMagenta,
    .RewardWithCommas = false,
    .RewardText = " forest fights!",
    .AddReward = [](PlayerRecord& p, int64_t gain) { DM_PLAYER_FIELD(ForestFights).Set(p, p.ForestFights() + gain); },
    .NegativeExperienceGoesOn = true,
    .DoneEnterAt = {35, 18},
};

const Field<PlayerRecord> kGold = DM_PLAYER_FIELD(Gold);

// What the store pays must fit beside the gold on hand; a sum past the 32-bit field is
// refused rather than wrapped round to a debt.
bool PayFits(const PlayerRecord& p, int64_t pay) {
  // Widened before the addition, so the sum itself cannot overflow. Gold of 2,147,483,000 plus a
  // pay of 1,000 gives 2,147,484,000, which is above 2,147,483,647 and is refused.
  int64_t after = int64_t{p.Gold()} + pay;
  return after <= std::numeric_limits<int32_t>::max() && after >= std::numeric_limits<int32_t>::min();
}

void CannotCarry() { Refuse({20, 14}, "Sorry, you can not carry that much gold!", {35, 21}); }

// Why a deal on the player's record as it is now cannot be made.
enum class Stop { None, TooMany, CannotCarry, ShortOfGold, NoHorse, HasHorse };

void ShortOfGold() { Refuse({20, 14}, "Sorry, you don't have that much gold!", {35, 21}); }

// Sells units of one kind for half price. The first part works on a first read and only asks; the
// held block decides on a fresh read and is the one place where anything changes.
void Sell(const SellRow& r) {
  PlayerRecord& p = LoadPlayer();
  const int64_t count = r.Count.Get(p);
  OptionHeading(r.HeadingColumn, r.Heading);
  YouHave({27, 4}, std::to_string(count), r.CountText);
  // Covers a negative count as well as none, so the question below is asked only when there is at
  // least one unit to sell.
  if (count <= 0) return Refuse(r.NoneAt, r.NoneText, {35, 20});

  // The configured price is halved before the level is applied, and the division drops the
  // remainder: a price of 25 at level 3 pays 12 x 3 = 36 a unit, not 37.
  const int64_t unitPay = LevelPrice(p.Level(), Realm.Config.*r.Price / 2);
  WriteAt(r.UnitAt, r.UnitText + NumberWithCommas(unitPay) + " Gold.");
  DoorGotoXY(7, 8);
  const int16_t amount = ReadAmount(r.Prompt);
  // Zero is the abort offered by the prompt and leaves without a message. Negative amounts must be
  // stopped too, as selling -5 units would add goods and take gold.
  if (amount == 0) return;
  if (amount < 0) return Refuse({32, 12}, "Invalid Amount!", {36, 22});
  if (amount > count) return Refuse({21, 10}, r.TooManyText, {35, 18});

  // Multiplied in 64 bits, so a large sale keeps its true value until PayFits compares it with
  // what the gold field can hold.
  const int64_t pay = unitPay * amount;
  DoorGotoXY(r.OfferAt.Column, r.OfferAt.Row);
  if (!AskYesNo("I will give you " + NumberWithCommas(pay) + r.Question)) return;
  // Held from the re-read to the write, and checked again: the same player on another node
  // may have sold or spent meanwhile.
  Stop stop = Stop::None;
  {
    // Lives to the end of this block, which has to contain the fresh read, both checks and the
    // save. Moving any of them out would let another node change the record in between.
    HeldCallerRecords held;
    PlayerRecord& fresh = LoadPlayer();
    // The count is compared again because the earlier test used the older read. The pay is not
    // worked out anew: the caller gets the sum that was offered.
    if (amount > r.Count.Get(fresh))
      stop = Stop::TooMany;
    else if (!PayFits(fresh, pay))
      stop = Stop::CannotCarry;
    if (stop == Stop::None) {
      // Goods and gold change together before the one save, so the stored record never holds half
      // of the deal.
      r.Count.Set(fresh, r.Count.Get(fresh) - amount);
      kGold.Set(fresh, fresh.Gold() + pay);
      SavePlayer();
    }
  }
  // Shown after the block has ended, because Refuse waits for the caller's key.
  if (stop == Stop::TooMany) return Refuse({21, 10}, r.TooManyText, {35, 18});
  if (stop == Stop::CannotCarry) return CannotCarry();
}

// Leaves the dialogue to RunBuyScreen and does the rest itself: the early stop at the daily limit,
// the screen's contents, and the second check with the saving.
void Buy(const BuyRow& r) {
  DuskmoorRecord account = LoadDuskmoor();
  const int64_t limit = Realm.Config.*r.Limit;
  const int64_t bought = r.Counter.Get(account);
  // The counter turns the caller away here only if the account's visit day is today. A limit of 0
  // also stops here then, as 0 bought already reaches it.
  if (IsToday(account.VisitDay(), Realm.CurrentDay) && bought >= limit) {
    DoorClearScreen();
    ColorLightGreen();
    return Refuse(r.LimitAt, r.LimitText, {35, 21});
  }

  // Builds the screen from whichever records it is given and is used twice, before the dialogue
  // and again under the hold, so both checks follow the same rules. With a limit of 10, 4 already
  // bought and 32,765 on hand, the caps are 10, 6 and 2, and at most 2 units can be bought.
  auto screenFor = [&](const DuskmoorRecord& a, const PlayerRecord& p) {
    const int64_t count = r.Count.Get(p);
    // Last, what the 16-bit field still holds: gold is never taken for units it cannot keep.
    const int64_t fieldRoom = std::numeric_limits<int16_t>::max() - count;
    return BuyScreen{
        .Heading = r.Heading,
        .HeadingColumn = r.HeadingColumn,
        .HaveAt = {26, 6},
        .HaveNumber = std::to_string(count),
        .HaveText = r.CountText,
        .UnitAt = r.UnitAt,
        .UnitText = r.UnitText,
        .UnitPrice = LevelPrice(p.Level(), Realm.Config.*r.Price),
        .PromptAt = r.PromptAt,
        .Prompt = r.Prompt,
        .Caps = {
            {.Cap = limit, .At = r.AtATimeAt, .Text = r.AtATimeText},
            {.Cap = limit - r.Counter.Get(a), .At = r.AtThisTimeAt, .Text = r.AtThisTimeText},
            {.Cap = fieldRoom, .At = r.AtThisTimeAt, .Text = r.AtThisTimeText},
        },
        .ShortOfGoldEnterAt = {35, 21},
    };
  };
  const PlayerRecord& p = LoadPlayer();
  auto deal = RunBuyScreen(screenFor(account, p), p.Gold());
  // Nothing was agreed, whether aborted or refused, and RunBuyScreen has already shown what there
  // was to show.
  if (!deal) return;
  // Held from the re-read to the write, and checked again on what was read.
  int why;
  // Declared outside the block because the refusal after it needs the caps as they were on the
  // fresh read, not those first shown.
  BuyScreen now;
  {
    HeldCallerRecords held;
    DuskmoorRecord& a = LoadDuskmoor();
    PlayerRecord& fresh = LoadPlayer();
    now = screenFor(a, fresh);
    // Tests the agreed amount and cost against the new caps and the gold now on hand. A result
    // below 0 means the deal still fits; otherwise it tells which refusal to show.
    why = BuyNoLongerFits(now, *deal, fresh.Gold());
    if (why < 0) {
      // Five units at 300 add 5 to the goods, take 1,500 gold and add 5 to the counter. The goods
      // and gold are in the player record and the counter in the account, so both must be saved
      // before the hold ends.
      r.Count.Set(fresh, r.Count.Get(fresh) + deal->Amount);
      kGold.Set(fresh, fresh.Gold() - deal->Cost);
      SavePlayer();
      r.Counter.Set(a, r.Counter.Get(a) + deal->Amount);
      SaveDuskmoor();
    }
  }
  SayBuyRefusal(now, why);
}

void ChangeSex() {
  PlayerRecord& p = LoadPlayer();
  // The value 5 stands for female and anything else is treated as male. The change writes 0 or 5.
  const bool female = p.Sex() == 5;
  OptionHeading(28, "Change Your Sex (Gender):");
  YouHave({29, 4}, NumberWithCommas(p.Gold()), " Gold.");
  WriteAt({29, 6}, female ? "You are a FEMALE, lucky you!" : "You are a MALE, lucky you!");
  const int64_t price = LevelPrice(p.Level(), Realm.Config.SexChangePrice);
  DoorGotoXY(19, 8);
  if (!AskYesNo("Want to change your sex for " + NumberWithCommas(price) + " gold? y/N :")) return;
  bool short_of_gold = false;
  {
    HeldCallerRecords held;
    PlayerRecord& fresh = LoadPlayer();
    // Gold equal to the price is enough and leaves 0. The price is the one the caller agreed to,
    // while the gold is from the fresh read.
    short_of_gold = price > fresh.Gold();
    if (!short_of_gold) {
      fresh.SetSex(female ? 0 : 5);
      kGold.Set(fresh, fresh.Gold() - price);
      SavePlayer();
    }
  }
  // The price is compared only after the question, so a caller with too little gold still sees the
  // offer first.
  if (short_of_gold) return ShortOfGold();
  Refuse({28, 10}, female ? "Done, you are now a MALE!" : "Done, you are now a FEMALE!", {35, 21});
}

void SellHorse() {
  PlayerRecord& p = LoadPlayer();
  DoorClearScreen();
  // Only the value 1 counts as owning a horse; SellHorse and BuyHorse write 0 and 1.
  if (p.Horse() != 1) {
    ColorTitle();
    return Refuse({15, 9}, "Sorry, looks like you don't have a horse to sell me!", {35, 21});
  }
  OptionHeading(32, "Sell Your Horse:");
  WriteAt({19, 4}, "That is a FINE looking horse you have there.");
  WriteAt({15, 6}, "I will give you ");
  // Half of the price BuyHorse asks, with an odd price rounded down before the level is applied.
  // At level 3 and a HorsePrice of 5,000 a horse costs 15,000 and brings 7,500.
  const int64_t price = LevelPrice(p.Level(), Realm.HorsePrice / 2);
  ColorTitle();
  DoorWrite(NumberWithCommas(price));
  ColorLightGreen();
  if (!AskYesNo(" gold for your horse! y/N :")) return;
  Stop stop = Stop::None;
  {
    HeldCallerRecords held;
    PlayerRecord& fresh = LoadPlayer();
    // Ownership is tested again before the gold, so one horse cannot be paid for twice when two
    // nodes answer the question at the same time.
    if (fresh.Horse() != 1)
      stop = Stop::NoHorse;  // sold on another node meanwhile
    else if (!PayFits(fresh, price))
      stop = Stop::CannotCarry;
    if (stop == Stop::None) {
      // The gold is added and the horse removed before the same save, so a player is never stored
      // with both the pay and the horse.
      kGold.Set(fresh, fresh.Gold() + price);
      fresh.SetHorse(0);
      SavePlayer();
    }
  }
  if (stop == Stop::NoHorse) return Refuse({15, 9}, "Sorry, looks like you don't have a horse to sell me!", {35, 21});
  if (stop == Stop::CannotCarry) return CannotCarry();
  Refuse({28, 9}, "Thank you for the horse!", {35, 21});
}

void BuyHorse() {
  PlayerRecord& p = LoadPlayer();
  DoorClearScreen();
  if (p.Horse() == 1) {
    ColorTitle();
    return Refuse({18, 9}, "Sorry, looks like you already have a horse to me!", {35, 21});
  }
  OptionHeading(34, "Buy A Horse:");
  WriteAt({8, 4}, "So, you want to buy a horse eh, Well I have a fine stallion here.");
  WriteAt({14, 6}, "I will let give you have it for ");
  // The full price here, which makes buying and selling back a loss to the player.
  const int64_t price = LevelPrice(p.Level(), Realm.HorsePrice);
  ColorTitle();
  DoorWrite(NumberWithCommas(price));
  ColorLightGreen();
  if (!AskYesNo(" gold! y/N :")) return;
  Stop stop = Stop::None;
  {
    HeldCallerRecords held;
    PlayerRecord& fresh = LoadPlayer();
    // Checked ahead of the gold, so a player who already got a horse elsewhere is told that and is
    // not charged for a second one.
    if (fresh.Horse() == 1)
      stop = Stop::HasHorse;  // bought on another node meanwhile
    else if (price > fresh.Gold())
      stop = Stop::ShortOfGold;
    if (stop == Stop::None) {
      kGold.Set(fresh, fresh.Gold() - price);
      fresh.SetHorse(1);
      SavePlayer();
    }
  }
  if (stop == Stop::HasHorse) return Refuse({18, 9}, "Sorry, looks like you already have a horse to me!", {35, 21});
  if (stop == Stop::ShortOfGold) return ShortOfGold();
  // Reached only after the purchase was saved, since both refusals above return first.
  Refuse({32, 9}, "SOLD! Thank you!", {35, 21});
}

void WriteEntryText() {
  ColorMagenta();
  DoorWriteLn("As you enter the store, you see all sorts of tasty snacks and some unfamiliar");
  DoorWriteLn("goods as well. You walk past the rows of goods and approach the sales clerk...");
}

}  // namespace

// Each pass draws the whole front and menu again, because the deals clear or write over the
// screen. The loop ends with Q or when the front reports the store closed.
void GeneralStore() {
  for (;;) {
    // With a StoreClosingDraw of 0 the closed sign has been shown and its key awaited by the time
    // this returns.
    if (!DrawPlaceFront(kFront, Realm.StoreClosingDraw)) return;
    WriteEntryText();
    DrawMenu(29, kMenu);
    const char key = ReadMenuChoice({30, 22}, kMenu);
    switch (key) {
      case 'Q': return;
      case 'G': ChangeSex(); break;
      case 'H': SellHorse(); break;
      case 'I': BuyHorse(); break;
      case 'R': RobPlace(kRobbery); break;
      // Keys A to F are looked up in the two tables. A key outside the menu arrives as 0, matches
      // no row, and the menu is simply drawn again.
      default:
        for (const SellRow& r : kSell)
          if (r.Key == key) Sell(r);
        for (const BuyRow& r : kBuy)
          if (r.Key == key) Buy(r);
    }
  }
}
