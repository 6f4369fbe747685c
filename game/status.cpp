// The mirror: one page of everything the town knows about the player. Reads only.
#include <string>

#include "door/console.h"
#include "game/files.h"
#include "game/locations.h"
#include "game/realm.h"
#include "game/screens.h"
#include "game/text.h"
#include "records/records.h"

namespace {

// Paints a single page from two records, the host game's player and Duskmoor's own, and waits for
// a key. PersonalStatus loads each record before the rows that need it. Label places a caption and
// leaves the value colour set, and the small helpers turn stored numbers into words. Positions are
// absolute, so the drawing order follows the records and not the rows: the lower left rows come
// after the right column.
const char* const kLevelWords[] = {"",           " = Poor",     " = Fair",          " = Good",
                                   " = Very Good", " = Average", " = Above Average", " = Terrific",
                                   " = Excellent", " = Marvelous", " = Exemplary",   " = Superb",
                                   " = Demi-God"};

// The table is indexed by the level itself, with an empty entry at 0. Level 5 gives " = Average",
// and a level outside 1 to 12 shows its number with no word after it.
std::string LevelWords(int level) { return (level >= 1 && level <= 12) ? kLevelWords[level] : ""; }

// Label in light green at (column,row), then the value's colour.
void Label(int column, int row, const std::string& label) {
  DoorGotoXY(column, row);
  ColorLightGreen();
  DoorWrite(label);
  ColorGreen();
}

std::string YesNo(bool yes) { return yes ? "Yes" : "No"; }

// The record keeps the day of the robbery, not a flag, so the answer depends on Realm.CurrentDay.
std::string RobbedFlag(int32_t stamp) { return YesNo(IsToday(stamp, Realm.CurrentDay)); }

// "#n = name", or "Nothing" for an empty bank slot.
void Slot(int16_t number, const std::string& name, bool bankSlot) {
  DoorWrite("#");
  // The number is written even for an empty slot, so an empty bank slot reads "#0 = Nothing". For
  // worn items the stored name is shown whatever the number is.
  DoorWriteInt(number);
  DoorWrite(" = ");
  DoorWrite(bankSlot && number <= 0 ? "Nothing" : name);
}

std::string FairyText() {
  // "?" means that there was no info file to ask. With one, just the exact text "FAIRY NO" gives
  // "No", and anything else counts as having a fairy.
  if (!Realm.InfoFilePresent) return "?";
  return Realm.InfoLines[4] == "FAIRY NO" ? "No" : "Yes";
}

const PlaceFront kFront = {"Personal Status", {23, 1}, {22, 2}, 36};

}  // namespace

void PersonalStatus() {
  DrawPlaceFront(kFront, 1);
  ColorMagenta();
  DoorWriteLn("Mirror, mirror on the wall... blah, blah, blah... and this is what you see...");

  // Taken as a copy, so the whole page shows the player as of one moment.
  const PlayerRecord p = LoadPlayer();

  Label(1, 6, "Alias.........: ");
  // The alias may hold colour codes, which are removed so that it appears in the value colour.
  DoorWrite(StripColorCodes(p.Name()));
  Label(1, 7, "Max Hit Points: ");
  DoorWrite(NumberWithCommas(p.HitPoints()) + "/" + NumberWithCommas(p.MaxHitPoints()));
  Label(1, 8, "Forest Fights.: ");
  DoorWriteInt(p.ForestFights());
  Label(1, 9, "Human Fights..: ");
  DoorWriteInt(p.HumanFights());
  Label(1, 10, "Gold On Hand..: ");
  DoorWrite(NumberWithCommas(p.Gold()));
  Label(1, 11, "Experience Pts: ");
  DoorWrite(NumberWithCommas(p.Experience()));
  Label(1, 12, "Games Won.....: ");
  DoorWriteInt(p.TimesWon());
  Label(1, 13, "# Of Kids.....: ");
  DoorWriteInt(p.Kids());
  Label(1, 14, "Max. Mystical Skill Points....: ");
  DoorWriteInt(p.MysticalSkillMax());
  // The 40 is fixed text, not taken from the record or the settings.
  DoorWrite("/40");
  Label(1, 15, "Max. Thieving Skill Points....: ");
  DoorWriteInt(p.ThievingSkillMax());
  DoorWrite("/40");
  Label(1, 16, "Max. Death Knight Skill Points: ");
  DoorWriteLong(p.DeathKnightSkillMax());
  DoorWrite("/40");

  Label(42, 6, "Level.......: ");
  DoorWriteInt(p.Level());
  DoorWrite(LevelWords(p.Level()));
  Label(42, 7, "Defense Pts.: ");
  DoorWrite(NumberWithCommas(p.Defense()));
  Label(42, 8, "Strength Pts: ");
  DoorWrite(NumberWithCommas(p.Strength()));
  Label(42, 9, "Charm Pts...: ");
  DoorWriteInt(p.Charm());
  Label(42, 10, "Gems On Hand: ");
  DoorWriteInt(p.Gems());
  Label(42, 11, "Have A Fairy: ");
  DoorWrite(FairyText());
  Label(42, 12, "Sex (Gender): ");
  // 5 is the stored value for female, and any other value shows as male.
  DoorWrite(p.Sex() == 5 ? "Female" : "Male");
  Label(42, 13, "Own A Horse.: ");
  DoorWrite(YesNo(p.Horse() == 1));
  Label(42, 14, "Armour On: ");
  Slot(p.ArmourNumber(), p.ArmourName(), false);
  Label(42, 15, "Weapon On: ");
  Slot(p.WeaponNumber(), p.WeaponName(), false);

  const DuskmoorRecord d = LoadDuskmoor();

  Label(42, 16, "Armour Bank: ");
  Slot(d.BankedArmourNumber(), d.BankedArmourName(), true);
  Label(42, 17, "Weapon Bank: ");
  Slot(d.BankedWeaponNumber(), d.BankedWeaponName(), true);
  Label(42, 18, "Robbed Bank: ");
  DoorWrite(RobbedFlag(d.RobbedBankDay()));
  // The second and third flags follow the cursor instead of using Label, because "Yes" and "No"
  // differ in width. The colours are therefore switched by hand.
  ColorLightGreen();
  DoorWrite(", Casino: ");
  ColorGreen();
  DoorWrite(RobbedFlag(d.RobbedCasinoDay()));
  ColorLightGreen();
  DoorWrite(", Gym: ");
  ColorGreen();
  DoorWrite(RobbedFlag(d.RobbedGymDay()));
  Label(42, 19, "Robbed Store: ");
  DoorWrite(RobbedFlag(d.RobbedStoreDay()));
  ColorLightGreen();
  DoorWrite(", UnderGround: ");
  ColorGreen();
  DoorWrite(RobbedFlag(d.RobbedUnderGroundDay()));

  Label(1, 17, "Gems In Bank Of Moola.........: ");
  DoorWriteInt(d.MoolaGems());
  Label(1, 18, "Forest Fights In Bank Of Moola: ");
  DoorWriteInt(d.MoolaForestFights());
  Label(1, 19, "Human Fights In Bank Of Moola.: ");
  DoorWriteInt(d.MoolaHumanFights());
  Label(1, 20, "Gold In Bank Of Moola.........: ");
  DoorWrite(NumberWithCommas(d.MoolaGold()));
  // The one bank row that comes from the player's record; the four above it are from Duskmoor's.
  Label(1, 21, "Gold In LORD Bank.............: ");
  DoorWrite(NumberWithCommas(p.BankGold()));

  PressEnter(36, 23);
}
