// The text files the door reads besides drop files, fed any content: duskmoor.1, the host
// game's info file and the door configuration file. The first input byte picks the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/caller.h"
#include "door/dropfiles.h"
#include "fuzz/fuzz_support.h"
#include "game/config.h"
#include "game/realm.h"
#include "host/textfile.h"

namespace {

// Lines 3 to 32 of duskmoor.1, in order.
int32_t RealmSettings::*const kInt32Lines[] = {
    &RealmSettings::GemPrice,          &RealmSettings::ForestFightPrice,
    &RealmSettings::HumanFightPrice,   &RealmSettings::AliasChangePrice,
    &RealmSettings::SexChangePrice,    &RealmSettings::StrengthPrice,
    &RealmSettings::DefensePrice,      &RealmSettings::HitPointPrice,
    &RealmSettings::CharmPrice,        &RealmSettings::ExperiencePrice,
    &RealmSettings::MysticalSkillPrice, &RealmSettings::ThievingSkillPrice,
    &RealmSettings::DeathKnightSkillPrice,
};
int32_t RealmSettings::*const kInt32LinesFrom18[] = {
    &RealmSettings::MaxBankBalance,          &RealmSettings::StrengthDailyLimit,
    &RealmSettings::DefenseDailyLimit,       &RealmSettings::HitPointDailyLimit,
    &RealmSettings::CharmDailyLimit,         &RealmSettings::ExperienceDailyLimit,
    &RealmSettings::MysticalSkillDailyLimit, &RealmSettings::ThievingSkillDailyLimit,
    &RealmSettings::DeathKnightSkillDailyLimit, &RealmSettings::GemDailyLimit,
    &RealmSettings::ForestFightDailyLimit,   &RealmSettings::HumanFightDailyLimit,
    &RealmSettings::EnemyPeekPrice,          &RealmSettings::ArmourNameChangePrice,
    &RealmSettings::WeaponNameChangePrice,
};

int32_t SettingOfLine(const RealmSettings& s, int line) {
  if (line <= 15) return s.*kInt32Lines[line - 3];
  if (line == 16) return s.MaxTimesPerDay;
  if (line == 17) return s.InterestRate;
  return s.*kInt32LinesFrom18[line - 18];
}

// The plain case every sysop writes: blanks, then up to nine decimal digits, then a blank or
// the end of the line. nullopt-like -1 for anything else (not judged here).
int64_t PlainNumber(const std::string& line) {
  size_t i = line.find_first_not_of(' ');
  if (i == std::string::npos) return -1;
  size_t j = i;
  while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
  if (j == i || j - i > 9 || (j < line.size() && line[j] != ' ')) return -1;
  return std::stoll(line.substr(i, j - i));
}

// Whether the door reads the file at all: beyond its bound a text file is refused whole.
bool WithinBound(const std::string& path) {
  const std::string bytes = fuzz::ReadFile(path);
  size_t lines = 0, run = 0, longest = 0;
  for (char c : bytes) {
    if (c == '\n') {
      ++lines;
      run = 0;
    } else {
      longest = ++run > longest ? run : longest;
    }
  }
  if (run > 0) ++lines;
  const host::TextLimits& l = host::kSmallTextLimits;
  return bytes.size() <= l.MaxBytes && lines <= l.MaxLines && longest <= l.MaxLineBytes;
}

void CheckRealmConfig(const std::string& path) {
  auto lines = host::ReadLines(path);
  if (lines.has_value() != WithinBound(path)) std::abort();
  if (!lines) return;
  const RealmSettings s = ParseRealmConfig(*lines);
  for (int line = 3; line <= 32 && static_cast<size_t>(line) <= lines->size(); ++line) {
    int64_t n = PlainNumber((*lines)[line - 1]);
    if (n < 0) continue;
    int32_t want = line == 16 || line == 17 ? static_cast<int16_t>(static_cast<uint16_t>(n)) : static_cast<int32_t>(n);
    if (SettingOfLine(s, line) != want) {
      std::fprintf(stderr, "line %d \"%s\" read as %d\n", line, (*lines)[line - 1].c_str(), SettingOfLine(s, line));
      std::abort();
    }
  }
  // Lines past the end of the file give 0.
  for (int line = static_cast<int>(lines->size()) + 1; line <= 32; ++line)
    if (line >= 3 && SettingOfLine(s, line) != 0) std::abort();
}

void CheckInfoFile(const std::string& dir) {
  Realm = RealmState{};
  Realm.Config.HostGameDir = dir;
  CallerInfo = CallerInfoRecord{};
  ReadInfoFile();
  if (Realm.InfoFilePresent != WithinBound(InfoFilePath())) std::abort();
  if (!Realm.InfoFilePresent) return;
  auto lines = host::ReadLines(InfoFilePath());
  if (!lines) std::abort();
  bool plain = true;
  for (int i = 1; i <= 14; ++i) {
    const std::string& got = Realm.InfoLines[i];
    const std::string want = static_cast<size_t>(i) <= lines->size() ? (*lines)[i - 1].substr(0, 50) : "";
    if (got != want) std::abort();
    plain &= got.find_first_of("\r\n\x1a") == std::string::npos;
  }
  if (!plain) return;
  // Written back and read again, the lines are the same.
  const auto before = Realm.InfoLines;
  WriteInfoFile();
  ReadInfoFile();
  if (Realm.InfoLines != before) std::abort();
}

void CheckDoorConfig(const std::string& path) {
  DoorConfigFile config;
  switch (ReadDoorConfigFile(path, &config)) {
    case ConfigRead::Ok:
      if (config.BbsType.find('\n') != std::string::npos) std::abort();
      if (config.DropFileDir.find('\n') != std::string::npos) std::abort();
      break;
    case ConfigRead::Malformed: break;
    case ConfigRead::OpenFailed: std::abort();  // it is there
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int which = data[0] % 3;
  ++data, --size;
  const std::string dir = fuzz::ScratchDir();
  switch (which) {
    case 0:
      fuzz::WriteFile(dir + "duskmoor.1", data, size);
      CheckRealmConfig(dir + "duskmoor.1");
      break;
    case 1:
      fuzz::WriteFile(dir + "info.1", data, size);
      CheckInfoFile(dir);
      break;
    case 2:
      fuzz::WriteFile(dir + "door.cfg", data, size);
      CheckDoorConfig(dir + "door.cfg");
      break;
  }
  return 0;
}
