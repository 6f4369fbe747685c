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

struct TrainingRow {
  char Key;
  Field<PlayerRecord> Value;
  int32_t RealmSettings::*Price;
  int32_t RealmSettings::*Limit;
  Field<DuskmoorRecord> Counter;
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

constexpr int32_t kSkillCeiling = 40;

const TrainingRow kTraining[] = {
    {'A', DM_PLAYER_FIELD(Strength), &RealmSettings::StrengthPrice, &RealmSettings::StrengthDailyLimit,
     DM_ACCOUNT_FIELD(BoughtStrength), 2000, false,
     {9, 10}, "Sorry, you have bought your limit of strength points for today.",
     "Sorry, I can not sell you anymore strength until you have slain the Red Dragon!", ColorTitle,
     "Buy Strength:", 33, {26, 6}, " strength points.", {26, 8}, "1 Strength Point = ",
     {7, 10}, "How many strength points would you like to buy? 0=Abort: ",
     {20, 12}, " Strength points.", {15, 12}, " strength points at a time.",
     " strength points(s) at this time."},
    {'B', DM_PLAYER_FIELD(Defense), &RealmSettings::DefensePrice, &RealmSettings::DefenseDailyLimit,
     DM_ACCOUNT_FIELD(BoughtDefense), 1500, false,
     {9, 10}, "Sorry, you have bought your limit of defense points for today.",
     "Sorry, I can not sell you anymore defense until you have slain the Red Dragon!", ColorGreen,
     "Buy Defense:", 34, {26, 6}, " defense points.", {26, 8}, "1 Defense Point = ",
     {7, 10}, "How many defense points would you like to buy? 0=Abort: ",
     {20, 12}, " Defense points.", {15, 12}, " defense points at a time.",
     " defense points(s) at this time."},
    {'C', DM_PLAYER_FIELD(MaxHitPoints), &RealmSettings::HitPointPrice, &RealmSettings::HitPointDailyLimit,
     DM_ACCOUNT_FIELD(BoughtHitPoints), 2500, false,
     {12, 10}, "Sorry, you have bought your limit of hit points for today.",
     "Sorry, I can not sell you anymore hit points until you have slain the Red Dragon!", ColorGreen,
     "Buy Hit Points:", 33, {26, 6}, " maximum hit points.", {30, 8}, "1 Hit Point = ",
     {7, 10}, "How many hit points would you like to buy? 0=Abort: ",
     {22, 12}, " Hit points.", {15, 12}, " hit points at a time.",
     " hit points(s) at this time."},
    {'D', DM_PLAYER_FIELD(Charm), &RealmSettings::CharmPrice, &RealmSettings::CharmDailyLimit,
     DM_ACCOUNT_FIELD(BoughtCharm), 200, false,
     {10, 10}, "Sorry, you have bought your limit of charm points for today.",
     "Sorry, I can not sell you anymore charm until you have slain the Red Dragon!", ColorGreen,
     "Buy Charm:", 35, {26, 6}, " charm points.", {27, 8}, "1 Charm Point = ",
     {7, 10}, "How many charm points would you like to buy? 0=Abort: ",
     {22, 12}, " Charm points.", {15, 12}, " charm points at a time.",
     " charm points(s) at this time."},
    {'E', DM_PLAYER_FIELD(Experience), &RealmSettings::ExperiencePrice, &RealmSettings::ExperienceDailyLimit,
     DM_ACCOUNT_FIELD(BoughtExperience), 2000000000, true,
     {8, 10}, "Sorry, you have bought your limit of experience points for today.",
     "Sorry, I can not sell you anymore experience until you have slain the Red Dragon!", ColorGreen,
     "Buy Experience:", 33, {24, 6}, " experience points.", {28, 8}, "1 Experience = ",
     {5, 10}, "How many experience points would you like to buy? 0=Abort: ",
     {20, 12}, " Experience points.", {13, 12}, " experience points at a time.",
     " experience points(s) at this time."},
};

const SkillRow kSkills[] = {
    {'F', DM_PLAYER_FIELD(MysticalSkillMax), 2, &RealmSettings::MysticalSkillPrice,
     &RealmSettings::MysticalSkillDailyLimit, DM_ACCOUNT_FIELD(BoughtMystical),
     {9, 10}, "Sorry, you have bought your limit of Mystical Skills for today.",
     {13, 10}, "Sorry, you are not being trained in the Mystical Skills!",
     {10, 10}, "Sorry, your Mystical Skills are at a maximum of 40 already!",
     "Buy Mystical Skills:", 30, {24, 6}, " Mystical Skill points.", {26, 8}, "1 Mystical Skill Point = ",
     {5, 10}, "How many Mystical Skill points would you like to buy? 0=Abort: ",
     {18, 12}, {16, 12}, {11, 12}, " Mystical Skill points at a time."},
    {'G', DM_PLAYER_FIELD(ThievingSkillMax), 3, &RealmSettings::ThievingSkillPrice,
     &RealmSettings::ThievingSkillDailyLimit, DM_ACCOUNT_FIELD(BoughtThieving),
     {9, 10}, "Sorry, you have bought your limit of Thieving Skills for today.",
     {13, 10}, "Sorry, you are not being trained in the Thieving Skills!",
     {10, 10}, "Sorry, your Thieving Skills are at a maximum of 40 already!",
     "Buy Thieving Skills:", 30, {24, 6}, " Thieving Skill points.", {26, 8}, "1 Thieving Skill Point = ",
     {5, 10}, "How many Thieving Skill points would you like to buy? 0=Abort: ",
     {18, 12}, {16, 12}, {11, 12}, " Thieving Skill points at a time."},
    {'H', DM_PLAYER_FIELD(DeathKnightSkillMax), 1, &RealmSettings::DeathKnightSkillPrice,
     &RealmSettings::DeathKnightSkillDailyLimit, DM_ACCOUNT_FIELD(BoughtDeathKnight),
     {7, 10}, "Sorry, you have bought your limit of Death Knight Skills for today.",
     {9, 10}, "Sorry, you are not being trained in the Death Knight Skills!",
     {9, 10}, "Sorry, your Death Knight Skills are at a maximum of 40 already!",
     "Buy Death Knight Skills:", 28, {22, 6}, " Death Knight Skill points.", {22, 8},
     "1 Death Knight Skill Point = ",
     {4, 10}, "How many Death Knight Skill points would you like to buy? 0=Abort: ",
     {14, 12}, {14, 12}, {9, 12}, " Death Knight Skill points at a time."},
};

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
  int why;
  BuyScreen now;
  {
    HeldCallerRecords held;
    DuskmoorRecord& account = LoadDuskmoor();
    PlayerRecord& p = LoadPlayer();
    now = screenFor(account, p);
    why = BuyNoLongerFits(now, deal, p.Gold());
    if (why < 0) {
      value.Set(p, value.Get(p) + deal.Amount);
      kGold.Set(p, p.Gold() - deal.Cost);
      SavePlayer();
      counter.Set(account, counter.Get(account) + deal.Amount);
      SaveDuskmoor();
    }
  }
  SayBuyRefusal(now, why);
}

void Train(const TrainingRow& r) {
  DuskmoorRecord account = LoadDuskmoor();
  const int64_t limit = Realm.Config.*r.Limit;
  const int64_t bought = r.Counter.Get(account);
  if (LimitReached(account, bought, limit, r.LimitAt, r.LimitText)) return;

  PlayerRecord& p = LoadPlayer();
  DoorClearScreen();
  const int64_t value = r.Value.Get(p);
  if (value >= r.Ceiling) {
    r.DragonColor();
    DoorGotoXY(1, 10);
    DoorWriteLn(r.DragonText);
    return PressEnterAt({36, 20});
  }

  auto screenFor = [&](const DuskmoorRecord& a, const PlayerRecord& now) {
    const int64_t v = r.Value.Get(now);
    // Worked out at the field's width: a damaged value far below zero gives no room at all.
    const int64_t room = r.Wide ? int64_t{static_cast<int32_t>(r.Ceiling - v)}
                                : int64_t{static_cast<int16_t>(r.Ceiling - v)};
    return BuyScreen{
        r.Heading, r.HeadingColumn, r.HaveAt, NumberWithCommas(static_cast<int32_t>(v)), r.HaveText,
        r.UnitAt, r.UnitText, LevelPrice(now.Level(), Realm.Config.*r.Price), r.PromptAt, r.Prompt,
        {{limit - r.Counter.Get(a), r.RemainingAt, r.RemainingText, true},
         {limit, r.AtATimeAt, r.AtATimeText},
         {room, {17, 12}, r.RoomText}},
        {36, 21}};
  };
  if (auto deal = RunBuyScreen(screenFor(account, p), p.Gold())) Settle(r.Value, r.Counter, *deal, screenFor);
}

void TrainSkill(const SkillRow& r) {
  DuskmoorRecord account = LoadDuskmoor();
  const int64_t limit = Realm.Config.*r.Limit;
  const int64_t bought = r.Counter.Get(account);
  if (LimitReached(account, bought, limit, r.LimitAt, r.LimitText)) return;

  PlayerRecord& p = LoadPlayer();
  DoorClearScreen();
  ColorLightGreen();
  if (p.CharacterClass() != r.Class) return Refuse(r.NotTrainedAt, r.NotTrainedText, {36, 21});
  const int64_t value = r.Value.Get(p);
  if (value >= kSkillCeiling) return Refuse(r.MaximumAt, r.MaximumText, {36, 21});

  auto screenFor = [&](const DuskmoorRecord& a, const PlayerRecord& now) {
    const int64_t v = r.Value.Get(now);
    return BuyScreen{
        r.Heading, r.HeadingColumn, r.HaveAt, std::to_string(v), r.PointsText,
        r.UnitAt, r.UnitText, LevelPrice(now.Level(), Realm.Config.*r.Price), r.PromptAt, r.Prompt,
        {{limit - r.Counter.Get(a), r.RemainingAt, r.PointsText, true},
         {kSkillCeiling - v, r.RoomAt, r.PointsText, true},
         {limit, r.AtATimeAt, r.AtATimeText}},
        {36, 21}};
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

void GymOfLife() {
  for (;;) {
    if (!DrawPlaceFront(kFront, Realm.GymClosingDraw)) return;
    WriteEntryText();
    DrawMenu(29, kMenu);
    const char key = ReadMenuChoice({30, 22}, kMenu);
    if (key == 'Q') return;
    if (key == 'R') RobPlace(kRobbery);
    for (const TrainingRow& r : kTraining)
      if (r.Key == key) Train(r);
    for (const SkillRow& r : kSkills)
      if (r.Key == key) TrainSkill(r);
  }
}
