// The pieces every screen and log line of the town is built from: colour roles, number
// formats, the colour-code filter, news and log lines, and the screen idioms all locations
// repeat.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "records/text.h"

// A screen position, (column, row), 1-based as DoorGotoXY takes it.
struct Spot {
  int Column = 1;
  int Row = 1;
};

// Colour roles. All but ColorTitle do nothing while Realm.ColorOn is false.
void ColorMagenta();
void ColorTitle();
void ColorLightGreen();
void ColorGreen();
void ColorLightRed();
void ColorLightRedGrey();
void ColorWhiteGrey();
void ColorWhite();

// Removes every backquote colour code (a backquote and the character after it).
std::string StripColorCodes(const std::string& text);

// A number as the readers take it: blanks skipped, optional sign, "$" for hexadecimal, and
// nothing after the digits. nullopt for anything else or outside the signed 32-bit range.
std::optional<int32_t> ParseNumber(const std::string& text);
// The same, but only the first blank-delimited word counts (the rest of the line is ignored).
std::optional<int32_t> ParseFirstWord(const std::string& text);

// Date and time pieces of the log lines.
std::string DayName(int dayOfWeek);
std::string MonthAbbreviation(int month);
std::string TwoDigits(int n);
int TwelveHour(int hour);  // 0..11, no AM/PM
// "Tuesday Dec. 22, 2026 at 10:05" style stamp: day name, month, day, year, hh:mm.
std::string LogStamp();

extern const char* const NewsSeparator;
// Appends one entry and the separator to LOGNOW.TXT; a file that cannot be opened is skipped.
void AppendNews(const std::string& entry);
void NewsRobbed(const std::string& place);
// Appends one line to duskmoor.log (control bytes shown as text); failures are silent.
void AppendLog(const std::string& line);
void LogEntered();
void LogExited();
// A visit that ends other than through an exited line (a hang-up, the time used up, idle
// minutes, a termination) gets one line of the same form saying why; nothing once the
// exited line is written or before the entered line.
void LogLeft(const std::string& why);
// A stop that ends the run: `line` and, when given, the cause (the file as it is on disk and
// the system's reason), handed to the door layer for duskmoor.log and the sysop's stderr.
// With holdScreen the caller's last screen is kept for a moment on a caller's line.
void LogStop(const std::string& line, const std::string& cause = "", bool holdScreen = true);

// Screen idioms.
// SpacedTitle({28, 1}, "Main Menu") writes "-  M a i n  M e n u  -" at (28,1) in ColorTitle.
void SpacedTitle(Spot at, const std::string& title);
std::string SpaceOut(const std::string& title);
// `count` asterisks alternating ColorGreen and ColorLightGreen, starting with green.
void AlternatingStars(Spot at, int count);
// `pairs` times "-" in ColorGreen and "=" in ColorLightGreen.
void DashRule(Spot at, int pairs);
// "<" key ">" label, in green and light green.
void MenuItem(Spot at, char key, const std::string& label);
// "<Enter>" at the spot in ColorLightGreen, then one key, ignored.
void PressEnterAt(Spot at);
// The same pause, but the "<Enter>" keeps the colour of the message before it.
void PressEnterKeepColor(Spot at);
// Writes the prompt, reads one key, upper-cases it; true only for a key that is not N or Enter.
bool AskYesNo(const std::string& prompt);
// Upper-cased key as read (Enter = 13), for callers that echo the answer themselves.
uint8_t ReadUpperKey();
// Prompt, DoorReadLine, then the amount as a signed 16-bit number; a bad number, or one
// outside that range, gives 0 (its low bits would be another amount: 65537 would be 1, "All").
int16_t ReadAmount(const std::string& prompt);
// As ReadAmount but the whole signed 32-bit amount; outside that range gives 0.
int32_t ReadGoldAmount(const std::string& prompt);
int16_t AmountFromText(const std::string& text);
int32_t GoldAmountFromText(const std::string& text);
