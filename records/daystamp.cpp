/*
 * Turns day numbers into calendar dates and text, and reads typed dates back with a check that
 * they exist. StampText sorts out the values that are no date before DateOfDayNumber does the
 * arithmetic. ParseDate returns a CalendarDate, not a stamp; DayNumber in records.h makes that
 * step.
 */
#include <cstdio>
#include <string>

#include "records/records.h"

namespace {
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}
}  // namespace

CalendarDate DateOfDayNumber(int32_t dayNumber) {
  // Counts days from 0000-03-01, so a leap day ends its year and needs no case of its own. Day 1
  // gives z = 730425, era 4, yoe 399, doy 306 and mp 10: 2000-01-01.
  int64_t z = dayNumber + daystamp_detail::kDayZero + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CalendarDate c;
  c.Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.Year = static_cast<int>(yoe + era * 400 + (c.Month <= 2));
  return c;
}

std::string StampText(int32_t stamp) {
  if (stamp == -1) return "never";
  if (stamp == 0) return "reset";
  if (stamp < 0) return "?";
  CalendarDate c = DateOfDayNumber(stamp);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.Year, c.Month, c.Day);
  return text;
}

std::optional<CalendarDate> ParseDate(const std::string& text) {
  // Blanks around the date (an editor may leave a tab or a space) are not part of it.
  size_t from = text.find_first_not_of(" \t");
  size_t to = text.find_last_not_of(" \t");
  if (from == std::string::npos || to - from + 1 != 10) return std::nullopt;
  const std::string t = text.substr(from, 10);
  for (size_t i = 0; i < t.size(); ++i) {
    bool dash = i == 4 || i == 7;
    if (dash ? t[i] != '-' : (t[i] < '0' || t[i] > '9')) return std::nullopt;
  }
  CalendarDate c{std::stoi(t.substr(0, 4)), std::stoi(t.substr(5, 2)), std::stoi(t.substr(8, 2))};
  // The month is checked before DaysInMonth uses it as an index; 2023-02-29 fails here, 2024-02-29
  // passes.
  if (c.Year < 2000 || c.Month < 1 || c.Month > 12 || c.Day < 1 || c.Day > DaysInMonth(c.Year, c.Month))
    return std::nullopt;
  return c;
}
