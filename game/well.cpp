// The Well of Wishes: once a day the player throws Level x 2,000 gold in; on an even chance
// the well grants a gift, otherwise the troll keeps the gold.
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

// A level 12 player pays 12 x 2,000 = 24,000 gold.
constexpr int64_t kCostPerLevel = 2000;

struct Gift {
  const char* Line;
  void (*Raise)(PlayerRecord&);
};

const Gift kGifts[] = {
    {
        .Line = " 10 hit points. Your hit points increase by 10 points!",
        .Raise = [](PlayerRecord& p) { p.SetMaxHitPoints(Plus16(p.MaxHitPoints(), 10)); },
    },
    {
        .Line = " 5 forest fights!",
        .Raise = [](PlayerRecord& p) { p.SetForestFights(Plus16(p.ForestFights(), 5)); },
    },
    {
        .Line = " 3 player fights!",
        .Raise = [](PlayerRecord& p) { p.SetHumanFights(Plus16(p.HumanFights(), 3)); },
    },
    {
        .Line = " 10 defense points. Your defense points increase by 10 points!",
        .Raise = [](PlayerRecord& p) { p.SetDefense(Plus16(p.Defense(), 10)); },
    },
    {
        .Line = " 10 strength points. Your strength points increase by 10 points!",
        .Raise = [](PlayerRecord& p) { p.SetStrength(Plus16(p.Strength(), 10)); },
    },
    {
        .Line = " 7 charm points. Your charm points increase by 7 points!",
        .Raise = [](PlayerRecord& p) { p.SetCharm(Plus16(p.Charm(), 7)); },
    },
    {
        .Line = " 6 gems!",
        .Raise = [](PlayerRecord& p) { p.SetGems(Plus16(p.Gems(), 6)); },
    },
};

const Gift kConsolation{
    .Line = " 1 gem! (Pssst... Kill The Dragon!)",
    .Raise = [](PlayerRecord& p) { p.SetGems(Plus16(p.Gems(), 1)); },
};

// A player this strong gets only the single gem.
bool WithinCaps(const PlayerRecord& p) {
  // Reaching one limit is enough: a strength of exactly 2,600 fails the test even if everything
  // else is low.
  return p.Strength() < 2600 && p.Defense() < 2000 && p.MaxHitPoints() < 2800 && p.Charm() < 200 &&
         p.Experience() < 2000000000;
}

void Refused(int column, const std::string& text) {
  ColorLightGreen();
  Refuse({column, 12}, text, {35, 20});
}

void Troll() {
  ColorGreen();
  DoorWriteLn();
  DoorWriteLn();
  DoorWriteLn("\"Ahahahahahaha...\", you hear echoing from the bottom of the well.");
  DoorWriteLn("You guess the troll has caught your coins before it got to the bottom.");
  DoorWriteLn();
  PressEnterAt({36, 22});
}

// The gift is drawn (and given) with the records still held; the screen follows.
const Gift& DrawGift(const PlayerRecord& p) {
  // Both returns refer to constants that last as long as the program, so the caller may keep the
  // address after the records are released.
  if (!WithinCaps(p)) return kConsolation;
  SeedRandom();
  return kGifts[RandomBelow(7)];
}

void Splash(const Gift& gift) {
  ColorLightGreen();
  DoorWriteLn();
  DoorWriteLn();
  DoorWriteLn("\"SPLASH!\", you hear from the well. Your coins have made it to the bottom of");
  DoorWriteLn("the well.");
  DoorWriteLn("The Well has decided to give you...");
  ColorGreen();
  DoorWriteLn(gift.Line);
  PressEnterAt({36, 23});
}

const PlaceFront kFront = {"Well Of Wishes", {26, 2}, {25, 3}, 33};

}  // namespace

void WellOfWishes() {
  DrawPlaceFront(kFront, 1);
  ColorMagenta();
  DoorWriteLn("As you walk closer to the well, you can't help but notice the aweful smell");
  DoorWriteLn("coming from the well itself. As you stand beside it, you notice as sign nailed");
  DoorWriteLn("to it that says: \"Drop the gold in the well, if it hits the bottom, your wish");
  DoorWriteLn("it grants, if not, then the troll keeps the rest!\"");
  DoorWriteLn();

  LoadPlayer();
  LoadDuskmoor();
  ReadCurrentDay();

  if (IsToday(Realm.Duskmoor.WellDay(), Realm.CurrentDay)) {
    ColorLightGreen();
    Refuse({19, 12}, "Sorry, you have already tried the well today!", {36, 18});
    return;
  }

  const int64_t cost = LevelPrice(Realm.Player.Level(), kCostPerLevel);
  ColorWhite();
  DoorWrite("Cost: ");
  DoorWrite(NumberWithCommas(cost));
  DoorWriteLn(" Gold");
  if (Realm.Player.Gold() <= 0) return Refused(19, "Sorry, you have no gold to drop in the well!");
  if (Realm.Player.Gold() < cost)
    return Refused(14, "Sorry, you do not have enough gold to drop in the well!");

  DoorWrite("Do you wish to drop some coins in the well, y/N? : ");
  const uint8_t answer = ReadUpperKey();
  if (answer == 'N' || answer == 13) {
    ColorLightRed();
    DoorWrite("NO!");
    return;
  }
  if (answer != 'Y') return;

  ColorLightRed();
  DoorWriteLn("YEAH!");
  DoorWriteLn();
  DoorWriteLn("As you throw your gold in the well, you hear it clink against the side of");
  DoorWriteLn("the well. You wonder if it will hit bottom or if the troll will catch it.");
  DoorWriteLn();
  ColorLightGreen();
  DoorDelay(300);
  DoorWrite("clink...!  ");
  DoorDelay(600);
  DoorWrite("clINK...!!  ");
  DoorDelay(600);
  DoorWrite("CLINK...!!!");
  DoorDelay(600);

  // Both records held from their re-read to their last write, and the day and the gold
  // checked again: the same player on another node may have thrown meanwhile.
  enum class Throw { Made, AlreadyTried, ShortOfGold } outcome = Throw::Made;
  const Gift* gift = nullptr;
  {
    HeldCallerRecords held;
    DuskmoorRecord& d = LoadDuskmoor();
    PlayerRecord& p = LoadPlayer();
    if (IsToday(d.WellDay(), Realm.CurrentDay)) {
      outcome = Throw::AlreadyTried;
    } else if (p.Gold() < cost) {
      outcome = Throw::ShortOfGold;
    } else {
      // The attempt counts for the day before the gold goes and before the draw.
      d.SetWellDay(Realm.CurrentDay);
      SaveDuskmoor();
      p.SetGold(Clamp32(int64_t{p.Gold()} - cost));
      SavePlayer();
      SeedRandom();
      if (RandomBelow(2) != 0) {
        gift = &DrawGift(p);
        gift->Raise(p);
        SavePlayer();
      }
    }
  }
  // A late refusal gets a screen of its own rather than being drawn over the throw.
  if (outcome == Throw::AlreadyTried) {
    DoorClearScreen();
    ColorLightGreen();
    return Refuse({19, 12}, "Sorry, you have already tried the well today!", {36, 18});
  }
  if (outcome == Throw::ShortOfGold) {
    DoorClearScreen();
    return Refused(14, "Sorry, you do not have enough gold to drop in the well!");
  }
  if (gift)
    Splash(*gift);
  else
    Troll();
}
