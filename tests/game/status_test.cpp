/*
 * Runs the PersonalStatus screen against small realms and compares what the caller sees with fixed
 * text and colours. A test hands its player and account records to a TownVisit, adjusts the global
 * Realm where the case needs it, then runs the screen with a string of keys. Afterwards the
 * visit's screen holds what was drawn. Screen columns count from 1, while the strings from Row are
 * cut with offsets from 0, so column 42 appears as substr(41).
 */
#include <gtest/gtest.h>

#include "game/locations.h"
#include "tests/game/town_visit.h"

namespace {

constexpr uint8_t kLightGreen = 10, kGreen = 2;
constexpr int32_t kToday = DayNumber({2026, 12, 22});  // the test clock's date

// The name carries colour codes, so the expected alias Sir Robin also shows that they are taken
// out before printing. Sex 5, horse 1 and level 7 are shown as Female, Yes and Terrific.
PlayerRecord Hero() {
  PlayerRecord p = MakePlayer("`4Sir `2Robin", "ROBIN HOOD");
  p.SetHitPoints(1234);
  p.SetMaxHitPoints(2500);
  p.SetForestFights(12);
  p.SetHumanFights(4);
  p.SetGold(1234567);
  p.SetExperience(-1000);
  p.SetTimesWon(2);
  p.SetKids(3);
  p.SetMysticalSkillMax(17);
  p.SetThievingSkillMax(8);
  p.SetDeathKnightSkillMax(39);
  p.SetLevel(7);
  p.SetDefense(1500);
  p.SetStrength(2100);
  p.SetCharm(55);
  p.SetGems(321);
  p.SetSex(5);
  p.SetHorse(1);
  p.SetArmourNumber(9);
  p.SetArmourName("Plate");
  p.SetWeaponNumber(6);
  p.SetWeaponName("Big Axe");
  p.SetBankGold(9876543);
  return p;
}

// Puts the hero second in both files, behind a record belonging to someone else. The record
// numbers count from 0, so 1 selects the hero, and a screen that read the first record would show
// the wrong name and numbers.
RealmLayout HeroRealm(const DuskmoorRecord& account) {
  RealmLayout l;
  l.Players = {MakePlayer("Other", "SOMEONE ELSE"), Hero()};
  l.Accounts = {MakeAccount("SOMEONE ELSE"), account};
  l.PlayerRecordNumber = 1;
  l.DuskmoorRecordNumber = 1;
  return l;
}

DuskmoorRecord HeroAccount() {
  DuskmoorRecord d = MakeAccount("ROBIN HOOD");
  d.SetMoolaGems(11);
  d.SetMoolaForestFights(22);
  d.SetMoolaHumanFights(33);
  d.SetMoolaGold(4000000);
  d.SetBankedWeaponNumber(5);
  d.SetBankedWeaponName("Sword");
  return d;
}

// Every value on the screen differs from every other, so no row can show another's field.
TEST(PersonalStatus, EveryRowAtItsPlaceWithLabelAndValueColours) {
  DuskmoorRecord account = HeroAccount();
  account.SetRobbedCasinoDay(kToday);
  TownVisit v(HeroRealm(account));
  Realm.InfoFilePresent = true;
  Realm.InfoLines[4] = "FAIRY NO";
  EXPECT_EQ(v.Run(PersonalStatus, "\r"), VisitEnd::Returned);
  const CallerScreen& s = v.screen;

  EXPECT_EQ(s.Row(1).substr(22), "-  P e r s o n a l  S t a t u s  -");
  EXPECT_EQ(s.Text(22, 2, 37), std::string(36, '*') + " ");
  EXPECT_EQ(s.Row(4), "Mirror, mirror on the wall... blah, blah, blah... and this is what you see...");

  struct Expect {
    int column, row;
    std::string text;
  };
  const Expect rows[] = {
      {1, 6, "Alias.........: Sir Robin"},
      {1, 7, "Max Hit Points: 1,234/2,500"},
      {1, 8, "Forest Fights.: 12"},
      {1, 9, "Human Fights..: 4"},
      {1, 10, "Gold On Hand..: 1,234,567"},
      {1, 11, "Experience Pts: -1,000"},
      {1, 12, "Games Won.....: 2"},
      {1, 13, "# Of Kids.....: 3"},
      {1, 14, "Max. Mystical Skill Points....: 17/40"},
      {1, 15, "Max. Thieving Skill Points....: 8/40"},
      {1, 16, "Max. Death Knight Skill Points: 39/40"},
      {42, 6, "Level.......: 7 = Terrific"},
      {42, 7, "Defense Pts.: 1,500"},
      {42, 8, "Strength Pts: 2,100"},
      {42, 9, "Charm Pts...: 55"},
      {42, 10, "Gems On Hand: 321"},
      {42, 11, "Have A Fairy: No"},
      {42, 12, "Sex (Gender): Female"},
      {42, 13, "Own A Horse.: Yes"},
      {42, 14, "Armour On: #9 = Plate"},
      {42, 15, "Weapon On: #6 = Big Axe"},
      {42, 16, "Armour Bank: #0 = Nothing"},
      {42, 17, "Weapon Bank: #5 = Sword"},
      {42, 18, "Robbed Bank: No, Casino: Yes, Gym: No"},
      {42, 19, "Robbed Store: No, UnderGround: No"},
      {1, 17, "Gems In Bank Of Moola.........: 11"},
      {1, 18, "Forest Fights In Bank Of Moola: 22"},
      {1, 19, "Human Fights In Bank Of Moola.: 33"},
      {1, 20, "Gold In Bank Of Moola.........: 4,000,000"},
      {1, 21, "Gold In LORD Bank.............: 9,876,543"},
      {36, 23, "<Enter>"},
  };
  for (const Expect& e : rows)
    EXPECT_EQ(s.Text(e.column, e.row, static_cast<int>(e.text.size())), e.text) << "row " << e.row;

  EXPECT_EQ(s.Attribute(1, 6), kLightGreen);    // label
  // The label with its dots, colon and space takes 16 cells, so the value begins in column 17. The
  // alias in the record opens with a colour code of its own, yet this cell has the plain value
  // colour.
  EXPECT_EQ(s.Attribute(17, 6), kGreen);        // value
  EXPECT_EQ(s.Attribute(42 + 14, 6), kGreen);   // level number
  // The label takes 13 cells with its space, so the No starts at 42 + 13 and fills two cells,
  // which puts the comma at 42 + 15.
  EXPECT_EQ(s.Attribute(42 + 13, 18), kGreen);  // bank flag
  EXPECT_EQ(s.Attribute(42 + 15, 18), kLightGreen);  // the comma after it
}

// Both records are compared as whole byte images, so a change to a field the screen does not even
// show would be caught too.
TEST(PersonalStatus, ChangesNothingOnDisk) {
  TownVisit v(HeroRealm(HeroAccount()));
  const PlayerRecord before = v.realm.PlayerOnDisk(1);
  const DuskmoorRecord accountBefore = v.realm.AccountOnDisk(1);
  v.Run(PersonalStatus, "\r");
  EXPECT_EQ(v.realm.PlayerOnDisk(1).Bytes, before.Bytes);
  EXPECT_EQ(v.realm.AccountOnDisk(1).Bytes, accountBefore.Bytes);
}

// One visit serves both runs: without keys the caller hangs up at the prompt, then a second run
// returns on x, so the key need not be Enter.
TEST(PersonalStatus, WaitsForOneKeyThenReturns) {
  TownVisit v(HeroRealm(HeroAccount()));
  EXPECT_EQ(v.Run(PersonalStatus, ""), VisitEnd::HungUp);  // still waiting at <Enter>
  EXPECT_EQ(v.screen.Text(36, 23, 7), "<Enter>");
  EXPECT_EQ(v.Run(PersonalStatus, "x"), VisitEnd::Returned);
}

// A level outside 1 to 12, zero and negatives included, shows as the bare number without a word.
// The label takes 14 cells from offset 41, so the text compared starts at offset 55 and runs to
// the end of the row.
TEST(PersonalStatus, LevelWords) {
  const std::pair<int16_t, std::string> cases[] = {
      {1, "1 = Poor"},        {2, "2 = Fair"},      {3, "3 = Good"},
      {4, "4 = Very Good"},   {5, "5 = Average"},   {6, "6 = Above Average"},
      {7, "7 = Terrific"},    {8, "8 = Excellent"}, {9, "9 = Marvelous"},
      {10, "10 = Exemplary"}, {11, "11 = Superb"},  {12, "12 = Demi-God"},
      {0, "0"},               {13, "13"},           {-2, "-2"},
  };
  for (const auto& [level, shown] : cases) {
    PlayerRecord p = Hero();
    p.SetLevel(level);
    TownVisit v(OnePlayer(p));
    v.Run(PersonalStatus, "\r");
    EXPECT_EQ(v.screen.Row(6).substr(41 + 14), shown) << "level " << level;
  }
}

TEST(PersonalStatus, FairyRow) {
  struct Case {
    bool infoFile;
    std::string line4;
    std::string shown;
  };
  const Case cases[] = {
      {false, "FAIRY YES", "?"},
      {true, "FAIRY YES", "Yes"},
      {true, "FAIRY NO", "No"},
      {true, "fairy no", "Yes"},
      {true, "", "Yes"},
  };
  for (const Case& c : cases) {
    TownVisit v(OnePlayer(Hero()));
    Realm.InfoFilePresent = c.infoFile;
    // The line is filled in even for the case without a file, so the question mark there must come
    // from the flag and not from an empty line.
    Realm.InfoLines[4] = c.line4;
    v.Run(PersonalStatus, "\r");
    EXPECT_EQ(v.screen.Row(11).substr(41), "Have A Fairy: " + c.shown) << c.line4;
  }
}

TEST(PersonalStatus, RobbedFlagsFollowTheDayStamps) {
  // The test clock says 2026-12-22: only that date is today, not the 22nd of another month
  // nor an earlier version's bare 22.
  DuskmoorRecord d = HeroAccount();
  d.SetRobbedStoreDay(DayNumber({2026, 12, 22}));
  d.SetRobbedBankDay(DayNumber({2026, 11, 22}));
  d.SetRobbedCasinoDay(0);
  d.SetRobbedGymDay(22);
  // Adding 65536 leaves the low 16 bits equal to today's stamp, so this case fails if the
  // comparison is narrowed to 16 bits.
  d.SetRobbedUnderGroundDay(DayNumber({2026, 12, 22}) + 65536);  // high word set: another day
  TownVisit v(HeroRealm(d));
  v.Run(PersonalStatus, "\r");
  EXPECT_EQ(v.screen.Row(18).substr(41), "Robbed Bank: No, Casino: No, Gym: No");
  EXPECT_EQ(v.screen.Row(19).substr(41), "Robbed Store: Yes, UnderGround: No");
}

// One place robbed and the other four not, for each place in turn: each flag reads its own
// place's stamp.
TEST(PersonalStatus, EachRobbedFlagShowsItsOwnPlace) {
  struct Case {
    void (DuskmoorRecord::*Rob)(int32_t);
    const char* Row18;
    const char* Row19;
  } cases[] = {
      {&DuskmoorRecord::SetRobbedBankDay, "Robbed Bank: Yes, Casino: No, Gym: No", "Robbed Store: No, UnderGround: No"},
      {&DuskmoorRecord::SetRobbedCasinoDay, "Robbed Bank: No, Casino: Yes, Gym: No", "Robbed Store: No, UnderGround: No"},
      {&DuskmoorRecord::SetRobbedGymDay, "Robbed Bank: No, Casino: No, Gym: Yes", "Robbed Store: No, UnderGround: No"},
      {&DuskmoorRecord::SetRobbedStoreDay, "Robbed Bank: No, Casino: No, Gym: No", "Robbed Store: Yes, UnderGround: No"},
      {&DuskmoorRecord::SetRobbedUnderGroundDay, "Robbed Bank: No, Casino: No, Gym: No",
       "Robbed Store: No, UnderGround: Yes"},
  };
  for (const Case& c : cases) {
    DuskmoorRecord d = HeroAccount();
    (d.*c.Rob)(kToday);
    TownVisit v(HeroRealm(d));
    v.Run(PersonalStatus, "\r");
    EXPECT_EQ(v.screen.Row(18).substr(41), c.Row18);
    EXPECT_EQ(v.screen.Row(19).substr(41), c.Row19);
  }
}

// Values on both sides of 5 and both ends of the byte's range are tried, so a rule such as nonzero
// or at least 5 would fail.
TEST(PersonalStatus, OnlyASexByteOf5IsFemale) {
  const struct {
    uint8_t Sex;
    const char* Shown;
  } cases[] = {{5, "Female"}, {0, "Male"}, {1, "Male"}, {4, "Male"}, {6, "Male"}, {255, "Male"}};
  for (const auto& c : cases) {
    PlayerRecord p = Hero();
    p.SetSex(c.Sex);
    RealmLayout l = HeroRealm(HeroAccount());
    l.Players[1] = p;
    TownVisit v(l);
    v.Run(PersonalStatus, "\r");
    EXPECT_EQ(v.screen.Row(12).substr(41), std::string("Sex (Gender): ") + c.Shown) << int{c.Sex};
  }
}

// Attribute 7 is light grey on black, expected for label and value alike. The text is unchanged,
// so turning colours off must not let the alias's colour codes through as characters.
TEST(PersonalStatus, NoColoursWhenTheCallerTurnedThemOff) {
  TownVisit v(HeroRealm(HeroAccount()));
  Realm.ColorOn = false;
  v.Run(PersonalStatus, "\r");
  EXPECT_EQ(v.screen.Attribute(1, 6), 7);
  EXPECT_EQ(v.screen.Attribute(17, 6), 7);
  EXPECT_EQ(v.screen.Text(1, 6, 25), "Alias.........: Sir Robin");
}

}  // namespace
