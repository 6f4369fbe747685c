// The UnderGround's trades: fairies, children, one armour and one weapon kept safe in the
// add-on's record, robbing the place once a day, and the alley robbery on the way in.
#include <string>

#include "door/console.h"
#include "game/config.h"
#include "game/files.h"
#include "game/realm.h"
#include "game/screens.h"
#include "game/text.h"
#include "game/town_numbers.h"
#include "game/underground.h"
#include "host/filewhy.h"
#include "host/textfile.h"
#include "host/random.h"

namespace {

// --- The alley robbery ---

// What the stranger takes from a lost fight, from the records as they are now.
void TakeWhatHeFinds() {
  // The hold spans the whole function, so the tests on gold, horse and gems and the single save at
  // the end all work on one state of the record. It ends on return, before LostTheFight waits for
  // Enter.
  HeldCallerRecords held;
  PlayerRecord& p = held.Player();
  if (p.Gold() > 0) {
    DoorWriteLn("  The stranger grabs your gold pouch and disappears into the");
    DoorWriteLn("  darkness from which he came.... you LOST all your gold!");
    p.SetGold(0);
  }
  if (p.Horse() == 1) {
    DoorWriteLn("  The stranger grabs his knife and kills your horse and disappears");
    DoorWriteLn("  into the darkness from which he came... you LOST your horse!");
    p.SetHorse(0);
  }
  if (p.Gems() > 0) {
    DoorWriteLn("  The stranger grabs your gem pouch and disappears into the");
    DoorWriteLn("  darkness from which he came.... you LOST all your gems!");
    p.SetGems(0);
  } else {
    // Whole-number division: 3,000 experience loses 100, and anything from 0 to 29 loses nothing.
    // The loss is worked out once, so the figure shown is the figure taken off below.
    const int32_t loss = p.Experience() / 30;
    DoorWriteLn("  The stranger has defeated you. You lose " + NumberWithCommas(loss) + " experience points!");
    DoorWriteLn("  The stranger disappears into the darkness from which he came.");
    p.SetExperience(p.Experience() - loss);
  }
  // One save covers whatever the branches above changed. The setters alter only the record in
  // memory, so a new kind of loss has to be set before this line.
  SavePlayer();
}

// Prints the miss, then leaves both the losses and their messages to TakeWhatHeFinds, which reads
// the record at that moment. The key wait comes last, when the records are no longer held.
void LostTheFight() {
  ColorLightGreen();
  DoorWriteLn();
  DoorWriteLn("- MISS! Oh Nooooo! No, you miss your attacker by a mile.");
  TakeWhatHeFinds();
  PressEnterAt({36, 22});
}

void WonTheFight() {
  ColorLightGreen();
  DoorWriteLn();
  DoorWriteLn("- YES! You manage to kill your attacker. The strangers lifeless body");
  DoorWriteLn("  drops to the ground. You manage to save your gold and your LIFE!");
  DoorWrite("  You search the stranger and find... ");
  SeedRandom();
  // The prize is drawn and announced before the records are held, so the hold below covers only
  // the read, the addition and the save.
  const int32_t found = RandomBelow(65000);
  DoorWriteLn(NumberWithCommas(found) + " experience!");
  DoorWriteLn("  Hmmmm, good luck indeed eh!");
  {
    // The block ends the hold before PressEnterAt. Without it the caller's records would stay held
    // for as long as the player leaves the prompt standing.
    HeldCallerRecords held;
    PlayerRecord& p = held.Player();
    p.SetExperience(Plus32(p.Experience(), found));
    SavePlayer();
  }
  PressEnterAt({36, 22});
}

void Fight() {
  ColorLightRed();
  DoorWriteLn("NO WAY!");
  DoorWriteLn();
  DoorWriteLn("You approach the stranger in anger and with the intention of bashing his head");
  DoorWriteLn("in like a watermelon. You both struggle and wrestle in the dark alleyway. You");
  DoorWriteLn("manage to reach your weapon and with your last ounce of strength, you strike");
  DoorWriteLn("out against him and...");
  DoorDelay(600);
  SeedRandom();
  // The draw alone decides the fight: 0 loses and anything else wins. Neither the player's weapon
  // nor strength is looked at.
  if (RandomBelow(2) == 0)
    LostTheFight();
  else
    WonTheFight();
}

// Giving in costs gold only; horse, gems and experience are left alone, unlike in a lost fight.
// The story text is the same whatever the player carries, and the record is written only when
// there was gold to take.
void GiveIn() {
  ColorLightRed();
  DoorWriteLn("YEAH!");
  DoorWriteLn();
  ColorLightGreen();
  DoorWriteLn("\"YES... sure, no problem man, just don't hurt me.\", you say in trembling fear.");
  DoorWriteLn("You reach down slowly and hand him your pouch of gold. Now your broke!");
  DoorWriteLn();
  ColorLightRed();
  DoorWriteLn("- Who says that the path to the Underground was easy!");
  DoorWriteLn("  Hmmmm, bad luck indeed eh!");
  {
    HeldCallerRecords held;
    PlayerRecord& p = held.Player();
    // He takes the gold there is; a debt stays the player's own.
    if (p.Gold() > 0) {
      p.SetGold(0);
      SavePlayer();
    }
  }
  PressEnterAt({36, 22});
}

void AlleyRobbery() {
  // Set before the question is asked, so the robbery counts as done however it ends: a fight,
  // giving in, or a key that does neither. AlleyRobberyCheck reads this flag to keep it from
  // happening again.
  Realm.AlleyRobberyDone = true;
  DoorClearScreen();
  ColorLightRed();
  WriteAt({33, 2}, "-* ROBBERY *-");
  WriteAt({32, 3}, std::string(15, '-'));
  ColorLightGreen();
  DoorGotoXY(3, 6);
  DoorWriteLn("While wandering down the dark alleyway, you see a dark cloaked figure step");
  DoorWriteLn("out from the shadows. \"This is a stick up!\", he says, \"Give me all your gold");
  DoorWriteLn("or else!\"");
  DoorWriteLn();
  ColorWhite();
  DoorWrite("Do you give him all your gold y/N? :");
  const uint8_t answer = ReadUpperKey();
  // 13 is the Enter key. It takes the capital N offered in the prompt, so just pressing Enter
  // starts the fight.
  if (answer == 'N' || answer == 13)
    Fight();
  else if (answer == 'Y')
    GiveIn();
  // Any other key: the robber is gone.
}

// --- Fairies ---

bool HasFairy() { return Realm.InfoLines[4] == "FAIRY YES"; }

}  // namespace

void AlleyRobberyCheck() {
  // UnderGround calls this on every pass of its menu loop, so the draw below is repeated after
  // each service or unknown key until a robbery has happened. A draw that misses leaves the flag
  // unset, and the next pass tries again.
  if (Realm.AlleyRobberyDone) return;
  SeedRandom();
  if (RandomBelow(15) == 0) AlleyRobbery();
}

namespace {

// The fairy lives in the host game's info file, the gold in PLAYER.DAT. The player record is
// held before the info file is touched, the price checked against the gold there now, and
// the info file put back when the gold cannot be written: the two change together or not
// at all, whatever another node, a local reader's lock or a full disk does.
enum class FairyTrade { Made, Refused, ShortOfGold };

// The word passed as what completes the sentence: "sale" gives "fairy sale was not made", followed
// by the reason. Failed locks and failed writes are logged here; being short of gold is an
// ordinary answer to the player and is not.
void LogFairyRefusal(const char* what, const std::string& why) {
  AppendLog("*** " + Realm.CallerName + "'s fairy " + what + " was not made: " + why + " on " + LogStamp());
}

// The price is the one the player agreed to and is not worked out again here. Made means both
// files were written; Refused has already been logged, so the callers only need to show a message.
FairyTrade TradeFairy(bool buying, int64_t price) {
  const char* what = buying ? "purchase" : "sale";
  // With OrNot the hold may come back without the records, so Holding must be tested before Player
  // is used.
  HeldCallerRecords held(HeldCallerRecords::OrNot);
  if (!held.Holding()) {
    LogFairyRefusal(what, "the player's records were locked by another node or program for too long");
    return FairyTrade::Refused;
  }
  PlayerRecord& p = held.Player();
  // Tested before the info line is changed, so this return has nothing to undo. A sale skips the
  // test, since it only adds gold.
  if (buying && price > p.Gold()) return FairyTrade::ShortOfGold;
  // HasFairy answers from this line in memory. Each failure path below must put it back, or the
  // menu would go on acting on a trade that was refused.
  const std::string before = Realm.InfoLines[4];
  Realm.InfoLines[4] = buying ? "FAIRY YES" : "FAIRY NO";
  if (!WriteInfoFile()) {
    Realm.InfoLines[4] = before;
    LogFairyRefusal(what, host::AbsolutePath(host::FindCaseBlind(InfoFilePath())) + " cannot be written");
    return FairyTrade::Refused;
  }
  // Buying at 200 with 500 gold leaves 300; selling at 200 with 500 gives 700. The purchase cannot
  // run into debt, because the price was compared with this same held record above.
  p.SetGold(buying ? Clamp32(int64_t{p.Gold()} - price) : Plus32(p.Gold(), price));
  if (TrySavePlayer()) return FairyTrade::Made;
  Realm.InfoLines[4] = before;
  // By now the info file already holds the new state, so restoring the line in memory is not
  // enough and the file is written a second time. Whether that works changes only the log entry;
  // the trade is refused either way.
  const bool restored = WriteInfoFile();
  LogFairyRefusal(what, host::AbsolutePath(host::FindCaseBlind(PlayerFilePath())) + " cannot be written" +
                            (restored ? "" : "; " + host::AbsolutePath(host::FindCaseBlind(InfoFilePath())) + " could not be put back"));
  return FairyTrade::Refused;
}

}  // namespace

void SellYourFairy() {
  OptionHeading(32, "Sell Your Fairy:");
  DoorGotoXY(14, 4);
  ColorLightGreen();
  // Comes before HasFairy, whose answer rests on the info file's lines and means nothing when
  // there is no such file.
  if (!Realm.InfoFilePresent) {
    WriteAt({14, 10}, "Sorry, I am not buying any fairies at this time today.");
    PressEnterAt({35, 21});
    return;
  }
  if (!HasFairy()) {
    ColorLightRed();
    WriteAt({2, 10}, "Hey, what are you trying to pull here, you do not have a fairy to sell me!");
    PressEnterAt({35, 21});
    return;
  }
  // The base price is halved before LevelPrice applies the player's level, while BuyAFairy passes
  // the full base. Both read the same Realm.FairyPrice, so a change to that setting moves both
  // offers.
  const int64_t price = LevelPrice(LoadPlayer().Level(), Realm.FairyPrice / 2);
  DoorGotoXY(14, 4);
  DoorWriteLn("That sure is a pretty but tiny fairy you have there.");
  WriteAt({15, 6}, "I will give you ");
  ColorTitle();
  DoorWrite(NumberWithCommas(price));
  ColorLightGreen();
  if (!AskYesNo(" gold for your fairy! y/N :")) return;
  // Every result but Made gets the same apology. ShortOfGold cannot come back here, as TradeFairy
  // tests the gold only when buying.
  if (TradeFairy(false, price) != FairyTrade::Made) {
    WriteAt({14, 10}, "Sorry, I am not buying any fairies at this time today.");
    PressEnterAt({35, 21});
    return;
  }
  WriteAt({28, 12}, "Thank you for the fairy!");
  PressEnterAt({35, 21});
}

void BuyAFairy() {
  OptionHeading(34, "Buy A Fairy:");
  ColorLightGreen();
  if (!Realm.InfoFilePresent) {
    WriteAt({14, 10}, "Sorry, I am not selling any fairies at this time today.");
    PressEnterAt({35, 21});
    return;
  }
  if (HasFairy()) {
    DoorGotoXY(17, 10);
    DoorWriteLn("Sorry, you already have a fairy in your pocket.");
    PressEnterAt({35, 21});
    return;
  }
  const int64_t price = LevelPrice(LoadPlayer().Level(), Realm.FairyPrice);
  WriteAt({3, 4}, "Ok, I have a deal here for you, I have this fine pretty fairy here for sale.");
  WriteAt({18, 6}, "I will sell it to you ");
  ColorTitle();
  DoorWrite(NumberWithCommas(price));
  ColorLightGreen();
  if (!AskYesNo(" gold! y/N :")) return;
  // The gold is not checked before the offer is made. TradeFairy compares it on the held record,
  // so a player who cannot pay learns it only after saying yes.
  switch (TradeFairy(true, price)) {
    case FairyTrade::Made: WriteAt({32, 12}, "SOLD! Thank you!"); break;
    case FairyTrade::ShortOfGold: WriteAt({21, 14}, "Sorry, you don't have that much gold!"); break;
    case FairyTrade::Refused: WriteAt({14, 10}, "Sorry, I am not selling any fairies at this time today."); break;
  }
  PressEnterAt({35, 21});
}

// --- Children, a flat 10,000 gold each ---

void SellAChild() {
  constexpr int64_t kChildPrice = 10000;
  PlayerRecord& p = LoadPlayer();
  OptionHeading(34, "Sell A Child:");
  YouHave({32, 4}, std::to_string(p.Kids()), " kid(s).");
  if (p.Kids() <= 0) {
    WriteAt({25, 10}, "Sorry, you have no kids to sell!");
    PressEnterAt({36, 20});
    return;
  }
  WriteAt({31, 6}, "1 Kid = 10,000 Gold");
  DoorGotoXY(7, 8);
  const int32_t amount = ReadGoldAmount("How many kids would you like to sell? 0=Abort: ");
  if (amount == 0) return;
  // Zero has already left as the abort, so a negative number here stands for input that is no
  // valid amount. From this point on the amount is at least 1.
  if (amount < 0) {
    WriteAt({32, 12}, "Invalid Amount!");
    PressEnterAt({36, 22});
    return;
  }
  // An early check against the record read on entry, which spares the player a pointless question.
  // The one that counts is repeated below on the fresh record.
  if (amount > p.Kids()) {
    WriteAt({21, 10}, "Sorry, you don't have that many kids!");
    PressEnterAt({36, 18});
    return;
  }
  // The constant is 64 bits wide, so the product is too: 3 kids come to 30,000 gold.
  const int64_t paid = amount * kChildPrice;
  DoorGotoXY(17, 12);
  if (!AskYesNo("I will give you " + NumberWithCommas(paid) + " for those kids? y/N ")) return;
  // Held from the re-read to the write: kids sold on another node meanwhile are not sold twice.
  bool gone = false;
  {
    HeldCallerRecords held;
    PlayerRecord& fresh = LoadPlayer();
    // If 3 kids were offered and only 2 are left by now, the whole sale is dropped rather than cut
    // down to 2, because the player agreed to a price for 3.
    gone = amount > fresh.Kids();
    if (!gone) {
      // The cast loses nothing: the amount lies between 1 and the kids there are, so the result is
      // zero or more and below the old count.
      fresh.SetKids(static_cast<int16_t>(fresh.Kids() - amount));
      fresh.SetGold(Plus32(fresh.Gold(), paid));
      SavePlayer();
    }
  }
  // Reported outside the block, so the records are free again while the message waits for a key.
  if (gone) {
    WriteAt({21, 10}, "Sorry, you don't have that many kids!");
    PressEnterAt({36, 18});
  }
}

// --- One armour and one weapon kept in the add-on's record ---

namespace {

// Points an item number gives (numbers outside 1 to 15 give none).
const int16_t ArmourDefenseBonus[16] = {0, 1, 3, 10, 15, 25, 35, 50, 75, 100, 150, 225, 300, 400, 600, 1000};
// The item number is the index: weapon 4 gives 30 strength. Entry 0 only keeps the numbers and
// positions in step. Changing a value also affects weapons already carried or banked, since the
// bonus is looked up again at each move.
const int16_t WeaponStrengthBonus[16] = {0, 5, 10, 20, 30, 40, 60, 80, 120, 180, 250, 350, 500, 800, 1200, 1800};

// Taking the table as a reference to exactly 16 entries lets the compiler reject one of another
// length. The range test keeps a number such as -1 or 16 from a record from reading outside the
// table.
int16_t Bonus(const int16_t (&table)[16], int16_t number) {
  return (number >= 1 && number <= 15) ? table[number] : 0;
}

// Everything that differs between armour and weapon, so that Deposit and Withdraw are written
// once. The pointers to members choose the fields and are called on a record, as in
// (p.*s.Number)(). A pointer left out of a slot would be null and fail when called.
struct ItemSlot {
  const char* DepositHeading;
  const char* WithdrawHeading;
  const char* HaveText;
  const char* ClosingText;
  const char* NoneMessage;
  const char* EmptyMessage;
  const char* DepositQuestion;
  const char* WithdrawQuestion;
  const char* FullMessage;
  const char* InUseMessage;
  const char* EmptyHand;
  int16_t (PlayerRecord::*Number)() const;
  void (PlayerRecord::*SetNumber)(int16_t);
  std::string (PlayerRecord::*Name)() const;
  void (PlayerRecord::*SetName)(const std::string&);
  int16_t (PlayerRecord::*Stat)() const;
  void (PlayerRecord::*SetStat)(int16_t);
  // A banked number above zero means the place is taken; zero or less means it is empty. The
  // banked name is never used to decide this.
  int16_t (DuskmoorRecord::*Banked)() const;
  void (DuskmoorRecord::*SetBanked)(int16_t);
  std::string (DuskmoorRecord::*BankedName)() const;
  void (DuskmoorRecord::*SetBankedName)(const std::string&);
  // A reference to the table, not a copy. In a call such as Bonus(s.Bonus, number) the first name
  // is the function and the second is this member.
  const int16_t (&Bonus)[16];
};

// Armour moves the Defense figure. EmptyHand is stored as the armour's name after a deposit, so it
// also turns up later wherever that name is shown.
const ItemSlot kArmour{
    .DepositHeading = "Deposit Armour:",
    .WithdrawHeading = "Withdrawl Armour:",
    .HaveText = "You are wearing a ",
    .ClosingText = " for armour.",
    .NoneMessage = "Sorry, you don't have any armour to deposit!",
    .EmptyMessage = "Sorry, you have no armour in the bank!",
    .DepositQuestion = "Do you want to deposit your armour? y/N? :",
    .WithdrawQuestion = "Do you want to withdrawl your armour? y/N? :",
    .FullMessage = "Sorry, you already have armour in the bank!",
    .InUseMessage = "Sorry, you are already wearing armour!",
    .EmptyHand = "Nothing!",
    .Number = &PlayerRecord::ArmourNumber,
    .SetNumber = &PlayerRecord::SetArmourNumber,
    .Name = &PlayerRecord::ArmourName,
    .SetName = &PlayerRecord::SetArmourName,
    .Stat = &PlayerRecord::Defense,
    .SetStat = &PlayerRecord::SetDefense,
    .Banked = &DuskmoorRecord::BankedArmourNumber,
    .SetBanked = &DuskmoorRecord::SetBankedArmourNumber,
    .BankedName = &DuskmoorRecord::BankedArmourName,
    .SetBankedName = &DuskmoorRecord::SetBankedArmourName,
    .Bonus = ArmourDefenseBonus,
};

// The weapon's counterpart moves Strength instead. The getter, setter and table must all belong to
// the same figure, or a deposit would take points from one and a withdrawal would add them to
// another.
const ItemSlot kWeapon{
    .DepositHeading = "Deposit Weapon:",
    .WithdrawHeading = "Withdrawl Weapon:",
    .HaveText = "You are carrying a ",
    .ClosingText = " for a weapon.",
    .NoneMessage = "Sorry, you don't have a weapon to deposit!",
    .EmptyMessage = "Sorry, you have no weapon in the bank!",
    .DepositQuestion = "Do you want to deposit your weapon? y/N? :",
    .WithdrawQuestion = "Do you want to withdrawl your weapon? y/N? :",
    .FullMessage = "Sorry, you already have a weapon in the bank!",
    .InUseMessage = "Sorry, you already have a weapon!",
    .EmptyHand = "Fists",
    .Number = &PlayerRecord::WeaponNumber,
    .SetNumber = &PlayerRecord::SetWeaponNumber,
    .Name = &PlayerRecord::WeaponName,
    .SetName = &PlayerRecord::SetWeaponName,
    .Stat = &PlayerRecord::Strength,
    .SetStat = &PlayerRecord::SetStrength,
    .Banked = &DuskmoorRecord::BankedWeaponNumber,
    .SetBanked = &DuskmoorRecord::SetBankedWeaponNumber,
    .BankedName = &DuskmoorRecord::BankedWeaponName,
    .SetBankedName = &DuskmoorRecord::SetBankedWeaponName,
    .Bonus = WeaponStrengthBonus,
};

// Shows the stored name without looking at the number. Both callers print this line before testing
// the number, so a player with nothing in use still sees it, with whatever name the record holds.
void HaveLine(const ItemSlot& s, const PlayerRecord& p) {
  ColorLightGreen();
  WriteAt({19, 6}, s.HaveText);
  ColorMagenta();
  DoorWrite((p.*s.Name)());
  ColorLightGreen();
  DoorWrite(s.ClosingText);
}

// Y only: every other key, Enter included, is a no.
bool AskYesOnly(const std::string& question) {
  // On a no, this function also waits for Enter, so callers simply return. On a yes it does not
  // wait, because the result is still to be shown.
  WriteAt({19, 8}, question);
  if (ReadUpperKey() == 'Y') {
    DoorWrite("Yeah");
    return true;
  }
  ColorLightGreen();
  DoorWrite("No!");
  PressEnterAt({36, 22});
  return false;
}

void Refused(Spot at, const std::string& message, Spot enterAt) {
  ColorLightRed();
  Refuse(at, message, enterAt);
}

void Done() {
  WriteAt({38, 12}, "Done!");
  PressEnterAt({36, 22});
}

// The player's record is written first, then the add-on's.
void Deposit(const ItemSlot& s) {
  PlayerRecord& p = LoadPlayer();
  OptionHeading(33, s.DepositHeading);
  HaveLine(s, p);
  // Tested on entry so that a player with nothing to bank is not asked. The same test is made
  // again under the hold, as the item may be gone by the time the question is answered.
  if ((p.*s.Number)() <= 0) return Refused({19, 8}, s.NoneMessage, {35, 20});
  if (!AskYesOnly(s.DepositQuestion)) return;
  // Both held from their re-read to their write: the same player on another node must not
  // bank or take the item in between, or it would be doubled or lost.
  bool full = false, gone = false;
  {
    HeldCallerRecords held;
    PlayerRecord& fresh = LoadPlayer();
    DuskmoorRecord& d = LoadDuskmoor();
    // The first look at the bank in a deposit: an occupied place is reported only after the player
    // has said yes.
    full = (d.*s.Banked)() > 0;
    gone = (fresh.*s.Number)() <= 0;
    if (!full && !gone) {
      // Number and name are copied before the setters below overwrite them; the bank needs both.
      // Depositing armour 5 with 40 defense takes off 25 and leaves 15, armour number 0 and the
      // name "Nothing!", while the bank receives number 5 and the old name.
      const int16_t number = (fresh.*s.Number)();
      const std::string name = (fresh.*s.Name)();
      (fresh.*s.SetStat)(Plus16((fresh.*s.Stat)(), -Bonus(s.Bonus, number)));
      (fresh.*s.SetNumber)(0);
      (fresh.*s.SetName)(s.EmptyHand);
      // The side giving the item up is saved before the side receiving it, here as in Withdraw. A
      // stop between the two saves therefore cannot leave the same item in both records.
      SavePlayer();
      (d.*s.SetBankedName)(name);
      (d.*s.SetBanked)(number);
      SaveDuskmoor();
    }
  }
  // Both flags may be set; a full bank is then the one reported. The messages wait for a key, so
  // they stay outside the hold.
  if (full) return Refused({20, 10}, s.FullMessage, {36, 20});
  if (gone) return Refused({19, 8}, s.NoneMessage, {35, 20});
  Done();
}

// The add-on's record is written first, then the player's.
void Withdraw(const ItemSlot& s) {
  PlayerRecord& p = LoadPlayer();
  DoorClearScreen();
  ColorTitle();
  // The opposite of Deposit: the bank is looked at first, and an empty one ends the visit before
  // the heading and the item line are drawn.
  if ((LoadDuskmoor().*s.Banked)() <= 0) return Refused({21, 10}, s.EmptyMessage, {36, 20});
  // The screen is already clear and the title colour set.
  WriteAt({32, 1}, s.WithdrawHeading);
  ColorMagenta();
  // The width comes from the heading itself, 17 characters for either item, so a reworded heading
  // keeps a fitting line.
  WriteAt({32, 2}, Underline(std::string(s.WithdrawHeading).size()));
  HaveLine(s, p);
  // An item in use must be banked or otherwise gone first. Withdrawing over it would replace its
  // number and name while its bonus stayed in the player's figure.
  if ((p.*s.Number)() > 0) return Refused({21, 8}, s.InUseMessage, {35, 20});
  if (!AskYesOnly(s.WithdrawQuestion)) return;

  bool empty = false, inUse = false;
  {
    HeldCallerRecords held;
    DuskmoorRecord& d = LoadDuskmoor();
    PlayerRecord& fresh = LoadPlayer();
    // Both conditions are read again under the hold: another node may have emptied the bank or
    // given the player an item while the question stood.
    empty = (d.*s.Banked)() <= 0;
    inUse = (fresh.*s.Number)() > 0;
    if (!empty && !inUse) {
      // Copied before the bank's place is cleared. Taking out weapon 7 with 100 strength adds 80
      // and makes 180, the same 80 that its deposit took off.
      const int16_t number = (d.*s.Banked)();
      const std::string name = (d.*s.BankedName)();
      (fresh.*s.SetStat)(Plus16((fresh.*s.Stat)(), Bonus(s.Bonus, number)));
      (d.*s.SetBanked)(0);
      (d.*s.SetBankedName)("");
      // The emptied bank is saved before the player's record is given the item, which keeps to the
      // rule that the giving side goes first.
      SaveDuskmoor();
      (fresh.*s.SetName)(name);
      (fresh.*s.SetNumber)(number);
      SavePlayer();
    }
  }
  if (empty) return Refused({21, 10}, s.EmptyMessage, {36, 20});
  if (inUse) return Refused({21, 8}, s.InUseMessage, {35, 20});
  Done();
}

}  // namespace

// These four are the menu's entry points; each only pairs a direction with a slot. A change to the
// rules belongs in Deposit or Withdraw, where it reaches both items.
void DepositYourArmour() { Deposit(kArmour); }
void WithdrawYourArmour() { Withdraw(kArmour); }
void DepositYourWeapon() { Deposit(kWeapon); }
void WithdrawYourWeapon() { Withdraw(kWeapon); }

// --- Rob The UnderGround, once a day ---

namespace {

// The scene below hands this over as its reward step, which is what turns the prize into
// experience. The 64-bit gain goes through Plus32, as the prize from the alley fight does.
void AddExperience(PlayerRecord& p, int64_t gain) { p.SetExperience(Plus32(p.Experience(), gain)); }

// Only data: the texts, positions and settings of this one robbery, which RobPlace acts on. Stamp
// and SetStamp must name the same day field, since the once-a-day rule rests on reading back what
// was written.
const RobberyScene kUnderGroundRobbery{
    .NewsPlace = "Underground",
    .Stamp = &DuskmoorRecord::RobbedUnderGroundDay,
    .SetStamp = &DuskmoorRecord::SetRobbedUnderGroundDay,
    .TriedAt = {12, 8},
    .TriedText = "Sorry, you have already tried to rob the underground today!",
    .TriedEnterAt = {36, 18},
    .QuestionAt = {11, 4},
    .Question = "Are you SURE you want to try and rob the underground? y/N : ",
    .Story = {"You walk over to the big boss man and wait for him to turn his attention",
              "elsewhere, on something other than you. The time finally arrives when he",
              "is not watching you. You try to pick his pocket..."},
    .DrawBelow = 65000,
    .ZeroBecomes = 32500,
    .RewardAt = {13, 15},
    .RewardColor = ColorTitle,
    .RewardWithCommas = true,
    .RewardText = " experience points!",
    .AddReward = AddExperience,
    .NegativeExperienceGoesOn = true,
    .DoneEnterAt = {35, 18},
};

}  // namespace

void RobTheUnderGround() { RobPlace(kUnderGroundRobbery); }
