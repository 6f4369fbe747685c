// The UnderGround: the back alley's menu loop and its services around names (a look at an
// enemy's statistics, a new alias, new armour and weapon names). The names typed here end up
// in PLAYER.DAT, so each is checked character by character before anything is stored.
#include <algorithm>
#include <string>

#include "door/console.h"
#include "game/files.h"
#include "game/locations.h"
#include "game/realm.h"
#include "game/screens.h"
#include "game/text.h"
#include "game/town_numbers.h"
#include "game/underground.h"

namespace {

const std::string kNameRule(20, '-');


// The input area under a name prompt, then the line typed.
std::string ReadName() {
  WriteAt({25, 12}, kNameRule);
  WriteAt({24, 13}, ":");
  return DoorReadLine();
}

// One or two blanks alone, or three blanks anywhere, is not a name.
bool FoolingAround(const std::string& line) {
  return line == " " || line == "  " || line.find("   ") != std::string::npos;
}

void StopFoolingAround() {
  WriteAt({25, 15}, "STOP Fooling Around Will Ya!");
  WriteAt({23, 16}, "Enter A Proper Name Or GET LOST!");
  PressEnterAt({36, 22});
}

bool AliasCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-'; }
bool ItemNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || c == ' '; }

template <typename Allowed>
bool AllCharacters(const std::string& line, Allowed allowed) {
  for (char c : UpperCase(line))
    if (!allowed(c)) return false;
  return true;
}

void InvalidName() {
  WriteAt({33, 15}, "Invalid Name!");
  PressEnterAt({36, 22});
}

// The first character and every one after a blank in capitals; the rest as typed.
std::string AliasCapitals(std::string s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (i == 0 || s[i - 1] == ' ') s[i] = UpperChar(s[i]);
  return s;
}

// The first character in capitals, and the one after each word break. A blank counts one
// break and the character after it is stepped over, so a second blank right after it does
// not count. Nothing when the name has a third break (more than three words).
bool ItemCapitals(std::string& s) {
  if (s.empty()) return true;
  s[0] = UpperChar(s[0]);
  int breaks = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != ' ') continue;
    if (++breaks == 3) return false;
    if (i + 1 < s.size()) s[i + 1] = UpperChar(s[i + 1]);
    ++i;
  }
  return true;
}

std::string SearchKey(const PlayerRecord& r) { return UpperCase(StripColorCodes(r.Name())); }

// --- View Your Enemies ---

void Stat(int row, const std::string& label) {
  DoorGotoXY(28, row);
  ColorLightGreen();
  DoorWrite(label);
  ColorGreen();
}

void ShowStatistics(const PlayerRecord& e) {
  DoorClearScreen();
  DoorGotoXY(28, 1);
  ColorTitle();
  DoorWrite(StripColorCodes(e.Name()) + "'s Stats :");
  DoorGotoXY(27, 2);
  ColorMagenta();
  DoorWrite("-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
  Stat(4, "Level.....: ");
  DoorWriteInt(e.Level());
  if (e.LifeState() == 5) {
    ColorLightRed();
    DoorWrite(" -DEAD-");
  } else {
    DoorWrite(" -Alive-");
  }
  Stat(5, "Hit Points: ");
  if (e.HitPoints() < 0)
    DoorWrite("0");
  else
    DoorWrite(NumberWithCommas(e.HitPoints()) + "/" + NumberWithCommas(e.MaxHitPoints()));
  Stat(6, "Weapon....: ");
  DoorWrite(e.WeaponNumber() > 0 ? e.WeaponName() : "Fists");
  Stat(7, "Armour....: ");
  DoorWrite(e.ArmourNumber() > 0 ? e.ArmourName() : "Nothing");
  Stat(8, "Strength..: ");
  DoorWrite(NumberWithCommas(e.Strength()));
  Stat(9, "Defense...: ");
  DoorWrite(NumberWithCommas(e.Defense()));
  Stat(10, "Charm.....: ");
  DoorWriteInt(e.Charm());
  Stat(11, "Gems On Hand: ");
  DoorWriteInt(e.Gems());
  Stat(12, "Gold On Hand: ");
  DoorWrite(NumberWithCommas(e.Gold()));
  Stat(13, "Experience..: ");
  DoorWrite(NumberWithCommas(e.Experience()));
  Stat(14, "Owns A Horse: ");
  DoorWrite(e.Horse() == 1 ? "Yes" : "No");
  Stat(15, "Max. Mystical Skill Points: ");
  DoorWriteInt(e.MysticalSkillMax());
  DoorWrite("/40");
  Stat(16, "Max. Thieving Skill Points: ");
  DoorWriteInt(e.ThievingSkillMax());
  DoorWrite("/40");
  Stat(17, "Max. Death Knight Skill Points: ");
  DoorWriteLong(e.DeathKnightSkillMax());
  DoorWrite("/40");
}

// Offers every player whose name holds the query, in file order, until one is taken.
// Reads into its own buffer so the caller's record in memory stays as it was.
bool EnemySearch(const std::string& line, PlayerRecord& found) {
  const std::string query = UpperCase(line);
  const int32_t count = PlayerRecordCount();
  auto holds = [&](const uint8_t* bytes) {
    PlayerRecord r;
    std::copy_n(bytes, PlayerRecord::Size, r.Bytes.data());
    return SearchKey(r).find(query) != std::string::npos;
  };
  // The file is searched again after each answer: no lock is held while the caller thinks.
  for (int32_t n = 0;; ++n) {
    PlayerRecord r;
    n = FindPlayerRecord(n, count, holds, r);
    if (n < 0) return false;
    DoorGotoXY(15, 15);
    ColorLightGreen();
    DoorWrite("You mean: ");
    ColorTitle();
    DoorWrite(StripColorCodes(r.Name()));
    ColorLightGreen();
    DoorWrite(", y/N :");
    if (ReadUpperKey() == 'Y') {
      found = r;
      return true;
    }
    DoorGotoXY(15, 15);
    ColorLightGreen();
    DoorWrite(std::string(41, ' '));
  }
}

void ViewYourEnemies() {
  OptionHeading(32, "View Your Enemy:");
  PlayerRecord& me = LoadPlayer();
  const int64_t fee = LevelPrice(me.Level(), Realm.Config.EnemyPeekPrice);

  ColorLightGreen();
  WriteAt({5, 4}, "So, you want to see your enemies stats eh, well it is going to cost ya!");
  DoorGotoXY(12, 6);
  if (!AskYesNo("Lets see here, how about " + NumberWithCommas(fee) + " gold for a peek? y/N? :")) return;
  DoorWrite("YEAH!");

  if (fee > me.Gold()) {
    ColorLightRed();
    WriteAt({7, 12}, "Hey, what are you trying to pull here, you don't have enough gold!");
    WriteAt({35, 14}, "GET LOST!");
    PressEnterAt({36, 22});
    return;
  }

  WriteAt({27, 8}, "Enter FULL or PARTIAL name.");
  WriteAt({15, 10}, "Ok, who do you wanna know more about? <Enter>=Abort");
  WriteAt({30, 12}, kNameRule);
  WriteAt({29, 13}, ":");
  const std::string line = DoorReadLine();
  if (line.empty()) return;
  if (FoolingAround(line)) return StopFoolingAround();

  PlayerRecord enemy;
  if (!EnemySearch(line, enemy)) {
    ColorTitle();
    WriteAt({20, 18}, "That adventurer is not known in this land.");
    PressEnterAt({36, 22});
    return;
  }
  ShowStatistics(enemy);
  // Charged only now that the statistics are shown, on the record as it is now (the same
  // player on another node may have spent or earned meanwhile).
  {
    HeldCallerRecords held;
    PlayerRecord& fresh = LoadPlayer();
    // The statistics are already shown: gold spent elsewhere meanwhile leaves no debt.
    if (fresh.Gold() > 0) {
      fresh.SetGold(Clamp32(std::max<int64_t>(0, int64_t{fresh.Gold()} - fee)));
      SavePlayer();
    }
  }
  WriteAt({22, 20}, "Don't tell anyone I showed you this!");
  PressEnterAt({36, 22});
}

// --- Change Your Alias Name ---

bool AliasInUse(const std::string& line) {
  const std::string wanted = UpperCase(line);
  PlayerRecord r, found;
  return FindPlayerRecord(
             0, -1,
             [&](const uint8_t* bytes) {
               std::copy_n(bytes, PlayerRecord::Size, r.Bytes.data());
               return SearchKey(r) == wanted;
             },
             found) >= 0;
}

void ChangeYourAlias() {
  OptionHeading(28, "Change Your Alias Name:");
  const PlayerRecord& me = LoadPlayer();
  const int32_t price = Realm.Config.AliasChangePrice;

  YouHave({30, 4}, NumberWithCommas(me.Gold()), " Gold.");
  WriteAt({26, 6}, "Your alias is \"");
  ColorMagenta();
  DoorWrite(StripColorCodes(me.Name()));
  ColorLightGreen();
  DoorWrite("\".");
  WriteAt({25, 8}, "Alias Change Is = " + NumberWithCommas(price) + " Gold.");

  if (me.Gold() < price) {
    WriteAt({14, 11}, "Sorry, you don't enough gold to pay for my services!");
    PressEnterAt({35, 21});
    return;
  }

  WriteAt({8, 10}, "What new alias name would you like? [20 chars Max] <Enter>=Abort?");
  WriteAt({8, 11}, "Acceptable Characters: \"A..Z\", \"0..9\", \"<space>\", \"-\".");
  const std::string line = ReadName();
  if (line.empty() || line == me.Name()) return;

  if (AliasInUse(line)) {
    ColorLightRed();
    WriteAt({3, 15}, "Hey, what are you trying to do here, that name is already in use! Try again!");
    PressEnterAt({36, 22});
    return;
  }
  if (!AllCharacters(line, AliasCharacter)) return InvalidName();
  const std::string alias = AliasCapitals(line);
  if (alias.size() > 20) {
    ColorLightGreen();
    WriteAt({30, 15}, "Oops! Seems that it was a bit too long!");
    PressEnterAt({36, 21});
    return;
  }

  ColorLightGreen();
  DoorGotoXY(15, 15);
  if (!AskYesNo(alias + ", is this ok for " + NumberWithCommas(price) + " gold? y/N : ")) return;

  // The gold as it is now: the same player on another node may have spent it meanwhile.
  bool short_of_gold = false;
  {
    HeldCallerRecords held;
    PlayerRecord& fresh = held.Player();
    short_of_gold = fresh.Gold() < price;
    if (!short_of_gold) {
      fresh.SetName(alias);
      fresh.SetGold(fresh.Gold() - price);
      SavePlayer();
    }
  }
  if (short_of_gold) {
    WriteAt({14, 17}, "Sorry, you don't enough gold to pay for my services!");
    PressEnterAt({35, 21});
  }
}

// --- ReName Your Armour / Weapon ---

struct ItemRename {
  const char* Heading;
  const char* Current;
  const char* PriceLine;
  const char* Prompt;
  int32_t RealmSettings::*Price;
  std::string (PlayerRecord::*Name)() const;
  void (PlayerRecord::*SetName)(const std::string&);
};

const ItemRename kArmourRename{
    .Heading = "ReName Your Armour:",
    .Current = "Your Armour is named ",
    .PriceLine = "Armour Name Change Is = ",
    .Prompt = "What new armour name would you like? [20 chars Max] <Enter>=Abort?",
    .Price = &RealmSettings::ArmourNameChangePrice,
    .Name = &PlayerRecord::ArmourName,
    .SetName = &PlayerRecord::SetArmourName,
};
const ItemRename kWeaponRename{
    .Heading = "ReName Your Weapon:",
    .Current = "Your Weapon is named ",
    .PriceLine = "Weapon Name Change Is = ",
    .Prompt = "What new weapon name would you like? [20 chars Max] <Enter>=Abort?",
    .Price = &RealmSettings::WeaponNameChangePrice,
    .Name = &PlayerRecord::WeaponName,
    .SetName = &PlayerRecord::SetWeaponName,
};

void RenameItem(const ItemRename& item) {
  PlayerRecord& me = LoadPlayer();
  OptionHeading(31, item.Heading);
  const int64_t price = LevelPrice(me.Level(), Realm.Config.*item.Price);

  YouHave({27, 4}, NumberWithCommas(me.Gold()), " gold on hand.");
  WriteAt({23, 6}, std::string(item.Current) + "\"");
  ColorMagenta();
  DoorWrite((me.*item.Name)());
  ColorLightGreen();
  DoorWrite("\".");
  WriteAt({23, 8}, std::string(item.PriceLine) + NumberWithCommas(price) + " Gold.");

  WriteAt({8, 10}, item.Prompt);
  WriteAt({21, 11}, "Acceptable Characters: \"A..Z\", \"<space>\".");
  std::string name = ReadName();
  if (FoolingAround(name)) return StopFoolingAround();
  if (!AllCharacters(name, ItemNameCharacter)) return InvalidName();
  if (name.empty()) return;
  if (!ItemCapitals(name)) {
    ColorLightGreen();
    WriteAt({19, 15}, "Hey! No names with more than three words in it!");
    PressEnterAt({36, 21});
    return;
  }
  if (name.size() > 20) {
    ColorLightGreen();
    WriteAt({20, 15}, "Hey! Get a life, that name was a bit too long!");
    PressEnterAt({36, 21});
    return;
  }

  ColorLightGreen();
  DoorGotoXY(16, 15);
  if (!AskYesNo(name + ", is this ok for " + NumberWithCommas(price) + " Gold? y/N :")) return;
  bool short_of_gold = false;
  {
    // Held from the re-read to the write: paid from the gold as it is now.
    HeldCallerRecords held;
    PlayerRecord& fresh = LoadPlayer();
    short_of_gold = price > fresh.Gold();
    if (!short_of_gold) {
      // The number stays: a name can be given to an item not owned.
      (fresh.*item.SetName)(name);
      fresh.SetGold(Clamp32(int64_t{fresh.Gold()} - price));
      SavePlayer();
    }
  }
  if (short_of_gold) {
    WriteAt({20, 17}, "Sorry, you don't have that much gold!");
    PressEnterAt({35, 22});
  }
}

void RenameYourArmour() { RenameItem(kArmourRename); }
void RenameYourWeapon() { RenameItem(kWeaponRename); }

// --- The location ---

struct Option {
  char Key;
  const char* Text;
  void (*Run)();
};

const Option kOptions[] = {
    {.Key = 'A', .Text = " View Your Enemies", .Run = ViewYourEnemies},
    {.Key = 'B', .Text = " Change Your Alias Name", .Run = ChangeYourAlias},
    {.Key = 'C', .Text = " ReName Your Armour", .Run = RenameYourArmour},
    {.Key = 'D', .Text = " ReName Your Weapon", .Run = RenameYourWeapon},
    {.Key = 'E', .Text = " Sell Your Fairy", .Run = SellYourFairy},
    {.Key = 'F', .Text = " Buy A Fairy", .Run = BuyAFairy},
    {.Key = 'G', .Text = " Sell A Child", .Run = SellAChild},
    {.Key = 'H', .Text = " Deposit Your Armour", .Run = DepositYourArmour},
    {.Key = 'I', .Text = " Withdrawl Your Armour", .Run = WithdrawYourArmour},
    {.Key = 'J', .Text = " Deposit Your Weapon", .Run = DepositYourWeapon},
    {.Key = 'K', .Text = " Withdrawl Your Weapon", .Run = WithdrawYourWeapon},
    {.Key = 'R', .Text = "ob The UnderGround ($$$)", .Run = RobTheUnderGround},
    {.Key = 'Q', .Text = "uit To Main Menu", .Run = nullptr},
};

const PlaceFront kFront = {"The UnderGround", {24, 2}, {23, 3}, 36};

void DrawUnderGround() {
  DrawPlaceFront(kFront, 1);  // the UnderGround never closes
  ColorMagenta();
  DoorWriteLn("As you enter the seedy back alleys of this town, you smell the stench and see");
  DoorWriteLn("the drunkards laying on the way side. The odd prostitute or hustler notices you");
  DoorWriteLn("and winks at you. \"Hmmmm, looks harmless enough to me...\" you say to yourself.");
  int row = 9;
  for (const Option& o : kOptions) MenuItem({28, row++}, o.Key, o.Text);
  DoorGotoXY(28, 23);
  ColorGreen();
  DoorWrite("What Do You Want KID? :");
}

}  // namespace

void UnderGround() {
  for (;;) {
    AlleyRobberyCheck();
    DrawUnderGround();
    const char key = UpperChar(static_cast<char>(DoorReadKey()));
    for (const Option& o : kOptions) {
      if (o.Key != key) continue;
      DoorWrite(std::string(1, key));
      if (!o.Run) return;
      o.Run();
      break;
    }
  }
}
