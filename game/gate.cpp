/*
 * Decides whether a caller may go on into the town, and ends the program for one who may not. The
 * greeting loads the player, and the life state in that record picks between the priests' branch,
 * which does not return, and the daily entry check. That check needs the day number read first,
 * because it compares the account's stamp with Realm.CurrentDay. An admitted caller is counted and
 * stamped before TownGate returns.
 */
#include "game/gate.h"

#include <string>

#include "door/console.h"
#include "door/exit.h"
#include "game/files.h"
#include "game/realm.h"
#include "game/text.h"

namespace {

constexpr const char* kVersion = "0.13";
constexpr uint8_t kDead = 5;

void TitleAndGreeting() {
  DoorClearScreen();
  ColorWhite();
  DoorWriteLn(std::string("- Duskmoor v") + kVersion + " -");
  ColorLightGreen();
  DoorWriteLn("This Is An Online Utility For Legend Of The Red Dragon v3.53+");
  DoorWriteLn();
  DashRule({1, 4}, 39);
  DoorGotoXY(3, 8);
  DoorWrite("Welcome To The Realm ");
  // Loaded before the name is printed; TownGate's test of the life state relies on this same load.
  LoadPlayer();
  ColorMagenta();
  DoorWrite(StripColorCodes(Realm.Player.Name()));
  ColorLightGreen();
  DoorWriteLn(",");
}

[[noreturn]] void TemplePriestsAndEnd() {
  ColorLightRed();
  DoorGotoXY(5, 11);
  DoorWrite("The Temple Priests have found you laying in your own pool of blood,");
  DoorGotoXY(5, 12);
  DoorWrite("barely alive. They mumble among themselves then come to a conclusion,");
  DoorGotoXY(5, 13);
  DoorWrite("they offer to restore you to health for a fee of 25% of your experience.");
  DoorGotoXY(5, 14);
  DoorWrite("They ask, \"Do you wish to be restored to LIFE?\" y/N :");
  uint8_t key = ReadUpperKey();
  // 13 is Enter. Only N and Enter refuse; other keys go on to the restoration.
  if (key == 'N' || key == 13) {
    DoorWrite("NO!");
    LogExited();
    DoorClearScreen();
    EndProgram();
  }
  DoorWrite("YEAH!");
  // At 4 points the integer quarter is 1, the smallest fee that takes something; at 3 it would be
  // 0.
  if (Realm.Player.Experience() > 3) {
    ColorLightGreen();
    DoorGotoXY(5, 16);
    DoorWrite("The priests begin chanting some weird and strange sounds...");
    DoorGotoXY(5, 17);
    DoorWrite("\"You have been restored to LIFE!\", the leader of the priests says.");
    {
      HeldCallerRecords held;
      PlayerRecord& p = held.Player();
      p.SetHitPoints(1);
      p.SetLifeState(0);
      // 1000 points leave 750, and 7 leave 6, since 7 / 4 drops its remainder.
      p.SetExperience(p.Experience() - p.Experience() / 4);
      SavePlayer();
    }
    PressEnterAt({36, 22});
    LogExited();
    EndProgram();
  }
  ColorLightGreen();
  DoorGotoXY(4, 18);
  DoorWrite("\"Sorry!\", says the priest, \"but you don't have enough experience points!\"");
  PressEnterAt({36, 22});
  LogExited();
  DoorClearScreen();
  EndProgram();
}

// A count left from an earlier day does not bar entry: with a maximum of 3, a count of 3 stamped
// today refuses, while the same 3 stamped yesterday admits.
bool Admitted(const DuskmoorRecord& d) {
  return d.TimesOnToday() < Realm.Config.MaxTimesPerDay || !IsToday(d.VisitDay(), Realm.CurrentDay);
}

void CountTheEntry() {
  ColorMagenta();
  static const char* const arrival[] = {
      "You see a distant but small town up ahead... Could it be? Yes! It is the",
      "Duskmoor. You could use a place like this as a refuge from the rest",
      "of the Realm. As you get closer to the town, you see a few more warriors",
      "that you recognize from somewhere else, they too head for the same place",
      "that you are going. 'Well, let's get to it.' you say to yourself...",
  };
  int row = 11;
  for (const char* line : arrival) {
    DoorGotoXY(5, row++);
    DoorWrite(line);
  }
  // The story ends on row 15; this blanks rows 16 and 17 from column 5 to 74.
  for (; row <= 17; ++row) {
    DoorGotoXY(5, row);
    DoorWrite(std::string(70, ' '));
  }
  DoorGotoXY(26, 18);
  ColorTitle();
  DoorWrite("Times On Today: ");
  // Held over the read and the write, so two nodes entering on one player count twice.
  {
    Held account(HeldRange::Account);
    DuskmoorRecord& d = LoadDuskmoor();
    // The old stamp has to be compared before SetVisitDay replaces it, or a new day would add to
    // the last day's count.
    if (!IsToday(d.VisitDay(), Realm.CurrentDay))
      d.SetTimesOnToday(1);
    else
      d.SetTimesOnToday(static_cast<int16_t>(d.TimesOnToday() + 1));
    d.SetVisitDay(static_cast<int16_t>(Realm.CurrentDay));
    SaveDuskmoor();
  }
  const DuskmoorRecord& d = Realm.Duskmoor;
  DoorWriteInt(d.TimesOnToday());
  DoorWrite(" of ");
  DoorWriteInt(Realm.Config.MaxTimesPerDay);
  PressEnterAt({36, 22});
}

}  // namespace

void TownGate() {
  TitleAndGreeting();
  if (Realm.Player.LifeState() == kDead) TemplePriestsAndEnd();
  ReadCurrentDay();
  if (!Admitted(LoadDuskmoor())) {
    DoorGotoXY(19, 13);
    ColorTitle();
    DoorWrite("Sorry, you have used up all turns for one day.");
    PressEnterAt({36, 21});
    LogExited();
    DoorClearScreen();
    EndProgram();
  }
  CountTheEntry();
}
