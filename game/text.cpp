// Colour roles, number formats, log and news lines, and the screen idioms of the town.
#include "game/text.h"

#include "door/caller.h"
#include "door/console.h"
#include "door/startup.h"
#include "door/sysoplog.h"
#include "game/realm.h"
#include "host/clock.h"
#include "host/textfile.h"

namespace {
// Realm.ColorOn is read at each call, so the menu's A key takes effect at the next colour change.
// While it is off, text keeps whatever colour was set last.
void Role(int fg, int bg) {
  if (Realm.ColorOn) DoorSetColor(fg, bg);
}
}  // namespace

void ColorMagenta() { Role(5, 0); }
// With colour off this still sets 7 on 0. DrawMenu writes its title first, so the whole menu after
// it falls back from the colour in force when the caller switched colour off.
void ColorTitle() {
  if (Realm.ColorOn)
    DoorSetColor(13, 0);
  else
    DoorSetColor(7, 0);
}
void ColorLightGreen() { Role(10, 0); }
void ColorGreen() { Role(2, 0); }
void ColorLightRed() { Role(12, 0); }
void ColorLightRedGrey() { Role(12, 8); }
void ColorWhiteGrey() { Role(15, 8); }
void ColorWhite() { Role(15, 0); }

// "`0Bob`2" gives "Bob". A backquote at the very end is dropped too: the extra step takes i past
// the size and the loop ends.
std::string StripColorCodes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') {
      ++i;  // the code character goes with it
      continue;
    }
    out += text[i];
  }
  return out;
}

// The work is done in 64 bits so that the sign can be applied before the range is judged. Decimal
// 2147483648 passes the first test because -2147483648 is valid, and without a minus the last test
// turns it away. A minus works on the signed hexadecimal value: -$FFFFFFFF is 1, while -$80000000
// does not fit and gives nullopt.
std::optional<int32_t> ParseNumber(const std::string& text) {
  auto n = ReadWrittenNumber(text, {.LeadingBlanks = true, .DollarHex = true});
  // Hexadecimal covers the 32 bits as written ($FFFFFFFF is -1); decimal must fit signed.
  if (!n || n->Magnitude > (n->Hex ? uint64_t{0xFFFFFFFF} : uint64_t{0x80000000})) return std::nullopt;
  int64_t value = n->Hex ? int64_t{static_cast<int32_t>(static_cast<uint32_t>(n->Magnitude))}
                         : static_cast<int64_t>(n->Magnitude);
  if (n->Negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// Only spaces and tabs part the words: "  12 abc" hands "12" to ParseNumber, and a blank line
// hands it an empty string.
std::optional<int32_t> ParseFirstWord(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t end = i;
  while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
  return ParseNumber(text.substr(i, end - i));
}

// A 0 may be a typed zero or a refused entry such as 40000, and the caller cannot tell which.
// Negative amounts in range come through: "-5" gives -5.
int16_t AmountFromText(const std::string& text) {
  auto n = ParseNumber(text);
  if (!n || *n < INT16_MIN || *n > INT16_MAX) return 0;
  return static_cast<int16_t>(*n);
}

int32_t GoldAmountFromText(const std::string& text) { return ParseNumber(text).value_or(0); }

// Counts from 0 for Sunday; a number outside the table gives an empty string instead of a read
// past its end.
std::string DayName(int dayOfWeek) {
  static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  return (dayOfWeek >= 0 && dayOfWeek < 7) ? names[dayOfWeek] : "";
}

// Counts from 1, unlike DayName, hence the month - 1.
std::string MonthAbbreviation(int month) {
  static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return (month >= 1 && month <= 12) ? names[month - 1] : "";
}

// 7 gives "07"; negative numbers and those of two or more digits stay as they are.
std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  if (n >= 0 && n < 10) s.insert(s.begin(), '0');
  return s;
}

// 13 gives 1 and 23 gives 11; 0 and 12 both give 0, so noon and midnight look alike in a stamp.
int TwelveHour(int hour) { return hour > 11 ? hour - 12 : hour; }

// The clock is read once, so the date and the time in a stamp belong to the same moment.
std::string LogStamp() {
  host::DateTime t = host::TheClock().Now();
  return DayName(t.DayOfWeek) + " " + MonthAbbreviation(t.Month) + ". " + std::to_string(t.Day) + ", " +
         std::to_string(t.Year) + " at " + TwoDigits(TwelveHour(t.Hour)) + ":" + TwoDigits(t.Minute);
}

const char* const NewsSeparator = "`.                                `2-`0=`2-`0=`2-`0=`2-";

// The separator is tried only after the entry went in, so a failed entry leaves no separator on
// its own.
void AppendNews(const std::string& entry) {
  std::string path = Realm.Config.HostGameDir + "LOGNOW.TXT";
  // The news file is the host game's: we only ever add to one it has made.
  if (host::AppendLine(path, entry, false)) host::AppendLine(path, NewsSeparator, false);
}

void NewsRobbed(const std::string& place) {
  AppendNews("  `0" + Realm.Player.Name() + " `2has `4ROBBED `2the " + place + " in Duskmoor!");
}

void AppendLog(const std::string& line) { DoorLogLine(line); }

namespace {
// The common form of the entered, exited and left lines; a reason, when there is one, follows the
// stamp in brackets.
void LogVisit(const char* verb, const std::string& why = "") {
  AppendLog("  " + CallerInfo.UserName + " " + verb + " Duskmoor on Node " + std::to_string(CallerInfo.NodeNumber) +
            " on " + LogStamp() + (why.empty() ? "" : " (" + why + ")"));
}
}  // namespace

void LogStop(const std::string& line, const std::string& cause, bool holdScreen) {
  const std::string full = cause.empty() ? line : line + " (" + cause + ")";
  ReportStop(full, full, holdScreen);
}

// VisitOpen is set here and cleared by LogExited or LogLeft, which is how LogLeft knows whether a
// visit still lacks its closing line.
void LogEntered() {
  LogVisit("entered");
  Realm.VisitOpen = true;
}
void LogExited() {
  LogVisit("exited");
  Realm.VisitOpen = false;
}
void LogLeft(const std::string& why) {
  if (!Realm.VisitOpen) return;
  // Cleared before the line is written, so a second call adds nothing even if the first did not
  // finish.
  Realm.VisitOpen = false;
  LogVisit("left", why.empty() ? "the door stopped" : why);
}

std::string SpaceOut(const std::string& title) {
  std::string out;
  for (size_t i = 0; i < title.size(); ++i) {
    if (i > 0) out += ' ';
    // A space in the title adds nothing itself, but the separator before it and the one before the
    // next letter remain, so words stand two spaces apart.
    if (title[i] != ' ') out += title[i];
  }
  return "-  " + out + "  -";
}

void SpacedTitle(Spot at, const std::string& title) {
  DoorGotoXY(at.Column, at.Row);
  ColorTitle();
  DoorWrite(SpaceOut(title));
}

void AlternatingStars(Spot at, int count) {
  DoorGotoXY(at.Column, at.Row);
  for (int i = 0; i < count / 2; ++i) {
    ColorGreen();
    DoorWrite("*");
    ColorLightGreen();
    DoorWrite("*");
  }
  // An odd count needs one more green star after the pairs: 5 is two pairs and one.
  if (count % 2 != 0) {
    ColorGreen();
    DoorWrite("*");
  }
}

void DashRule(Spot at, int pairs) {
  DoorGotoXY(at.Column, at.Row);
  for (int i = 0; i < pairs; ++i) {
    ColorGreen();
    DoorWrite("-");
    ColorLightGreen();
    DoorWrite("=");
  }
}

// The label carries on from the key, so 'B' with "ank Of Moola" reads "<B>ank Of Moola". The
// colour is left at light green.
void MenuItem(Spot at, char key, const std::string& label) {
  DoorGotoXY(at.Column, at.Row);
  ColorGreen();
  DoorWrite("<");
  ColorLightGreen();
  DoorWrite(std::string(1, key));
  ColorGreen();
  DoorWrite(">");
  ColorLightGreen();
  DoorWrite(label);
}

void PressEnterAt(Spot at) {
  DoorGotoXY(at.Column, at.Row);
  ColorLightGreen();
  DoorWrite("<Enter>");
  DoorReadKey();
}

void PressEnterKeepColor(Spot at) {
  DoorGotoXY(at.Column, at.Row);
  DoorWrite("<Enter>");
  DoorReadKey();
}

uint8_t ReadUpperKey() {
  return UpperKey(DoorReadKey());
}

// Any stray key counts as yes; LostAndFound reads its own key because it opens the bag only on Y.
bool AskYesNo(const std::string& prompt) {
  DoorWrite(prompt);
  uint8_t k = ReadUpperKey();
  return k != 'N' && k != 13;
}

int16_t ReadAmount(const std::string& prompt) {
  DoorWrite(prompt);
  return AmountFromText(DoorReadLine());
}

int32_t ReadGoldAmount(const std::string& prompt) {
  DoorWrite(prompt);
  return GoldAmountFromText(DoorReadLine());
}
