// The two record layouts both programs work on: one record of the host game's PLAYER.DAT
// and one of our own duskmoor.dat. Offsets are those of the files on disk.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "records/bytes.h"

struct PlayerRecord : ByteImage<236> {
  static constexpr size_t Size = 236;
  DM_TEXT(Name, 0, 20)
  DM_TEXT(RealName, 21, 50)
  DM_INT16(HitPoints, 72)
  DM_INT16(MaxHitPoints, 78)
  DM_INT16(WeaponNumber, 80)
  DM_TEXT(WeaponName, 82, 20)
  DM_INT16(ForestFights, 105)
  DM_INT16(HumanFights, 107)
  DM_INT32(Gold, 109)
  DM_INT32(BankGold, 113)
  DM_INT16(Defense, 117)
  DM_INT16(Strength, 119)
  DM_INT16(Charm, 121)
  DM_INT16(Level, 127)
  DM_TEXT(ArmourName, 131, 20)
  DM_INT16(ArmourNumber, 152)
  DM_BYTE(LifeState, 154)
  DM_INT16(Gems, 156)
  DM_INT32(Experience, 158)
  DM_BYTE(Sex, 162)
  DM_BYTE(CharacterClass, 179)
  DM_INT16(Horse, 180)
  DM_INT16(Kids, 210)
  DM_INT16(TimesWon, 212)
  DM_BYTE(DeathKnightSkillMax, 214)
  DM_BYTE(MysticalSkillMax, 215)
  DM_BYTE(ThievingSkillMax, 216)
};

struct DuskmoorRecord : ByteImage<186> {
  static constexpr size_t Size = 186;
  DM_TEXT(LogonName, 0, 50)
  DM_INT32(MoolaGold, 51)
  DM_INT16(MoolaGems, 55)
  DM_INT16(MoolaForestFights, 57)
  DM_INT16(MoolaHumanFights, 59)
  DM_INT32(RobbedBankDay, 61)
  DM_INT32(RobbedStoreDay, 65)
  DM_INT32(RobbedGymDay, 69)
  DM_INT32(RobbedCasinoDay, 73)
  DM_INT32(RobbedUnderGroundDay, 77)
  DM_INT32(LotteryDay, 81)
  DM_INT16(VisitDay, 85)
  DM_INT16(TimesOnToday, 87)
  DM_INT32(BoughtHitPoints, 89)
  DM_INT32(BoughtStrength, 93)
  DM_INT32(BoughtCharm, 97)
  DM_INT32(BoughtDefense, 101)
  DM_INT32(BoughtMystical, 105)
  DM_INT32(BoughtThieving, 109)
  DM_INT32(BoughtDeathKnight, 113)
  DM_INT32(BoughtExperience, 117)
  DM_INT32(BoughtGems, 121)
  DM_INT32(BoughtForestFights, 125)
  DM_INT32(BoughtHumanFights, 129)
  DM_TEXT(BankedArmourName, 133, 20)
  DM_TEXT(BankedWeaponName, 154, 20)
  DM_INT16(BankedArmourNumber, 175)
  DM_INT16(BankedWeaponNumber, 177)
  DM_INT32(WellDay, 179)
  DM_INT16(KnownTimesWon, 183)
  DM_BYTE(MarkedForDeletion, 185)
};

// A day stamp (and VisitDay, and the maintenance day) holds the date something was last
// done as a day number: 2000-01-01 is day 1, 2000-01-02 day 2, and so on (2089-09-16, day
// 32,767, is the last an int16 VisitDay holds). Only the same date counts as today. A stamp
// written as a bare day of the month (1 to 31) by earlier versions reads as a day of January
// 2000 and never counts as today; -1 (new) and 0 (reset) never do either.
constexpr int32_t kFirstDayNumber = 32;  // 2000-02-01: the first date a stamp can match
struct CalendarDate {
  int Year = 2000;
  int Month = 1;  // 1..12
  int Day = 1;    // 1..31
};
namespace daystamp_detail {
// Days from 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's civil-day method).
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
constexpr int64_t kDayZero = DaysFromCivil(2000, 1, 1) - 1;
}  // namespace daystamp_detail
constexpr int32_t DayNumber(const CalendarDate& date) {
  return static_cast<int32_t>(daystamp_detail::DaysFromCivil(date.Year, date.Month, date.Day) -
                              daystamp_detail::kDayZero);
}
CalendarDate DateOfDayNumber(int32_t dayNumber);
inline bool IsToday(int32_t stamp, int32_t today) { return stamp >= kFirstDayNumber && stamp == today; }
// "YYYY-MM-DD"; a stamp of -1 reads "never", 0 "reset", any other value before day 1 "?".
std::string StampText(int32_t stamp);
// "YYYY-MM-DD" with a real date of 2000 to 9999 (blanks around it allowed), or nothing.
std::optional<CalendarDate> ParseDate(const std::string& text);

// Decimal with a "," after every third digit counted from the right; the sign stays in front.
std::string NumberWithCommas(int64_t n);
// The same grouping for a text that already holds the digits (an optional leading "-").
std::string WithCommas(const std::string& digits);

// A running door holds a shared lock on this byte range of duskmoor.dat, far beyond any
// record, for its whole run; the editor takes it exclusively to know no node is running.
constexpr int64_t kDoorRunningLockOffset = int64_t{1} << 40;
constexpr int64_t kDoorRunningLockLength = 1;
// Lock offsets reach the system as off_t; a 32-bit one would put this range on byte 0,
// inside record 0 (the build sets _FILE_OFFSET_BITS=64).
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits");
