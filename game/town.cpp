/*
 * Carries a visit from the end of the door's start-up to the end of the run. GameMain sets the
 * exit step, status title and colour, then passes through realm entry and the gate into the menu
 * loop. Each pass of that loop may play the bag event or, once all five places were robbed on the
 * current day, the execution; then it draws the prompt, reads one key and calls the place that key
 * belongs to. Both endings here write the exited line before EndProgram, which closes the visit
 * and keeps the exit step from logging a second one.
 */
#include "game/town.h"

#include <string>

#include "door/caller.h"
#include "door/console.h"
#include "door/ending.h"
#include "door/exit.h"
#include "door/guard.h"
#include "door/local.h"
#include "door/sysop.h"
#include "game/config.h"
#include "game/entry.h"
#include "game/files.h"
#include "game/gate.h"
#include "game/locations.h"
#include "game/realm.h"
#include "game/text.h"
#include "host/random.h"

// LogLeft writes only if the visit is still open, so after a normal exit this just closes the data
// file.
void CloseOnExit() {
  LogLeft(EndingReason());
  CloseDuskmoorFile();
}

void GameMain() {
  // Chained before realm entry and the gate, so a run that ends in either of them still goes
  // through CloseOnExit.
  ChainExitStep(CloseOnExit);
  // Ctrl-Break needs nothing here: the local keyboard is read raw, so it never stops us.
  Sysop.StatusTitle = "Duskmoor - Node " + NumberWithCommas(CallerInfo.NodeNumber);
  DrawStatusLine(false);
  // The caller's own setting has to be copied before the next line forces AnsiMode on; the other
  // way round, ColorOn would start true for everyone.
  Realm.ColorOn = Door.AnsiMode;
  Door.AnsiMode = true;
  EnterRealm();
  TownGate();
  MainMenu();
}

void UnexpectedStop(const std::string& what) {
  // Each part on its own: out of memory, or with the line gone, the other may still work.
  try {
    DoorWriteLn();
    DoorWriteLn("Duskmoor Stopped On An Unexpected Error!");
    DoorFlush();
    RefreshLocalScreen();
  } catch (...) {
  }
  // Joining the message and calling LogStamp build strings, which can throw when memory is short,
  // so that work has to stay inside the try as well.
  try {
    LogStop("*** ERROR... Duskmoor Stopped On An Unexpected Error (" + what + ") on " + LogStamp());
  } catch (...) {
  }
}

namespace {

// The main menu's doors, drawn in this order at column 30. The UnderGround is not on it.
struct Place {
  int Row;
  // Upper case, because MainMenu compares it with the result of ReadUpperKey.
  char Key;
  const char* Label;
  void (*Enter)();
};
// DrawMenu and MainMenu both walk this table, so a new row is shown and answered at once. Keys
// must be unique and must not be A or U, which MainMenu handles itself. Screen rows 21 to 23 are
// taken by the ANSI line, the police warning and the prompt.
const Place kPlaces[] = {
    {.Row = 7, .Key = 'B', .Label = "ank Of Moola", .Enter = BankOfMoola},
    {.Row = 9, .Key = 'C', .Label = "asino Casablanca", .Enter = CasinoCasablanca},
    {.Row = 11, .Key = 'G', .Label = "ym Of Life", .Enter = GymOfLife},
    {.Row = 13, .Key = 'T', .Label = "he General Store", .Enter = GeneralStore},
    {.Row = 15, .Key = 'V', .Label = "iew Your Status", .Enter = PersonalStatus},
    {.Row = 17, .Key = 'W', .Label = "ell Of Wishes", .Enter = WellOfWishes},
    {.Row = 19, .Key = 'X', .Label = "Exit The REALM", .Enter = LeaveTownAndEnd},
};

void DrawMenu() {
  SpacedTitle({28, 1}, "Main Menu");
  AlternatingStars({27, 2}, 24);
  DoorGotoXY(1, 3);
  ColorMagenta();
  DoorWriteLn("As you approach this seedy place, you see a few business buildings that catches");
  DoorWrite("your attention. \"Gee, I am looking for the ");
  // The U stands out as the hint to the key that opens the UnderGround.
  ColorTitle();
  DoorWrite("U");
  ColorMagenta();
  DoorWriteLn("nderGround, I wonder if anyone");
  DoorWriteLn("knows where it is?\" you say to yourself. As you walk nearer to them, you see...");
  for (const Place& place : kPlaces) MenuItem({30, place.Row}, place.Key, place.Label);
  DoorGotoXY(30, 21);
  if (Realm.ColorOn) DoorSetColor(7, 0);
  DoorWrite("<A>NSi On/Off");
  DoorGotoXY(1, 23);
  ColorGreen();
  DoorWrite("Time Left: ");
  int16_t left = DoorTimeLeft();
  // With five minutes or fewer left the figure changes colour; ColorGreen below sets the normal
  // colour back.
  if (left <= 5 && Realm.ColorOn) ColorLightRedGrey();
  DoorWriteInt(left);
  ColorGreen();
  DoorWrite(" min(s).");
}

// Compares with Realm.CurrentDay, so ReadCurrentDay must have run first. One place not robbed
// today is enough for false.
bool AllFiveRobbedToday(const DuskmoorRecord& d) {
  const int32_t today = Realm.CurrentDay;
  return IsToday(d.RobbedGymDay(), today) && IsToday(d.RobbedCasinoDay(), today) &&
         IsToday(d.RobbedStoreDay(), today) && IsToday(d.RobbedBankDay(), today) &&
         IsToday(d.RobbedUnderGroundDay(), today);
}

void Prompt() {
  DoorGotoXY(28, 23);
  ColorGreen();
  DoorWrite("Your Choice ");
  ColorLightGreen();
  // The name's own colour codes are taken out, so it keeps the light green set just above.
  DoorWrite(StripColorCodes(Realm.Player.Name()));
  ColorGreen();
  DoorWrite(" :");
}

void GoldInTheBag() {
  ColorLightGreen();
  DoorWriteLn();
  DoorWrite("- Some gold in the bag! ");
  SeedRandom();
  int32_t amount = RandomBelow(65000);
  DoorWriteLn(NumberWithCommas(amount) + " gold to be exact!");
  DoorWriteLn("  Hmmmm, good luck indeed eh!");
  HeldCallerRecords held;
  PlayerRecord& p = held.Player();
  // Gold on hand never wraps round to a debt.
  int64_t gold = int64_t{p.Gold()} + amount;
  // 2147480000 on hand plus 5000 is 2147485000 in 64 bits and is stored as 2147483647. A debt is
  // paid off first: -100 plus 500 leaves 400.
  p.SetGold(gold > INT32_MAX ? INT32_MAX : static_cast<int32_t>(gold));
  SavePlayer();
}

// A player with more than 1 hit point drops to 1 and keeps all experience; one already at 1 or
// below keeps those hit points and pays in experience instead.
void BombInTheBag() {
  ColorLightGreen();
  DoorWriteLn();
  HeldCallerRecords held;
  PlayerRecord& p = held.Player();
  if (p.HitPoints() > 1) {
    DoorWriteLn("- A fire bomb! No, this can not be... your hit points go down to 1.");
    DoorWriteLn("  Hmmmm, bad luck indeed eh!");
    p.SetHitPoints(1);
  } else {
    // Whole-number division: 1000 loses 33 and leaves 967, and anything from 0 to 29 loses
    // nothing.
    int32_t loss = p.Experience() / 30;
    DoorWriteLn("- A drug bomb! No, this can not be... you lose");
    DoorWriteLn("  " + NumberWithCommas(loss) + " experience points to be exact!");
    DoorWriteLn("  Hmmmm, bad luck indeed eh!");
    p.SetExperience(p.Experience() - loss);
  }
  SavePlayer();
}

}  // namespace

void LostAndFound() {
  // From here on MainMenu stops seeding before its draw for this event. It is set before the
  // question, so refusing the bag counts too.
  Realm.LostAndFoundSeeded = true;
  DoorClearScreen();
  DoorGotoXY(31, 2);
  ColorLightRed();
  DoorWrite("-* LOST & FOUND *-");
  DoorGotoXY(30, 3);
  DoorWrite(std::string(20, '-'));
  DoorGotoXY(3, 6);
  ColorLightGreen();
  DoorWriteLn("While trekking thru the town, you come across a small brown bag that");
  DoorWriteLn("is tied with a yellow cord. You wonder if this is good luck or bad luck!");
  DoorWriteLn();
  ColorWhite();
  DoorWrite("Do you wish to open the bag y/N? : ");
  uint8_t key = ReadUpperKey();
  if (key == 'N' || key == 13) {
    ColorLightRed();
    DoorWrite("NO!");
    return;
  }
  // Only Y opens the bag; a key other than Y, N or Enter goes back to the menu without an answer
  // on the screen.
  if (key != 'Y') return;
  ColorLightRed();
  DoorWriteLn("YEAH!");
  DoorWriteLn();
  DoorWriteLn("As you begin to untie the bag slowly, you get this deep feeling of bad");
  DoorWriteLn("luck way down in the pit of your stomach. You open the bag, to find...");
  DoorDelay(600);
  SeedRandom();
  if (RandomBelow(2) == 1)
    GoldInTheBag();
  else
    BombInTheBag();
  PressEnterAt({36, 22});
}

// The news, both records and the exited line are written before the pause, so a caller who hangs
// up at "<Enter>" does not escape the sentence.
void RobberCaughtAndEnd() {
  DoorClearScreen();
  AppendNews("  `0" + Realm.Player.Name() + " `2has been `4EXECUTED `2for Robbery of Duskmoor!");
  DoorGotoXY(30, 2);
  ColorLightRed();
  DoorWrite("-* ROBBER CAUGHT *-");
  DoorGotoXY(29, 3);
  DoorWrite(std::string(21, '-'));
  DoorGotoXY(3, 7);
  ColorLightGreen();
  DoorWriteLn("The police have caught you and you have been identified as the one who");
  DoorWriteLn("has robbed the Bank, Casino, Gym and the Store today. They have witnesses...");
  DoorWriteLn("You are taken before the district judge to plead your case. You have pleaded");
  DoorWriteLn("innocent. The judge looks at you and says that you are... GUILTY!");
  DoorWriteLn("\"You are hereby sentenced to DEATH for these crimes.");
  DoorGotoXY(3, 14);
  DoorWriteLn("You are taken to the town square where you are to be impaled! As you stand");
  DoorWriteLn("before the crowds in the town square, you notice the large spike upon which");
  DoorWriteLn("you are to die on, it is discolored and rusty. You are blind folded and");
  DoorWriteLn("stuck upon the stake... Your body goes limp... All GOLD on hand is LOST!");
  {
    // The inner block ends the life of held once both records are saved, so it is not kept through
    // the wait for a key.
    HeldCallerRecords held;
    PlayerRecord& p = held.Player();
    p.SetLifeState(5);
    p.SetHitPoints(0);
    if (p.Gold() > 0) p.SetGold(0);  // the gold on hand is lost; a debt is not
    SavePlayer();
    DuskmoorRecord& d = held.Account();
    // Clears four of the five days that AllFiveRobbedToday tests; the UnderGround's day stays as
    // it was.
    d.SetRobbedBankDay(0);
    d.SetRobbedStoreDay(0);
    d.SetRobbedGymDay(0);
    d.SetRobbedCasinoDay(0);
    d.SetTimesOnToday(static_cast<int16_t>(d.TimesOnToday() + 1));
    SaveDuskmoor();
  }
  LogExited();
  PressEnterAt({36, 22});
  EndProgram();
}

void LeaveTownAndEnd() {
  if (Realm.InfoFilePresent) {
    // The time left must go into its line before WriteInfoFile writes the lines out. A run without
    // an info file skips both steps.
    Realm.InfoLines[5] = std::to_string(DoorTimeLeft());
    WriteInfoFile();
  }
  DoorClearScreen();
  ColorLightGreen();
  DoorGotoXY(23, 12);
  DoorWriteLn("Thank-You For Using Duskmoor...");
  DoorWriteLn();
  // Logged before the farewell is held on the screen, so a line dropped during the hold still
  // counts as an exit.
  LogExited();
  KeepLastScreen(kFarewellHoldMs);
  EndProgram();
}

// Every return from a place, and every key that means nothing, starts a new pass, so each of them
// brings a fresh draw for the events and a redrawn menu.
void MainMenu() {
  for (;;) {
    if (!Realm.LostAndFoundSeeded) SeedRandom();
    if (RandomBelow(15) == 0) LostAndFound();
    DoorClearScreen();
    DrawMenu();
    // Read again on each pass, so that after midnight the robberies of the day before no longer
    // count.
    ReadCurrentDay();
    if (AllFiveRobbedToday(LoadDuskmoor())) {
      SeedRandom();
      // One pass in twenty ends in the execution, which does not return; the others show the
      // warning on row 22.
      if (RandomBelow(20) == 0) RobberCaughtAndEnd();
      DoorGotoXY(1, 22);
      ColorLightGreen();
      DoorWrite("The Cops Are Looking For You!");
    }
    Prompt();
    const uint8_t key = ReadUpperKey();
    // The switch shows on the next pass, when the menu is drawn again.
    if (key == 'A') Realm.ColorOn = !Realm.ColorOn;
    if (key == 'U') UnderGround();
    for (const Place& place : kPlaces)
      if (place.Key == key) place.Enter();
  }
}
