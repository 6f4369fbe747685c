// The two record layouts both programs work on: one record of the host game's PLAYER.DAT
// and one of our own duskmoor.dat. Offsets are those of the files on disk.
#pragma once
#include <cstdint>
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

// A day stamp holds the day of the month something was last done; -1 (new) and 0 (reset)
// never match a real day.
inline bool IsToday(int32_t stamp, int today) { return stamp >= 1 && stamp == today; }

// Decimal with a "," after every third digit counted from the right; the sign stays in front.
std::string NumberWithCommas(int32_t n);
// The same grouping for a text that already holds the digits (an optional leading "-").
std::string WithCommas(const std::string& digits);

// A running door holds a shared lock on this byte range of duskmoor.dat, far beyond any
// record, for its whole run; the editor takes it exclusively to know no node is running.
constexpr int64_t kDoorRunningLockOffset = int64_t{1} << 40;
constexpr int64_t kDoorRunningLockLength = 1;
