// Screen pieces the town's locations share: a place's front (title, stars, closed sign), a
// menu drawn from a table, an option screen with its heading, the "You have" lines, the
// buy screen with its caps, and the robbery scene. The locations describe their screens as
// table rows; these functions hold the one way of drawing and checking them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/text.h"
#include "records/fields.h"
#include "records/records.h"


// Moves to the spot and writes the text in the current colour.
void WriteAt(Spot at, const std::string& text);
// Moves to the spot and writes each line with a line end, in the current colour.
void WriteLinesAt(Spot at, std::span<const char* const> lines);
// A refusal: the message at its spot in the current colour, then PressEnterAt.
void Refuse(Spot at, const std::string& message, Spot enterAt);

// The front of a place: its spaced title and the stars under it.
struct PlaceFront {
  const char* Title;  // "Bank Of Moola", written spaced out
  Spot TitleAt;
  Spot StarsAt;
  int Stars;  // asterisks in all
};
// Clears the screen, draws the front and two empty lines. With a closing draw of 0 the place
// is closed: the sign is shown, one key is awaited and the result is false.
bool DrawPlaceFront(const PlaceFront& front, int32_t closingDraw);

// One menu line: "<" key ">" label at (column, Row).
struct MenuRow {
  int Row;
  char Key;  // upper case
  const char* Label;
};
void DrawMenu(int column, std::span<const MenuRow> rows);
// "May I Help You? :" at the spot in ColorGreen, then one key. A key of the table, in either
// case, is echoed in upper case and returned; any other key gives 0.
char ReadMenuChoice(Spot promptAt, std::span<const MenuRow> rows);

// "-=-=..." as long as the heading.
std::string Underline(size_t length);
// Opens an option's own screen: clears it, writes the heading at (column,1) in ColorTitle and
// its underline at (column,2) in ColorMagenta, and leaves ColorLightGreen set.
void OptionHeading(int column, const std::string& heading);
// "You have " in ColorLightGreen, the number in ColorMagenta, the text in ColorLightGreen.
void YouHave(Spot at, const std::string& number, const std::string& text);

// One cap a typed amount must not pass; a refusal shows "Sorry, you can only buy " + the
// cap + Text at the spot.
struct BuyCap {
  int64_t Cap;
  Spot At;
  const char* Text;
  bool ShowLow16 = false;  // the cap is shown by its low 16 bits
};

// A buy screen: gold on hand, what the player has, the unit price, the prompt, then the
// caps in the order they are checked.
struct BuyScreen {
  const char* Heading;
  int HeadingColumn;
  Spot HaveAt;
  std::string HaveNumber;
  const char* HaveText;
  Spot UnitAt;
  const char* UnitText;
  int64_t UnitPrice;  // Level x price, worked out wide
  Spot PromptAt;
  const char* Prompt;
  std::vector<BuyCap> Caps;
  Spot ShortOfGoldEnterAt;  // the pause after "Sorry, you don't have that much gold!"
};

struct Deal {
  int16_t Amount = 0;
  int64_t Cost = 0;  // UnitPrice x Amount; never more than the gold on hand
};

// Draws the screen for a player carrying `gold` and leads the caller to a deal: zero
// aborts silently, a negative amount is "Invalid Amount!", then each cap, the y/N question
// and the gold check. A cost beyond the 32-bit range is never affordable, so it is refused
// by the gold check rather than wrapped. nullopt when nothing is to be changed.
std::optional<Deal> RunBuyScreen(const BuyScreen& screen, int32_t gold);
// The screen's checks made again on the records as they are now (the same player on another
// node may have bought or spent since the screen was drawn): -1 when the deal still fits,
// else the index of the first cap it passes now, or Caps.size() when the gold on hand no
// longer covers it.
int BuyNoLongerFits(const BuyScreen& now, const Deal& deal, int32_t gold);
// That refusal, as RunBuyScreen shows it.
void SayBuyRefusal(const BuyScreen& screen, int why);

// A robbable place. The player may try once a day; the stamp, the texts, the reward and the
// positions differ by place, the scene does not.
struct RobberyScene {
  const char* NewsPlace;  // "Bank"
  int32_t (DuskmoorRecord::*Stamp)() const;
  void (DuskmoorRecord::*SetStamp)(int32_t);
  Spot TriedAt;
  const char* TriedText;  // "Sorry, you have already tried to rob the bank today!"
  Spot TriedEnterAt;
  Spot QuestionAt;
  const char* Question;  // "Are you SURE you want to try and rob the bank? y/N : "
  const char* Story[3];  // two lines, then one left open for the "$"s
  // The reward is Level x a multiplier drawn as RandomBelow(DrawBelow), 0 replaced by
  // ZeroBecomes; with DrawBelow 0 there is no draw and the multiplier is 1.
  int32_t DrawBelow;
  int32_t ZeroBecomes;
  Spot RewardAt;
  void (*RewardColor)();
  bool RewardWithCommas;
  const char* RewardText;  // " gems!"
  void (*AddReward)(PlayerRecord&, int64_t);
  // false: only experience above 0 can be lost; true: a negative experience still shows its
  // (negative) loss and stamps the day, but is not changed.
  bool NegativeExperienceGoesOn;
  Spot DoneEnterAt;
};
void RobPlace(const RobberyScene& scene);
