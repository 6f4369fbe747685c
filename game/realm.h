// Run-wide values of the realm game: the settings of duskmoor.1, the caller's record numbers
// and the in-memory copies of his two records, the info file, and the draws made at entry.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"

// duskmoor.1, lines 2 to 32 in order.
struct RealmSettings {
  std::string HostGameDir;            // line 2, used as a plain prefix
  int32_t GemPrice = 0;               // 3
  int32_t ForestFightPrice = 0;       // 4
  int32_t HumanFightPrice = 0;        // 5
  int32_t AliasChangePrice = 0;       // 6
  int32_t SexChangePrice = 0;         // 7
  int32_t StrengthPrice = 0;          // 8
  int32_t DefensePrice = 0;           // 9
  int32_t HitPointPrice = 0;          // 10
  int32_t CharmPrice = 0;             // 11
  int32_t ExperiencePrice = 0;        // 12
  int32_t MysticalSkillPrice = 0;     // 13
  int32_t ThievingSkillPrice = 0;     // 14
  int32_t DeathKnightSkillPrice = 0;  // 15
  int16_t MaxTimesPerDay = 0;         // 16
  int16_t InterestRate = 0;           // 17
  int32_t MaxBankBalance = 0;         // 18
  int32_t StrengthDailyLimit = 0;     // 19
  int32_t DefenseDailyLimit = 0;      // 20
  int32_t HitPointDailyLimit = 0;     // 21
  int32_t CharmDailyLimit = 0;        // 22
  int32_t ExperienceDailyLimit = 0;   // 23
  int32_t MysticalSkillDailyLimit = 0;     // 24
  int32_t ThievingSkillDailyLimit = 0;     // 25
  int32_t DeathKnightSkillDailyLimit = 0;  // 26
  int32_t GemDailyLimit = 0;          // 27
  int32_t ForestFightDailyLimit = 0;  // 28
  int32_t HumanFightDailyLimit = 0;   // 29
  int32_t EnemyPeekPrice = 0;         // 30
  int32_t ArmourNameChangePrice = 0;  // 31
  int32_t WeaponNameChangePrice = 0;  // 32
};

struct RealmState {
  RealmSettings Config;
  std::string CallerName;
  int32_t PlayerRecordNumber = 0;
  int32_t DuskmoorRecordNumber = 0;
  // The records as last read (normally the caller's).
  PlayerRecord Player;
  DuskmoorRecord Duskmoor;
  // Info file lines 1..14 (index 0 unused), each at most 50 characters.
  std::array<std::string, 15> InfoLines;
  // The info file as read, every line with its own end: the host game's file, so whatever
  // the door does not change goes back byte for byte.
  std::vector<std::string> InfoFileText;
  bool InfoFilePresent = false;
  // 0 = that place is closed for the whole run.
  int32_t BankClosingDraw = 1, CasinoClosingDraw = 1, GymClosingDraw = 1, StoreClosingDraw = 1;
  int32_t FairyPrice = 15000;
  int32_t HorsePrice = 10000;
  int32_t BetsLeft = 20;
  bool ColorOn = true;
  bool LostAndFoundSeeded = false;
  bool AlleyRobberyDone = false;  // the alley robbery happens at most once per run
  bool VisitOpen = false;         // the entered line is written, the exited line not yet
  int32_t CurrentDay = 0;         // day number (a day stamp) of the latest date reading
  CalendarDate CurrentDate;       // and that date
};
extern RealmState Realm;

// Reads today's date into Realm.CurrentDate and its day number into Realm.CurrentDay, and
// returns the day number.
int32_t ReadCurrentDay();
