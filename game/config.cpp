#include "game/config.h"

#include "door/caller.h"
#include "game/text.h"
#include "host/textfile.h"

namespace {
constexpr size_t kInfoLineRoom = 50;
constexpr int kInfoLineCount = 14;
// The host game's own file goes back with the line ends it came with.
std::string info_line_end = "\r\n";

int32_t NumberOnLine(const std::vector<std::string>& lines, size_t lineNumber) {
  if (lineNumber > lines.size()) return 0;
  return ParseFirstWord(lines[lineNumber - 1]).value_or(0);
}
int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
}  // namespace

std::string DirectoryPrefix(const std::string& dir) {
  std::string d = dir;
  for (char& c : d)
    if (c == '\\') c = '/';
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t' || d.back() == '\r')) d.pop_back();
  if (!d.empty() && d.back() != '/') d += '/';
  return d;
}

RealmSettings ParseRealmConfig(const std::vector<std::string>& lines) {
  RealmSettings s;
  if (lines.size() >= 2) s.HostGameDir = DirectoryPrefix(lines[1].substr(0, 255));
  int32_t* const int32s[] = {
      &s.GemPrice, &s.ForestFightPrice, &s.HumanFightPrice, &s.AliasChangePrice, &s.SexChangePrice,
      &s.StrengthPrice, &s.DefensePrice, &s.HitPointPrice, &s.CharmPrice, &s.ExperiencePrice,
      &s.MysticalSkillPrice, &s.ThievingSkillPrice, &s.DeathKnightSkillPrice};  // lines 3-15
  size_t line = 3;
  for (int32_t* p : int32s) *p = NumberOnLine(lines, line++);
  s.MaxTimesPerDay = Low16(NumberOnLine(lines, 16));
  s.InterestRate = Low16(NumberOnLine(lines, 17));
  int32_t* const rest[] = {
      &s.MaxBankBalance, &s.StrengthDailyLimit, &s.DefenseDailyLimit, &s.HitPointDailyLimit,
      &s.CharmDailyLimit, &s.ExperienceDailyLimit, &s.MysticalSkillDailyLimit,
      &s.ThievingSkillDailyLimit, &s.DeathKnightSkillDailyLimit, &s.GemDailyLimit,
      &s.ForestFightDailyLimit, &s.HumanFightDailyLimit, &s.EnemyPeekPrice,
      &s.ArmourNameChangePrice, &s.WeaponNameChangePrice};  // lines 18-32
  line = 18;
  for (int32_t* p : rest) *p = NumberOnLine(lines, line++);
  return s;
}

std::string InfoFilePath() {
  return Realm.Config.HostGameDir + "info." + std::to_string(CallerInfo.NodeNumber);
}

void ReadInfoFile() {
  for (auto& l : Realm.InfoLines) l.clear();
  // Written back at the end, so read under the same rule: a link there, a FIFO, a device or
  // a file far beyond its 14 short lines counts as no info file.
  auto text = host::ReadTextLines(InfoFilePath(), host::NameRule::OwnNameOnly);
  Realm.InfoFilePresent = text.has_value();
  if (!text) return;
  info_line_end = text->LineEnd;
  const auto& lines = text->Lines;
  for (int i = 1; i <= kInfoLineCount && static_cast<size_t>(i) <= lines.size(); ++i)
    Realm.InfoLines[i] = lines[i - 1].substr(0, kInfoLineRoom);
}

void WriteInfoFile() {
  std::vector<std::string> lines(Realm.InfoLines.begin() + 1, Realm.InfoLines.begin() + 1 + kInfoLineCount);
  host::WriteLines(InfoFilePath(), lines, info_line_end);
}
