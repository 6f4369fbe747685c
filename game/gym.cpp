// Gym Of Life: training sold by the point at prices that grow with the level, each kind
// with a daily limit and a ceiling, and a once-a-day robbery for strength.
#include <cstdint>
#include <string>

#include "door/console.h"
#include "game/files.h"
#include "game/locations.h"
#include "game/realm.h"
#include "game/screens.h"
#include "game/text.h"
#include "game/town_numbers.h"

namespace {

// One kind of training sold by the point, as data for Train. Key ties the row to its line in
// kMenu, Value names the player field that grows and Counter the account field that tallies the
// day's purchases. LimitAt and LimitText serve the refusal before the buy screen, DragonText the
// one at the ceiling; the rest fill the BuyScreen and its three caps.
struct TrainingRow {
  char Key;
  Field<PlayerRecord> Value;
  // Price and Limit point at members of RealmSettings rather than hold numbers, so Train takes
  // whatever Realm.Config contains when it runs, and the table can be built before the settings
  // are read.
  int32_t RealmSettings::*Price;
  int32_t RealmSettings::*Limit;
  Field<DuskmoorRecord> Counter;
  // Train refuses once the value is at or above this, and no purchase may carry it past: strength
  // at 1999 with a ceiling of 2000 can still gain 1.
  int32_t Ceiling;
  bool Wide;  // the room below the ceiling is worked out in 32 bits, else in 16
  Spot LimitAt;
  const char* LimitText;
  const char* DragonText;
  void (*DragonColor)();
  const char* Heading;
  int HeadingColumn;
  Spot HaveAt;
  const char* HaveText;
  Spot UnitAt;
  const char* UnitText;
  Spot PromptAt;
  const char* Prompt;
  Spot RemainingAt;
  const char* RemainingText;
  Spot AtATimeAt;
  const char* AtATimeText;
  const char* RoomText;
};

// One class-bound skill, as data for TrainSkill. Class has to equal the player's CharacterClass,
// or the purchase stops before a price is shown. There is no ceiling column because the rows share
// kSkillCeiling, and PointsText serves both the line of what the player has and the first two
// caps.
struct SkillRow {
  char Key;
  Field<PlayerRecord> Value;
  uint8_t Class;
  int32_t RealmSettings::*Price;
  int32_t RealmSettings::*Limit;
  Field<DuskmoorRecord> Counter;
  Spot LimitAt;
  const char* LimitText;
  Spot NotTrainedAt;
  const char* NotTrainedText;
  Spot MaximumAt;
  const char* MaximumText;
  const char* Heading;
  int HeadingColumn;
  Spot HaveAt;
  const char* PointsText;
  Spot UnitAt;
  const char* UnitText;
  Spot PromptAt;
  const char* Prompt;
  Spot RemainingAt;
  Spot RoomAt;
  Spot AtATimeAt;
  const char* AtATimeText;
};

// MaximumText in the kSkills rows spells this number out, so a change here has to be made in those
// texts too.
constexpr int32_t kSkillCeiling = 40;

// Keys A to E match the first five lines of kMenu. The rows with ceilings of 200 to 2500 work out
// their room in 16 bits, which those ceilings fit; the experience ceiling of 2,000,000,000 needs
// Wide, as a cut to 16 bits would leave an unrelated number.
const TrainingRow kTraining[] = {
    {
        .Key = 'A',
        .Value = DM_PLAYER_FIELD(Strength),
        .Price = &RealmSettings::StrengthPrice,
        .Limit = &RealmSettings::StrengthDailyLimit,
        .Counter = DM_ACCOUNT_FIELD(BoughtStrength),
        .Ceiling = 2000,
        .Wide = false,
        .LimitAt = {9, 10},
        .LimitText = "Sorry, you have bought your limit of strength points for today.",
        .DragonText = "Sorry, I can not sell you anymore strength until you have slain the Red Dragon!",
        .DragonColor = ColorTitle,
        .Heading = "Buy Strength:",
        .HeadingColumn = 33,
        .HaveAt = {26, 6},
        .HaveText = " strength points.",
        .UnitAt = {26, 8},
        .UnitText = "1 Strength Point = ",
        .PromptAt = {7, 10},
        .Prompt = "How many strength points would you like to buy? 0=Abort: ",
        .RemainingAt = {20, 12},
        .RemainingText = " Strength points.",
        .AtATimeAt = {15, 12},
        .AtATimeText = " strength points at a time.",
        .RoomText = " strength points(s) at this time.",
    },
    {
        .Key = 'B',
        .Value = DM_PLAYER_FIELD(Defense),
        .Price = &RealmSettings::DefensePrice,
        .Limit = &RealmSettings::DefenseDailyLimit,
        .Counter = DM_ACCOUNT_FIELD(BoughtDefense),
        .Ceiling = 1500,
        .Wide = false,
        .LimitAt = {9, 10},
        .LimitText = "Sorry, you have bought your limit of defense points for today.",
        .DragonText = "Sorry, I can not sell you anymore defense until you have slain the Red Dragon!",
        .DragonColor = ColorGreen,
        .Heading = "Buy Defense:",
        .HeadingColumn = 34,
        .HaveAt = {26, 6},
        .HaveText = " defense points.",
        .UnitAt = {26, 8},
        .UnitText = "1 Defense Point = ",
        .PromptAt = {7, 10},
        .Prompt = "How many defense points would you like to buy? 0=Abort: ",
        .RemainingAt = {20, 12},
        .RemainingText = " Defense points.",
        .AtATimeAt = {15, 12},
        .AtATimeText = " defense points at a time.",
        .RoomText = " defense points(s) at this time.",
    },
    {
        .Key = 'C',
        .Value = DM_PLAYER_FIELD(MaxHitPoints),
        .Price = &RealmSettings::HitPointPrice,
        .Limit = &RealmSettings::HitPointDailyLimit,
        .Counter = DM_ACCOUNT_FIELD(BoughtHitPoints),
        .Ceiling = 2500,
        .Wide = false,
        .LimitAt = {12, 10},
        .LimitText = "Sorry, you have bought your limit of hit points for today.",
        .DragonText = "Sorry, I can not sell you anymore hit points until you have slain the Red Dragon!",
        .DragonColor = ColorGreen,
        .Heading = "Buy Hit Points:",
        .HeadingColumn = 33,
        .HaveAt = {26, 6},
        .HaveText = " maximum hit points.",
        .UnitAt = {30, 8},
        .UnitText = "1 Hit Point = ",
        .PromptAt = {7, 10},
        .Prompt = "How many hit points would you like to buy? 0=Abort: ",
        .RemainingAt = {22, 12},
        .RemainingText = " Hit points.",
        .AtATimeAt = {15, 12},
        .AtATimeText = " hit points at a time.",
        .RoomText = " hit points(s) at this time.",
    },
    {
        .Key = 'D',
        .Value = DM_PLAYER_FIELD(Charm),
        .Price = &RealmSettings::CharmPrice,
        .Limit = &RealmSettings::CharmDailyLimit,
        .Counter = DM_ACCOUNT_FIELD(BoughtCharm),
        .Ceiling = 200,
        .Wide = false,
        .LimitAt = {10, 10},
        .LimitText = "Sorry, you have bought your limit of charm points for today.",
        .DragonText = "Sorry, I can not sell you anymore charm until you have slain the Red Dragon!",
        .DragonColor = ColorGreen,
        .Heading = "Buy Charm:",
        .HeadingColumn = 35,
        .HaveAt = {26, 6},
        .HaveText = " charm points.",
        .UnitAt = {27, 8},
        .UnitText = "1 Charm Point = ",
        .PromptAt = {7, 10},
        .Prompt = "How many charm points would you like to buy? 0=Abort: ",
        .RemainingAt = {22, 12},
        .RemainingText = " Charm points.",
        .AtATimeAt = {15, 12},
        .AtATimeText = " charm points at a time.",
        .RoomText = " charm points(s) at this time.",
    },
    {
        .Key = 'E',
        .Value = DM_PLAYER_FIELD(Experience),
        .Price = &RealmSettings::ExperiencePrice,
        .Limit = &RealmSettings::ExperienceDailyLimit,
        .Counter = DM_ACCOUNT_FIELD(BoughtExperience),
        .Ceiling = 2000000000,
        .Wide = true,
        .LimitAt = {8, 10},
        .LimitText = "Sorry, you have bought your limit of experience points for today.",
        .DragonText = "Sorry, I can not sell you anymore experience until you have slain the Red Dragon!",
        .DragonColor = ColorGreen,
        .Heading = "Buy Experience:",
        .HeadingColumn = 33,
        .HaveAt = {24, 6},
        .HaveText = " experience points.",
        .UnitAt = {28, 8},
        .UnitText = "1 Experience = ",
        .PromptAt = {5, 10},
        .Prompt = "How many experience points would you like to buy? 0=Abort: ",
        .RemainingAt = {20, 12},
        .RemainingText = " Experience points.",
        .AtATimeAt = {13, 12},
        .AtATimeText = " experience points at a time.",
        .RoomText = " experience points(s) at this time.",
    },
};

// Keys F to H go on from kTraining without overlap, so a buying key from the menu matches one row
// in one table.
const SkillRow kSkills[] = {
    {
        .Key = 'F',
        .Value = DM_PLAYER_FIELD(MysticalSkillMax),
        .Class = 2,
        .Price = &RealmSettings::MysticalSkillPrice,
        .Limit = &RealmSettings::MysticalSkillDailyLimit,
        .Counter = DM_ACCOUNT_FIELD(BoughtMystical),
        .LimitAt = {9, 10},
        .LimitText = "Sorry, you have bought your limit of Mystical Skills for today.",
        .NotTrainedAt = {13, 10},
        .NotTrainedText = "Sorry, you are not being trained in the Mystical Skills!",
        .MaximumAt = {10, 10},
        .MaximumText = "Sorry, your Mystical Skills are at a maximum of 40 already!",
        .Heading = "Buy Mystical Skills:",
        .HeadingColumn = 30,
        .HaveAt = {24, 6},
        .PointsText = " Mystical Skill points.",
        .UnitAt = {26, 8},
        .UnitText = "1 Mystical Skill Point = ",
        .PromptAt = {5, 10},
        .Prompt = "How many Mystical Skill points would you like to buy? 0=Abort: ",
        .RemainingAt = {18, 12},
        .RoomAt = {16, 12},
        .AtATimeAt = {11, 12},
        .AtATimeText = " Mystical Skill points at a time.",
    },
    {
        .Key = 'G',
        .Value = DM_PLAYER_FIELD(ThievingSkillMax),
        .Class = 3,
        .Price = &RealmSettings::ThievingSkillPrice,
        .Limit = &RealmSettings::ThievingSkillDailyLimit,
        .Counter = DM_ACCOUNT_FIELD(BoughtThieving),
        .LimitAt = {9, 10},
        .LimitText = "Sorry, you have bought your limit of Thieving Skills for today.",
        .NotTrainedAt = {13, 10},
        .NotTrainedText = "Sorry, you are not being trained in the Thieving Skills!",
        .MaximumAt = {10, 10},
        .MaximumText = "Sorry, your Thieving Skills are at a maximum of 40 already!",
        .Heading = "Buy Thieving Skills:",
        .HeadingColumn = 30,
        .HaveAt = {24, 6},
        .PointsText = " Thieving Skill points.",
        .UnitAt = {26, 8},
        .UnitText = "1 Thieving Skill Point = ",
        .PromptAt = {5, 10},
        .Prompt = "How many Thieving Skill points would you like to buy? 0=Abort: ",
        .RemainingAt = {18, 12},
        .RoomAt = {16, 12},
        .AtATimeAt = {11, 12},
        .AtATimeText = " Thieving Skill points at a time.",
    },
    {
        .Key = 'H',
        .Value = DM_PLAYER_FIELD(DeathKnightSkillMax),
        .Class = 1,
        .Price = &RealmSettings::DeathKnightSkillPrice,
        .Limit = &RealmSettings::DeathKnightSkillDailyLimit,
        .Counter = DM_ACCOUNT_FIELD(BoughtDeathKnight),
        .LimitAt = {7, 10},
        .LimitText = "Sorry, you have bought your limit of Death Knight Skills for today.",
        .NotTrainedAt = {9, 10},
        .NotTrainedText = "Sorry, you are not being trained in the Death Knight Skills!",
        .MaximumAt = {9, 10},
        .MaximumText = "Sorry, your Death Knight Skills are at a maximum of 40 already!",
        .Heading = "Buy Death Knight Skills:",
        .HeadingColumn = 28,
        .HaveAt = {22, 6},
        .PointsText = " Death Knight Skill points.",
        .UnitAt = {22, 8},
        .UnitText = "1 Death Knight Skill Point = ",
        .PromptAt = {4, 10},
        .Prompt = "How many Death Knight Skill points would you like to buy? 0=Abort: ",
        .RemainingAt = {14, 12},
        .RoomAt = {14, 12},
        .AtATimeAt = {9, 12},
        .AtATimeText = " Death Knight Skill points at a time.",
    },
};

// ReadMenuChoice accepts only keys listed here, so a row in kTraining or kSkills also needs a line
// here to be reachable. The labels of R and Q start in the middle of a word, since the key letter
// itself is its beginning.
constexpr MenuRow kMenu[] = {
    {.Row = 10, .Key = 'A', .Label = " Buy Strength"},
    {.Row = 11, .Key = 'B', .Label = " Buy Defense"},
    {.Row = 12, .Key = 'C', .Label = " Buy Hit Points"},
    {.Row = 13, .Key = 'D', .Label = " Buy Charm"},
    {.Row = 14, .Key = 'E', .Label = " Buy Experience"},
    {.Row = 15, .Key = 'F', .Label = " Buy Mystical Skills"},
    {.Row = 16, .Key = 'G', .Label = " Buy Thieving Skills"},
    {.Row = 17, .Key = 'H', .Label = " Buy Death Knight Skills"},
    {.Row = 18, .Key = 'R', .Label = "ob The Gym ($$$)"},
    {.Row = 19, .Key = 'Q', .Label = "uit To Main Menu"},
};

constexpr PlaceFront kFront{.Title = "Gym Of Life", .TitleAt = {27, 2}, .StarsAt = {26, 3}, .Stars = 27};

// The gym's part of the robbery that RobPlace plays out. With DrawBelow 5 the multiplier is drawn
// from 0 to 4 and ZeroBecomes turns 0 into 2, so it ends as 1, 2, 3 or 4, with 2 coming from two
// of the five draws. A level 7 player thus gains 7, 14, 21 or 28 strength. AddReward only changes
// the record; RobPlace saves it.
const RobberyScene kRobbery{
    .NewsPlace = "Gym",
    .Stamp = &DuskmoorRecord::RobbedGymDay,
    .SetStamp = &DuskmoorRecord::SetRobbedGymDay,
    .TriedAt = {15, 8},
    .TriedText = "Sorry, you have already tried to rob the gym today!",
    .TriedEnterAt = {36, 18},
    .QuestionAt = {15, 4},
    .Question = "Are you SURE you want to try and rob the gym? y/N : ",
    .Story = {"You walk over to the weights and while nobody is looking, you start to topple",
              "them over then walk towards the gym's cash register as the trainer runs",
              "to pick up the weights. You put your hand in the cash register..."},
    .DrawBelow = 5,
    .ZeroBecomes = 2,
    .RewardAt = {15, 15},
    .RewardColor = ColorMagenta,
    .RewardWithCommas = false,
    .RewardText = " strength points!",
    // The 2,000 ceiling of training does not hold for stolen strength.
    .AddReward = [](PlayerRecord& p, int64_t gain) { DM_PLAYER_FIELD(Strength).Set(p, p.Strength() + gain); },
    .NegativeExperienceGoesOn = false,
    .DoneEnterAt = {36, 18},
};

const Field<PlayerRecord> kGold = DM_PLAYER_FIELD(Gold);

// The day's limit already bought: shown only while the counters belong to today.
bool LimitReached(const DuskmoorRecord& d, int64_t bought, int64_t limit, Spot at, const char* text) {
  // Bought equal to the limit already counts as reached: with a limit of 10, 9 bought goes on and
  // 10 refuses. A limit of 0 therefore refuses even with nothing bought.
  if (!IsToday(d.VisitDay(), Realm.CurrentDay) || bought < limit) return false;
  DoorClearScreen();
  ColorLightGreen();
  Refuse(at, text, {36, 21});
  return true;
}

// The deal made on both records as they are now, held from their re-read to their write and
// checked again first (the same player on another node may have trained or spent since the
// screen was drawn); a deal that no longer fits is refused as the screen would refuse it.
template <typename ScreenFor>
void Settle(const Field<PlayerRecord>& value, const Field<DuskmoorRecord>& counter, const Deal& deal,
            ScreenFor screenFor) {
  // Both live outside the block because the refusal is shown after the hold has ended.
  // SayBuyRefusal waits for Enter, and waiting inside would keep the records held for as long as
  // the caller sat there.
  int why;
  BuyScreen now;
  {
    HeldCallerRecords held;
    // Read again under the hold; the changes below are made to these figures, not to the ones the
    // screen was drawn from.
    DuskmoorRecord& account = LoadDuskmoor();
    PlayerRecord& p = LoadPlayer();
    // The same function that filled the screen rebuilds it from the fresh records, so its caps
    // follow purchases made meanwhile. With a limit of 20 and 15 bought on another node since, the
    // first cap is now 5 and a deal for 8 fails on it. The price agreed on stays: deal.Cost is
    // charged even where the rebuilt UnitPrice differs.
    now = screenFor(account, p);
    why = BuyNoLongerFits(now, deal, p.Gold());
    // A negative answer means the deal fits. Both records then change together: 10 points for
    // 2,000 turn strength 100 into 110, gold 5,000 into 3,000 and the day's counter from 0 into
    // 10. Gold cannot go below zero here, because the cost was just compared with this same
    // figure.
    if (why < 0) {
      value.Set(p, value.Get(p) + deal.Amount);
      kGold.Set(p, p.Gold() - deal.Cost);
      SavePlayer();
      counter.Set(account, counter.Get(account) + deal.Amount);
      SaveDuskmoor();
    }
  }
  // Called for a completed deal too; a negative why makes it return at once without output.
  SayBuyRefusal(now, why);
}

// Sells one kind of training in two passes. The first, without a hold, refuses on the daily limit
// or the ceiling and then runs the buy screen while the caller types. The second is Settle, which
// takes the hold, rebuilds the figures through screenFor and writes. Keeping the typing outside
// the hold is what makes the second check necessary.
void Train(const TrainingRow& r) {
  DuskmoorRecord account = LoadDuskmoor();
  const int64_t limit = Realm.Config.*r.Limit;
  const int64_t bought = r.Counter.Get(account);
  if (LimitReached(account, bought, limit, r.LimitAt, r.LimitText)) return;

  PlayerRecord& p = LoadPlayer();
  DoorClearScreen();
  const int64_t value = r.Value.Get(p);
  // A value above the ceiling lands here as well as one exactly at it; strength can get there,
  // since robbery adds past 2,000.
  if (value >= r.Ceiling) {
    r.DragonColor();
    DoorGotoXY(1, 10);
    DoorWriteLn(r.DragonText);
    return PressEnterAt({36, 20});
  }

  // The records come in as parameters and not through captures, so that Settle can run this on
  // fresh ones. It captures r and limit by reference, so it must not outlive this call.
  auto screenFor = [&](const DuskmoorRecord& a, const PlayerRecord& now) {
    // Strength 1990 under a ceiling of 2000 leaves room for 10. A value of -32768 gives 34768,
    // which in 16 bits reads as -30768, and a negative cap refuses each amount above zero.
    const int64_t v = r.Value.Get(now);
    // Worked out at the field's width: a damaged value far below zero gives no room at all.
    const int64_t room = r.Wide ? int64_t{static_cast<int32_t>(r.Ceiling - v)}
                                : int64_t{static_cast<int16_t>(r.Ceiling - v)};
    // The caps are tried in this order and the first one exceeded supplies the message. With a
    // limit of 20, 15 bought and strength 1990 they are 5, 20 and 10, so 8 points are refused with
    // the 5, while 5 points pass all three.
    return BuyScreen{
        .Heading = r.Heading,
        .HeadingColumn = r.HeadingColumn,
        .HaveAt = r.HaveAt,
        .HaveNumber = NumberWithCommas(static_cast<int32_t>(v)),
        .HaveText = r.HaveText,
        .UnitAt = r.UnitAt,
        .UnitText = r.UnitText,
        .UnitPrice = LevelPrice(now.Level(), Realm.Config.*r.Price),
        .PromptAt = r.PromptAt,
        .Prompt = r.Prompt,
        .Caps = {
            {.Cap = limit - r.Counter.Get(a), .At = r.RemainingAt, .Text = r.RemainingText, .ShowLow16 = true},
            {.Cap = limit, .At = r.AtATimeAt, .Text = r.AtATimeText},
            {.Cap = room, .At = {17, 12}, .Text = r.RoomText},
        },
        .ShortOfGoldEnterAt = {36, 21},
    };
  };
  // An empty result means the caller aborted or was refused on the screen, and nothing has been
  // written.
  if (auto deal = RunBuyScreen(screenFor(account, p), p.Gold())) Settle(r.Value, r.Counter, *deal, screenFor);
}

// Follows the two passes of Train, with the player's class tested between the daily limit and the
// ceiling.
void TrainSkill(const SkillRow& r) {
  DuskmoorRecord account = LoadDuskmoor();
  const int64_t limit = Realm.Config.*r.Limit;
  const int64_t bought = r.Counter.Get(account);
  if (LimitReached(account, bought, limit, r.LimitAt, r.LimitText)) return;

  PlayerRecord& p = LoadPlayer();
  DoorClearScreen();
  ColorLightGreen();
  // Tested before the skill value, so a player of another class is told that he is not being
  // trained in it, even if his value is 40 or more.
  if (p.CharacterClass() != r.Class) return Refuse(r.NotTrainedAt, r.NotTrainedText, {36, 21});
  const int64_t value = r.Value.Get(p);
  if (value >= kSkillCeiling) return Refuse(r.MaximumAt, r.MaximumText, {36, 21});

  // Serves the first screen and Settle as in Train, but here the room below the ceiling is the
  // second cap and the whole daily limit the last. A skill of 38 with 5 points left for the day
  // gives 5 and 2, so 3 points pass the first cap and are refused by the second with the 2.
  auto screenFor = [&](const DuskmoorRecord& a, const PlayerRecord& now) {
    const int64_t v = r.Value.Get(now);
    return BuyScreen{
        .Heading = r.Heading,
        .HeadingColumn = r.HeadingColumn,
        .HaveAt = r.HaveAt,
        .HaveNumber = std::to_string(v),
        .HaveText = r.PointsText,
        .UnitAt = r.UnitAt,
        .UnitText = r.UnitText,
        .UnitPrice = LevelPrice(now.Level(), Realm.Config.*r.Price),
        .PromptAt = r.PromptAt,
        .Prompt = r.Prompt,
        .Caps = {
            {.Cap = limit - r.Counter.Get(a), .At = r.RemainingAt, .Text = r.PointsText, .ShowLow16 = true},
            {.Cap = kSkillCeiling - v, .At = r.RoomAt, .Text = r.PointsText, .ShowLow16 = true},
            {.Cap = limit, .At = r.AtATimeAt, .Text = r.AtATimeText},
        },
        .ShortOfGoldEnterAt = {36, 21},
    };
  };
  if (auto deal = RunBuyScreen(screenFor(account, p), p.Gold())) Settle(r.Value, r.Counter, *deal, screenFor);
}

void WriteEntryText() {
  ColorMagenta();
  DoorWriteLn("As you enter the gym, you see all sorts of people working out. Some trying");
  DoorWriteLn("to gain more strength and some trying to just look good, while others are");
  DoorWriteLn("sharpening their skills and abilities. You approach your personal trainer...");
}

}  // namespace

// Runs the gym until Q or a closed door ends it. Each round redraws the front and the menu, so a
// finished or refused action comes back to a fresh screen. A key that is not in the menu arrives
// as 0, matches nothing and only causes a redraw.
void GymOfLife() {
  for (;;) {
    if (!DrawPlaceFront(kFront, Realm.GymClosingDraw)) return;
    WriteEntryText();
    DrawMenu(29, kMenu);
    const char key = ReadMenuChoice({30, 22}, kMenu);
    if (key == 'Q') return;
    // Neither table has a row for R, so after the robbery both loops pass without a match and the
    // menu is drawn again.
    if (key == 'R') RobPlace(kRobbery);
    for (const TrainingRow& r : kTraining)
      if (r.Key == key) Train(r);
    for (const SkillRow& r : kSkills)
      if (r.Key == key) TrainSkill(r);
  }
}
