// The mirror: one page of everything the town knows about the player. Reads only.
#include <cstddef>
#include <string>

#include "door/console.h"
#include "game/files.h"
#include "game/locations.h"
#include "game/realm.h"
#include "game/screens.h"
#include "game/text.h"
#include "records/records.h"

namespace {

// Draws a single status page from two tables of fields. PersonalStatus loads the player and draws
// kPlayerLines, then loads the account and draws kAccountLines. A table row holds a position, a
// label and a small function that turns the records into text, and Draw walks the rows in table
// order. Besides the two records, some values come from the shared Realm: the current day for the
// robbery flags and the info file for the fairy. Nothing is saved, so the page can be changed by
// editing rows alone.
const char* const kLevelWords[] = {"",           " = Poor",     " = Fair",          " = Good",
                                   " = Very Good", " = Average", " = Above Average", " = Terrific",
                                   " = Excellent", " = Marvelous", " = Exemplary",   " = Superb",
                                   " = Demi-God"};

// The words are indexed by the level itself, which is why entry 0 is blank. Level 1 gives " =
// Poor" and level 12 " = Demi-God"; anything outside 1 to 12 gives no words instead of reading
// past the table.
std::string LevelWords(int level) { return (level >= 1 && level <= 12) ? kLevelWords[level] : ""; }

std::string YesNo(bool yes) { return yes ? "Yes" : "No"; }

// A robbery stamp holds a day, not a yes or no. It shows "Yes" while that day is the current one,
// so an older stamp reads "No" without having to be cleared.
std::string RobbedFlag(int32_t stamp) { return YesNo(IsToday(stamp, Realm.CurrentDay)); }

// "#n = name", or "Nothing" for an empty bank slot.
std::string Slot(int16_t number, const std::string& name, bool bankSlot) {
  // For a bank slot the number decides, not the stored name: number 0 gives "#0 = Nothing" even if
  // a name is still in the record. Armour and weapon in use pass false and show their name
  // whatever the number.
  return "#" + std::to_string(number) + " = " + (bankSlot && number <= 0 ? "Nothing" : name);
}

// This value comes from the info file rather than from a record, which is why its table row
// ignores the player it is given.
std::string FairyText() {
  // Without an info file the answer is unknown, and the page says so instead of claiming "No".
  if (!Realm.InfoFilePresent) return "?";
  // Only the exact text "FAIRY NO" counts as not having one; any other content of that line shows
  // "Yes".
  return Realm.InfoLines[4] == "FAIRY NO" ? "No" : "Yes";
}

// std::to_string turns the byte into a number, where appending it to a string directly would add a
// character: 7 points give "7/40". The 40 is fixed text and limits nothing.
std::string Skill(uint8_t points) { return std::to_string(points) + "/40"; }

// One field of the page: its label in light green at (Column, Row), then its value in green.
// A Column of 0 goes on where the line before it ended.
template <class... Records>
struct StatusLine {
  // A row with 0 here must directly follow the row it continues, since it is written wherever the
  // cursor was left.
  int Column;
  int Row;
  const char* Label;
  // A plain function pointer, so the lambdas in the tables cannot capture anything. They work from
  // the records passed in and from globals such as Realm. The record types come from the template,
  // so one struct serves both tables.
  std::string (*Value)(const Records&...);
};

using PlayerLine = StatusLine<PlayerRecord>;
using AccountLine = StatusLine<PlayerRecord, DuskmoorRecord>;

// clang-format off
const PlayerLine kPlayerLines[] = {
    {.Column = 1, .Row = 6, .Label = "Alias.........: ", .Value = [](const PlayerRecord& p) { return StripColorCodes(p.Name()); }},
    {.Column = 1, .Row = 7, .Label = "Max Hit Points: ", .Value = [](const PlayerRecord& p) { return NumberWithCommas(p.HitPoints()) + "/" + NumberWithCommas(p.MaxHitPoints()); }},
    {.Column = 1, .Row = 8, .Label = "Forest Fights.: ", .Value = [](const PlayerRecord& p) { return std::to_string(p.ForestFights()); }},
    {.Column = 1, .Row = 9, .Label = "Human Fights..: ", .Value = [](const PlayerRecord& p) { return std::to_string(p.HumanFights()); }},
    {.Column = 1, .Row = 10, .Label = "Gold On Hand..: ", .Value = [](const PlayerRecord& p) { return NumberWithCommas(p.Gold()); }},
    {.Column = 1, .Row = 11, .Label = "Experience Pts: ", .Value = [](const PlayerRecord& p) { return NumberWithCommas(p.Experience()); }},
    {.Column = 1, .Row = 12, .Label = "Games Won.....: ", .Value = [](const PlayerRecord& p) { return std::to_string(p.TimesWon()); }},
    {.Column = 1, .Row = 13, .Label = "# Of Kids.....: ", .Value = [](const PlayerRecord& p) { return std::to_string(p.Kids()); }},
    {.Column = 1, .Row = 14, .Label = "Max. Mystical Skill Points....: ", .Value = [](const PlayerRecord& p) { return Skill(p.MysticalSkillMax()); }},
    {.Column = 1, .Row = 15, .Label = "Max. Thieving Skill Points....: ", .Value = [](const PlayerRecord& p) { return Skill(p.ThievingSkillMax()); }},
    {.Column = 1, .Row = 16, .Label = "Max. Death Knight Skill Points: ", .Value = [](const PlayerRecord& p) { return Skill(p.DeathKnightSkillMax()); }},
    {.Column = 42, .Row = 6, .Label = "Level.......: ", .Value = [](const PlayerRecord& p) { return std::to_string(p.Level()) + LevelWords(p.Level()); }},
    {.Column = 42, .Row = 7, .Label = "Defense Pts.: ", .Value = [](const PlayerRecord& p) { return NumberWithCommas(p.Defense()); }},
    {.Column = 42, .Row = 8, .Label = "Strength Pts: ", .Value = [](const PlayerRecord& p) { return NumberWithCommas(p.Strength()); }},
    {.Column = 42, .Row = 9, .Label = "Charm Pts...: ", .Value = [](const PlayerRecord& p) { return std::to_string(p.Charm()); }},
    {.Column = 42, .Row = 10, .Label = "Gems On Hand: ", .Value = [](const PlayerRecord& p) { return std::to_string(p.Gems()); }},
    {.Column = 42, .Row = 11, .Label = "Have A Fairy: ", .Value = [](const PlayerRecord&) { return FairyText(); }},
    {.Column = 42, .Row = 12, .Label = "Sex (Gender): ", .Value = [](const PlayerRecord& p) { return std::string(p.Sex() == 5 ? "Female" : "Male"); }},
    {.Column = 42, .Row = 13, .Label = "Own A Horse.: ", .Value = [](const PlayerRecord& p) { return YesNo(p.Horse() == 1); }},
    {.Column = 42, .Row = 14, .Label = "Armour On: ", .Value = [](const PlayerRecord& p) { return Slot(p.ArmourNumber(), p.ArmourName(), false); }},
    {.Column = 42, .Row = 15, .Label = "Weapon On: ", .Value = [](const PlayerRecord& p) { return Slot(p.WeaponNumber(), p.WeaponName(), false); }},
};

// Drawn once the account is read, after the lines above.
const AccountLine kAccountLines[] = {
    {.Column = 42, .Row = 16, .Label = "Armour Bank: ", .Value = [](const PlayerRecord&, const DuskmoorRecord& d) { return Slot(d.BankedArmourNumber(), d.BankedArmourName(), true); }},
    {.Column = 42, .Row = 17, .Label = "Weapon Bank: ", .Value = [](const PlayerRecord&, const DuskmoorRecord& d) { return Slot(d.BankedWeaponNumber(), d.BankedWeaponName(), true); }},
    {.Column = 42, .Row = 18, .Label = "Robbed Bank: ", .Value = [](const PlayerRecord&, const DuskmoorRecord& d) { return RobbedFlag(d.RobbedBankDay()); }},
    {.Column = 0, .Row = 18, .Label = ", Casino: ", .Value = [](const PlayerRecord&, const DuskmoorRecord& d) { return RobbedFlag(d.RobbedCasinoDay()); }},
    {.Column = 0, .Row = 18, .Label = ", Gym: ", .Value = [](const PlayerRecord&, const DuskmoorRecord& d) { return RobbedFlag(d.RobbedGymDay()); }},
    {.Column = 42, .Row = 19, .Label = "Robbed Store: ", .Value = [](const PlayerRecord&, const DuskmoorRecord& d) { return RobbedFlag(d.RobbedStoreDay()); }},
    {.Column = 0, .Row = 19, .Label = ", UnderGround: ", .Value = [](const PlayerRecord&, const DuskmoorRecord& d) { return RobbedFlag(d.RobbedUnderGroundDay()); }},
    {.Column = 1, .Row = 17, .Label = "Gems In Bank Of Moola.........: ", .Value = [](const PlayerRecord&, const DuskmoorRecord& d) { return std::to_string(d.MoolaGems()); }},
    {.Column = 1, .Row = 18, .Label = "Forest Fights In Bank Of Moola: ", .Value = [](const PlayerRecord&, const DuskmoorRecord& d) { return std::to_string(d.MoolaForestFights()); }},
    {.Column = 1, .Row = 19, .Label = "Human Fights In Bank Of Moola.: ", .Value = [](const PlayerRecord&, const DuskmoorRecord& d) { return std::to_string(d.MoolaHumanFights()); }},
    {.Column = 1, .Row = 20, .Label = "Gold In Bank Of Moola.........: ", .Value = [](const PlayerRecord&, const DuskmoorRecord& d) { return NumberWithCommas(d.MoolaGold()); }},
    {.Column = 1, .Row = 21, .Label = "Gold In LORD Bank.............: ", .Value = [](const PlayerRecord& p, const DuskmoorRecord&) { return NumberWithCommas(p.BankGold()); }},
};
// clang-format on

template <class Line, size_t N, class... Records>
void Draw(const Line (&lines)[N], const Records&... records) {
  // The records are handed unchanged to every row's Value, so their number and order must match
  // the table's line type: the player alone, or the player and then the account.
  for (const Line& line : lines) {
    // For a Column of 0 the Row is not used either. That is how the bank, casino and gym flags
    // come out as one line, such as "Robbed Bank: No, Casino: Yes, Gym: No".
    if (line.Column != 0) DoorGotoXY(line.Column, line.Row);
    ColorLightGreen();
    DoorWrite(line.Label);
    ColorGreen();
    // The value is worked out only when its row is drawn, so a row appears on the screen before
    // the next one is computed.
    DoorWrite(line.Value(records...));
  }
}

constexpr PlaceFront kFront{.Title = "Personal Status", .TitleAt = {23, 1}, .StarsAt = {22, 2}, .Stars = 36};

}  // namespace

void PersonalStatus() {
  // A closing draw of 0 would mean a closed place. The fixed 1 keeps this page open, so the result
  // need not be looked at.
  DrawPlaceFront(kFront, 1);
  ColorMagenta();
  DoorWriteLn("Mirror, mirror on the wall... blah, blah, blah... and this is what you see...");

  // A copy of its own, still used by the second Draw after the account has been loaded: the LORD
  // bank gold in kAccountLines is read from the player.
  const PlayerRecord p = LoadPlayer();
  Draw(kPlayerLines, p);
  // Loaded after the first table is drawn, so the player's half of the page is already written
  // when the account is read.
  const DuskmoorRecord d = LoadDuskmoor();
  Draw(kAccountLines, p, d);
  PressEnterAt({36, 23});
}
