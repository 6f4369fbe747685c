/*
 * Draws the screens that the town's places share and runs two scenes built on them, buying by the
 * point and robbing a place. A purchase passes through three functions: RunBuyScreen turns a typed
 * amount into a Deal, a caller such as the gym's Settle checks that Deal again with
 * BuyNoLongerFits before it writes, and SayBuyRefusal words a failure from either. What joins them
 * is one number, the index of the cap that failed. RobPlace does its own reading, holding and
 * saving, while the buying functions write no records.
 */
#include "game/screens.h"

#include "door/console.h"
#include "game/files.h"
#include "game/realm.h"
#include "game/text.h"
#include "game/town_numbers.h"
#include "host/random.h"

void WriteAt(Spot at, const std::string& text) {
  DoorGotoXY(at.Column, at.Row);
  DoorWrite(text);
}

void WriteLinesAt(Spot at, std::span<const char* const> lines) {
  DoorGotoXY(at.Column, at.Row);
  for (const char* line : lines) DoorWriteLn(line);
}

void Refuse(Spot at, const std::string& message, Spot enterAt) {
  WriteAt(at, message);
  PressEnterAt(enterAt);
}

bool DrawPlaceFront(const PlaceFront& front, int32_t closingDraw) {
  DoorClearScreen();
  SpacedTitle(front.TitleAt, front.Title);
  AlternatingStars(front.StarsAt, front.Stars);
  DoorWriteLn();
  DoorWriteLn();
  // Any draw but 0 means open. After the sign, false tells the caller to leave the place.
  if (closingDraw != 0) return true;
  ColorLightRed();
  WriteAt({20, 11}, "There is a sign on the door that says...");
  WriteAt({13, 13}, "\"SORRY, we are closed right now, come back again later.\"");
  PressEnterAt({36, 22});
  return false;
}

void DrawMenu(int column, std::span<const MenuRow> rows) {
  for (const MenuRow& r : rows) MenuItem({column, r.Row}, r.Key, r.Label);
}

// Gives back 0, with nothing echoed, for a key that no row has.
char ReadMenuChoice(Spot promptAt, std::span<const MenuRow> rows) {
  ColorGreen();
  WriteAt(promptAt, "May I Help You? :");
  uint8_t key = ReadUpperKey();
  for (const MenuRow& r : rows) {
    if (static_cast<uint8_t>(r.Key) == key) {
      DoorWrite(std::string(1, r.Key));
      return r.Key;
    }
  }
  return 0;
}

// A length of 5 gives -=-=-.
std::string Underline(size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) out += (i % 2 == 0) ? '-' : '=';
  return out;
}

void OptionHeading(int column, const std::string& heading) {
  DoorClearScreen();
  ColorTitle();
  WriteAt({column, 1}, heading);
  ColorMagenta();
  WriteAt({column, 2}, Underline(heading.size()));
  ColorLightGreen();
}

void YouHave(Spot at, const std::string& number, const std::string& text) {
  ColorLightGreen();
  WriteAt(at, "You have ");
  ColorMagenta();
  DoorWrite(number);
  ColorLightGreen();
  DoorWrite(text);
}

std::optional<Deal> RunBuyScreen(const BuyScreen& s, int32_t gold) {
  OptionHeading(s.HeadingColumn, s.Heading);
  YouHave({26, 4}, NumberWithCommas(gold), " Gold.");
  YouHave(s.HaveAt, s.HaveNumber, s.HaveText);
  WriteAt(s.UnitAt, s.UnitText + NumberWithCommas(s.UnitPrice) + " Gold.");

  DoorGotoXY(s.PromptAt.Column, s.PromptAt.Row);
  // The amount is 16 bits wide, so one purchase is at most 32767 points.
  int16_t amount = ReadAmount(s.Prompt);
  if (amount == 0) return std::nullopt;
  if (amount < 0) {
    Refuse({32, 12}, "Invalid Amount!", {36, 22});
    return std::nullopt;
  }
  for (size_t i = 0; i < s.Caps.size(); ++i) {
    if (amount <= s.Caps[i].Cap) continue;
    SayBuyRefusal(s, static_cast<int>(i));
    return std::nullopt;
  }

  Deal deal{.Amount = amount, .Cost = s.UnitPrice * amount};
  DoorGotoXY(26, 12);
  if (!AskYesNo("Buy them for " + NumberWithCommas(deal.Cost) + " ? y/N ")) return std::nullopt;
  // Gold is checked only after the yes, so the caller sees the price even when he cannot pay it.
  // Caps.size(), one past the last cap, stands for too little gold.
  if (deal.Cost > gold) {
    SayBuyRefusal(s, static_cast<int>(s.Caps.size()));
    return std::nullopt;
  }
  return deal;
}

// Repeats RunBuyScreen's tests in the same order on rebuilt figures. With three caps the answer is
// 0 to 2 for the cap that fails, 3 for too little gold and -1 for a deal that fits.
int BuyNoLongerFits(const BuyScreen& now, const Deal& deal, int32_t gold) {
  for (size_t i = 0; i < now.Caps.size(); ++i)
    if (deal.Amount > now.Caps[i].Cap) return static_cast<int>(i);
  return deal.Cost > gold ? static_cast<int>(now.Caps.size()) : -1;
}

void SayBuyRefusal(const BuyScreen& s, int why) {
  if (why < 0) return;
  if (static_cast<size_t>(why) >= s.Caps.size()) {
    Refuse({20, 14}, "Sorry, you don't have that much gold!", s.ShortOfGoldEnterAt);
    return;
  }
  const BuyCap& cap = s.Caps[static_cast<size_t>(why)];
  ColorLightGreen();
  WriteAt(cap.At, "Sorry, you can only buy ");
  // A cap that a 16-bit amount exceeded is at most 32766, so a cap of 0 or more prints the same
  // either way.
  if (cap.ShowLow16)
    DoorWriteInt(static_cast<int16_t>(cap.Cap));
  else
    DoorWriteLong(Clamp32(cap.Cap));
  DoorWrite(cap.Text);
  PressEnterAt({36, 21});
}

void RobPlace(const RobberyScene& s) {
  DuskmoorRecord& d = LoadDuskmoor();
  // Read once and used for both checks and the stamp, so they agree on the day even if midnight
  // passes during the scene.
  int32_t today = ReadCurrentDay();
  if (IsToday((d.*s.Stamp)(), today)) {
    DoorClearScreen();
    ColorLightGreen();
    Refuse(s.TriedAt, s.TriedText, s.TriedEnterAt);
    return;
  }

  DoorClearScreen();
  ColorLightGreen();
  WriteAt({18, 2}, "\"Does CRIME REALLY pay!\", you begin to wonder.");
  DoorGotoXY(s.QuestionAt.Column, s.QuestionAt.Row);
  if (!AskYesNo(s.Question)) return;
  DoorWrite("YEAH!");
  WriteAt({31, 7}, "Ok, here ya go...");
  ColorMagenta();
  DoorGotoXY(1, 9);
  DoorWriteLn(s.Story[0]);
  DoorWriteLn(s.Story[1]);
  DoorWrite(s.Story[2]);
  for (int i = 0; i < 10; ++i) {
    DoorWrite("$");
    DoorDelay(350);
  }
  DoorWrite("!");

  // The outcome is drawn, given and stamped with both records held and read again: the same
  // player on another node may have tried this place meanwhile, and may have changed the
  // experience the loss is taken from.
  enum class Outcome { Success, Failure, NothingToLose, AlreadyTried } outcome;
  int64_t gain = 0;
  int32_t loss = 0;
  {
    HeldCallerRecords held;
    PlayerRecord& p = held.Player();
    DuskmoorRecord& d = held.Account();
    // This inner d is the held record. It is tested again because the first test came before the
    // question and the pauses.
    if (IsToday((d.*s.Stamp)(), today)) {
      outcome = Outcome::AlreadyTried;
    } else {
      SeedRandom();
      if (RandomBelow(2) == 0) {
        outcome = Outcome::Success;
        // Stays 1 when a scene sets DrawBelow to 0, so the gain is then the level itself.
        int32_t multiplier = 1;
        if (s.DrawBelow > 0) {
          SeedRandom();
          multiplier = RandomBelow(s.DrawBelow);
          if (multiplier == 0) multiplier = s.ZeroBecomes;
        }
        gain = int64_t{p.Level()} * multiplier;
        s.AddReward(p, gain);
        SavePlayer();
      } else {
        const int32_t experience = p.Experience();
        // A twentieth, rounded toward zero: 1000 loses 50 and keeps 950. From 1 to 19 the loss is
        // 0, yet the attempt is still a Failure and stamps the day.
        loss = experience / 20;
        // Nothing to lose: the attempt does not count, and may be tried again.
        if (experience == 0 || (experience < 0 && !s.NegativeExperienceGoesOn)) {
          outcome = Outcome::NothingToLose;
        } else {
          outcome = Outcome::Failure;
          // A negative experience shows its "loss" but is never raised by it.
          if (loss > 0) {
            p.SetExperience(experience - loss);
            SavePlayer();
          }
        }
      }
      if (outcome != Outcome::NothingToLose) {
        (d.*s.SetStamp)(today);
        SaveDuskmoor();
      }
    }
  }

  // The hold ended with the block above, so the records are not kept while the caller reads and
  // presses Enter.
  switch (outcome) {
    case Outcome::AlreadyTried:
      DoorClearScreen();
      ColorLightGreen();
      Refuse(s.TriedAt, s.TriedText, s.TriedEnterAt);
      return;
    case Outcome::Success:
      ColorWhiteGrey();
      WriteAt({36, 13}, "SUCCESS!");
      ColorLightGreen();
      WriteAt(s.RewardAt, "Your success has brought you ");
      s.RewardColor();
      if (s.RewardWithCommas)
        DoorWrite(NumberWithCommas(gain));
      else
        DoorWriteLong(Clamp32(gain));
      ColorLightGreen();
      DoorWrite(s.RewardText);
      break;
    case Outcome::Failure:
    case Outcome::NothingToLose:
      ColorLightRedGrey();
      WriteAt({36, 13}, "FAILURE!");
      ColorLightGreen();
      WriteAt({23, 15}, "You LOST some of your experience!");
      DoorGotoXY(22, 16);
      // Leaves before the figure, the news item and the pause, which belong to an attempt that
      // counted.
      if (outcome == Outcome::NothingToLose) return;
      DoorWrite(NumberWithCommas(loss) + " experience points to be exact!");
      break;
  }
  NewsRobbed(s.NewsPlace);
  PressEnterAt(s.DoneEnterAt);
}
