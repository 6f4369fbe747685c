#include "game/config.h"

#include "door/caller.h"
#include "game/text.h"
#include "host/textfile.h"

namespace {
constexpr size_t kInfoLineRoom = 50;
constexpr int kInfoLineCount = 14;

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

namespace {
// The lines of `data`, each with its own end (CR LF, LF, or none for a last line without).
std::vector<std::string> LinesWithEnds(const std::string& data) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < data.size()) {
    size_t lf = data.find('\n', at);
    size_t end = lf == std::string::npos ? data.size() : lf + 1;
    lines.push_back(data.substr(at, end - at));
    at = end;
  }
  return lines;
}

// "\r\n", "\n", or "" for a last line without an end.
std::string EndOf(const std::string& line) {
  if (line.empty() || line.back() != '\n') return "";
  return line.size() >= 2 && line[line.size() - 2] == '\r' ? "\r\n" : "\n";
}

std::string WithoutEnd(const std::string& line) {
  const std::string end = EndOf(line);
  std::string s = line.substr(0, line.size() - end.size());
  // A last line without LF may still end in CR; a CR before a CR LF is the line's own.
  if (end.empty() && !s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

// The value the door uses: the line without its end (and without a DOS end-of-file mark
// closing the file), cut to its room.
std::string InfoValue(const std::vector<std::string>& text, size_t i) {
  std::string s = text[i];
  if (i + 1 == text.size() && !s.empty() && s.back() == 0x1a) s.pop_back();
  return WithoutEnd(s).substr(0, kInfoLineRoom);
}
}  // namespace

void ReadInfoFile() {
  for (auto& l : Realm.InfoLines) l.clear();
  Realm.InfoFileText.clear();
  // Written back at the end, so read under the same rule: a link there, a FIFO, a device or
  // a file far beyond its 14 short lines counts as no info file.
  std::string data;
  Realm.InfoFilePresent =
      host::ReadTextFileCaseBlind(InfoFilePath(), host::NameRule::OwnNameOnly, host::kSmallTextLimits, &data) ==
      host::ReadResult::Ok;
  if (!Realm.InfoFilePresent) return;
  Realm.InfoFileText = LinesWithEnds(data);
  const auto& text = Realm.InfoFileText;
  for (size_t i = 1; i <= kInfoLineCount && i <= text.size(); ++i) Realm.InfoLines[i] = InfoValue(text, i - 1);
}

std::string InfoFileCaller() { return Realm.InfoLines[7] + " " + Realm.InfoLines[8]; }

namespace {
// Upper case, blanks trimmed, each run of blanks one blank.
std::string ComparableName(const std::string& name) {
  std::string out;
  for (char c : UpperCase(name)) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}
}  // namespace

bool InfoFileIsThisCallers() {
  const std::string caller = ComparableName(CallerInfo.UserName);
  return !caller.empty() && ComparableName(InfoFileCaller()) == caller;
}

void ForgetInfoFile() {
  for (auto& l : Realm.InfoLines) l.clear();
  Realm.InfoFileText.clear();
  Realm.InfoFilePresent = false;
}

bool WriteInfoFile() {
  const std::vector<std::string>& read = Realm.InfoFileText;
  std::vector<std::string> text = read;
  // Lines the door adds end as the file's first line does.
  const std::string lineEnd = !read.empty() && EndOf(read[0]) == "\n" ? "\n" : "\r\n";
  for (size_t i = 1; i <= kInfoLineCount; ++i) {
    const std::string& value = Realm.InfoLines[i];
    if (i <= read.size() ? value == InfoValue(read, i - 1) : value.empty()) continue;
    // The door set a line beyond the end of a short file: empty lines lead up to it.
    if (text.size() < i) {
      if (!text.empty() && EndOf(text.back()).empty()) text.back() += lineEnd;
      text.resize(i, lineEnd);
    }
    text[i - 1] = value + EndOf(text[i - 1]);
  }
  return host::WriteLines(InfoFilePath(), text, "");
}
