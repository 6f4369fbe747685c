#include "game/entry.h"

#include <cstdio>
#include <optional>

#include "door/caller.h"
#include "door/console.h"
#include "door/exit.h"
#include "game/config.h"
#include "game/files.h"
#include "game/realm.h"
#include "game/text.h"
#include "host/clock.h"
#include "host/filewhy.h"
#include "host/random.h"
#include "host/recordfile.h"
#include "host/textfile.h"

namespace {

constexpr const char* kConfigFile = "duskmoor.1";
constexpr const char* kLogFile = "duskmoor.log";
constexpr const char* kMaintenanceFile = "duskmoor.mnt";
constexpr int64_t kLogLimit = 250000;

// "Tuesday, Dec. 22, 2026 at 01:07"
std::string CommaStamp() {
  host::DateTime t = host::TheClock().Now();
  return DayName(t.DayOfWeek) + ", " + MonthAbbreviation(t.Month) + ". " + std::to_string(t.Day) + ", " +
         std::to_string(t.Year) + " at " + TwoDigits(TwelveHour(t.Hour)) + ":" + TwoDigits(t.Minute);
}

// Created without emptying: another node may have just written its first lines.
void CreateLogIfMissing() { host::CreateIfMissing(kLogFile); }

void ReadConfiguration() {
  auto lines = host::ReadLines(kConfigFile);
  if (!lines) {
    const std::string path = host::FindCaseBlind(kConfigFile);
    LogStop("*** ERROR... DUSKMOOR.1 File Not Found! on " + CommaStamp(),
            host::FileCause(path, host::WhyNotReadable(path, host::NameRule::MayBeLink)));
    DoorClearScreen();
    EndProgram();
  }
  Realm.Config = ParseRealmConfig(*lines);
}

void PickUpInfoFile() {
  ReadInfoFile();
  if (!Realm.InfoFilePresent) return;
  if (!InfoFileIsThisCallers()) {
    // Another call's (the host game leaves it behind): its caller would play here instead.
    AppendLog("*** " + host::AbsolutePath(host::FindCaseBlind(InfoFilePath())) + " names " + InfoFileCaller() +
              ", not this caller " + CallerInfo.UserName + ": left from another call, not used, on " + CommaStamp());
    ForgetInfoFile();
    return;
  }
  int32_t minutes = ParseFirstWord(Realm.InfoLines[5]).value_or(0);
  CallerInfo.TimeLimit = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(minutes)));
  Realm.CallerName = Realm.InfoLines[7] + " " + Realm.InfoLines[8];
}

[[noreturn]] void NotPlayingAndEnd() {
  // Often a set-up fault rather than a new caller: the BBS gives the alias where the host
  // game keeps real names, or the info file names someone else.
  LogStop("*** " + Realm.CallerName + " is not playing Legend Of The Red Dragon: no such real name in " +
              host::AbsolutePath(host::FindCaseBlind(Realm.Config.HostGameDir + "player.dat")) + " (" +
              std::to_string(PlayerRecordCount()) + " players" +
              (Realm.InfoFilePresent ? ", the name from " + host::AbsolutePath(InfoFilePath()) : "") + ") on " +
              CommaStamp(),
          "", false);
  DoorClearScreen();
  DoorGotoXY(18, 10);
  ColorLightGreen();
  DoorWriteLn("You are not playing Legend Of The Red Dragon!");
  DoorWriteLn();
  DoorGotoXY(35, 18);
  ColorGreen();
  DoorWrite("<Enter>");
  DoorReadKey();
  DoorClearScreen();
  EndProgram();
}

void FindPlayer() {
  const std::string& name = Realm.CallerName;
  int32_t n = FindPlayerNamed(name, Realm.Player);
  if (n < 0) NotPlayingAndEnd();
  Realm.PlayerRecordNumber = n;
}

bool FindAccount(int32_t from, int32_t to) {
  const std::string& name = Realm.CallerName;
  DuskmoorRecord found;
  int32_t n = FindAccountNamed(from, to, name, found);
  if (n < 0) return false;
  Realm.Duskmoor = found;
  Realm.DuskmoorRecordNumber = n;
  return true;
}

DuskmoorRecord NewAccount(const PlayerRecord& p) {
  DuskmoorRecord d;  // all zero: money, counters, banked goods, deletion mark
  d.SetLogonName(p.RealName());
  d.SetRobbedBankDay(-1);
  d.SetRobbedStoreDay(-1);
  d.SetRobbedGymDay(-1);
  d.SetRobbedCasinoDay(-1);
  d.SetRobbedUnderGroundDay(-1);
  d.SetLotteryDay(-1);
  d.SetVisitDay(-1);
  d.SetWellDay(-1);
  d.SetKnownTimesWon(p.TimesWon());
  return d;
}

// The caller's account, found or created. The search is repeated under the append lock
// over whatever other nodes appended meanwhile, so two nodes entering together as one new
// player create one record, and as two new players create two.
void FindOrCreateAccount() {
  int32_t seen = DuskmoorRecordCount();
  if (FindAccount(0, seen)) return;
  Held append(HeldRange::DuskmoorAppend);
  if (!FindAccount(seen, DuskmoorRecordCount())) {
    Realm.Duskmoor = NewAccount(Realm.Player);
    WriteDuskmoorRecord(-1, Realm.Duskmoor);
  }
}

void ClearBoughtCounters(DuskmoorRecord& d) {
  for (auto set : {&DuskmoorRecord::SetBoughtHitPoints, &DuskmoorRecord::SetBoughtStrength,
                   &DuskmoorRecord::SetBoughtCharm, &DuskmoorRecord::SetBoughtDefense,
                   &DuskmoorRecord::SetBoughtMystical, &DuskmoorRecord::SetBoughtThieving,
                   &DuskmoorRecord::SetBoughtDeathKnight, &DuskmoorRecord::SetBoughtExperience,
                   &DuskmoorRecord::SetBoughtGems, &DuskmoorRecord::SetBoughtForestFights,
                   &DuskmoorRecord::SetBoughtHumanFights})
    (d.*set)(0);
}

// A player who has won the host game since his last visit starts the town over; a count
// smaller than the known one (a new host game) is only followed.
void FollowHostGameWins(DuskmoorRecord& d, int16_t won) {
  if (won > d.KnownTimesWon()) {
    d.SetMoolaGold(0);
    d.SetMoolaGems(0);
    d.SetMoolaForestFights(0);
    d.SetMoolaHumanFights(0);
    d.SetRobbedBankDay(0);
    d.SetRobbedStoreDay(0);
    d.SetRobbedGymDay(0);
    d.SetRobbedCasinoDay(0);
    d.SetRobbedUnderGroundDay(0);
    d.SetLotteryDay(0);
    d.SetTimesOnToday(0);
    ClearBoughtCounters(d);
    d.SetWellDay(0);
    d.SetBankedArmourName("");
    d.SetBankedWeaponName("");
    d.SetBankedArmourNumber(0);
    d.SetBankedWeaponNumber(0);
  }
  d.SetKnownTimesWon(won);
}

// The account brought up to the day and to the host game in one hold, read once and written
// once (or not at all when neither changed a byte): another node sees it before or after
// both, and a failed write leaves it as it was.
void BringAccountUpToDate() {
  ReadCurrentDay();
  const int16_t won = Realm.Player.TimesWon();
  Held account(HeldRange::Account);
  DuskmoorRecord& d = LoadDuskmoor();
  bool changed = false;
  if (!IsToday(d.VisitDay(), Realm.CurrentDay)) {
    ClearBoughtCounters(d);
    changed = true;
  }
  if (won != d.KnownTimesWon()) {
    FollowHostGameWins(d, won);
    changed = true;
  }
  if (changed) SaveDuskmoor();
}

// A block of accounts at a time, each block held from its read to its write, so a bank
// deposit another node writes meanwhile waits for the block and is neither lost nor paid
// on twice.
void PayInterest() {
  const int16_t rate = Realm.Config.InterestRate;
  const int32_t most = Realm.Config.MaxBankBalance;
  constexpr Int32Field gold = DuskmoorRecord::MoolaGoldField;
  // In place, a block at a time: a copy and a call a record were a quarter of the pass.
  ChangeEveryDuskmoorBlock([&](uint8_t* records, int64_t count) {
    bool changed = false;
    for (uint8_t* r = records; r < records + count * int64_t{DuskmoorRecord::Size}; r += DuskmoorRecord::Size) {
      const int32_t interest = DailyInterest(gold.In(r), rate, most);
      if (interest <= 0) continue;
      gold.Set(r, gold.In(r) + interest);
      changed = true;
    }
    return changed;
  });
}

void DrawClosings() {
  SeedRandom();
  Realm.BankClosingDraw = RandomBelow(10);
  Realm.CasinoClosingDraw = RandomBelow(10);
  Realm.GymClosingDraw = RandomBelow(10);
  Realm.StoreClosingDraw = RandomBelow(10);
}

}  // namespace

bool NameMatches(std::string_view stored, std::string_view callerName) {
  if (stored.size() == callerName.size()) return stored == callerName;
  return stored.size() == callerName.size() + 1 && stored.substr(0, callerName.size()) == callerName &&
         (stored.back() == ' ' || stored.back() == '\r');
}

int32_t DailyInterest(int32_t balance, int16_t rate, int32_t maxBalance) {
  int64_t interest = int64_t{balance} * rate / 100;  // truncates toward zero
  bool pays = interest > 0 && interest < 2147483646 && balance > 0 && balance < maxBalance &&
              int64_t{balance} + interest <= maxBalance;
  return pays ? static_cast<int32_t>(interest) : 0;
}

namespace {

constexpr const char* kMaintenanceDone = "* Duskmoor Daily Maintenance Was Done on ";

enum class StampSays { Done, NotDone, Unreadable };

// Another node whose date is ahead (another time zone, a clock a moment on across midnight)
// may already have run today's maintenance under tomorrow's date: a date of today or later
// means done.
StampSays ReadStamp(const std::string& line1, const CalendarDate& today) {
  if (auto date = ParseDate(line1)) return DayNumber(*date) >= DayNumber(today) ? StampSays::Done : StampSays::NotDone;
  // An earlier version's bare day of the month keeps its meaning until the first new day
  // rewrites it, so the day of the upgrade is not paid twice.
  auto day = ParseFirstWord(line1);
  if (day && *day >= 1 && *day <= 31) return *day == today.Day ? StampSays::Done : StampSays::NotDone;
  return StampSays::Unreadable;
}

// The date of the last maintenance line in duskmoor.log ("Tuesday, Dec. 22, 2026 at
// 01:07"), if there is one.
std::optional<CalendarDate> LastLoggedMaintenance() {
  constexpr host::TextLimits kLogRead{4 * 1024 * 1024, 1 << 20, 4096};
  auto lines = host::ReadLines(kLogFile, host::NameRule::MayBeLink, kLogRead);
  if (!lines) return std::nullopt;
  const std::string lead = kMaintenanceDone;
  for (auto it = lines->rbegin(); it != lines->rend(); ++it) {
    if (it->rfind(lead, 0) != 0) continue;
    const std::string when = it->substr(lead.size());
    const size_t month = when.find(", ");
    if (month == std::string::npos || when.size() < month + 7) return std::nullopt;
    CalendarDate d;
    d.Month = 0;
    for (int m = 1; m <= 12; ++m)
      if (when.compare(month + 2, 4, MonthAbbreviation(m) + ".") == 0) d.Month = m;
    int day = 0, year = 0;
    if (d.Month == 0 || std::sscanf(when.c_str() + month + 7, "%d, %d", &day, &year) != 2) return std::nullopt;
    d.Day = day;
    d.Year = year;
    return d;
  }
  return std::nullopt;
}

}  // namespace

// A duskmoor.dat linked in from a shared realm keeps its maintenance day beside the file it
// leads to, so every folder sharing the realm shares one day, as it shares the maintenance
// lock on that file. A plain duskmoor.dat keeps it beside itself.
std::string MaintenanceFilePath() { return host::BesideLinkedFile(DuskmoorFilePath(), kMaintenanceFile); }

void DailyMaintenance() {
  // One node at a time: the second node to enter on a new day waits here, then finds
  // today's date in duskmoor.mnt and pays nothing.
  Held maintenance(HeldRange::Maintenance);
  const std::string mnt = MaintenanceFilePath();
  ReadCurrentDay();
  const std::string todayText = StampText(Realm.CurrentDay);
  if (!host::FileExists(mnt)) {
    // Announced once, by the node that could record it; otherwise every entry would.
    if (host::WriteLines(mnt, {todayText})) AppendNews("  `2Duskmoor `0Is NOW OPEN For Business!");
    return;
  }
  // Rewritten below, so read under the same rule: only a plain file of its own counts.
  auto lines = host::ReadLines(mnt, host::NameRule::OwnNameOnly);
  StampSays stamp = StampSays::Unreadable;
  if (lines && !lines->empty()) stamp = ReadStamp((*lines)[0], Realm.CurrentDate);
  if (stamp == StampSays::Done) return;
  if (stamp == StampSays::Unreadable) {
    // The day it held is lost (an editor, a damaged disk). Our own log still says when the
    // interest was last paid; without a payment there of today or later, it is paid now.
    auto logged = LastLoggedMaintenance();
    const bool paid = logged && DayNumber(*logged) >= Realm.CurrentDay;
    AppendLog("*** " + host::AbsolutePath(mnt) + " holds no date that can be read" +
              (paid ? ": today's maintenance is in this log already and is not run again"
                    : ": no maintenance of today in this log, so it runs now") +
              " on " + CommaStamp());
    if (paid) {
      host::WriteLines(mnt, {todayText});
      return;
    }
  }
  // A day that cannot be recorded is not paid for: otherwise every entry would pay again.
  if (!host::WriteLines(mnt, {todayText})) return;
  DoorClearScreen();
  ColorLightGreen();
  DoorWriteLn("Duskmoor Maintenance Running...");
  DoorWriteLn("- Doing Bank Interest Rates...");
  PayInterest();
  std::string rule;
  for (int i = 0; i < 39; ++i) rule += "-=";
  AppendLog(rule + "-");
  AppendLog(kMaintenanceDone + CommaStamp());
}

void KeepLogSmall() {
  host::EmptyIfLarger(kLogFile, kLogLimit);
}

void EnterRealm() {
  Realm.FairyPrice = 15000;
  Realm.HorsePrice = 10000;
  Realm.BetsLeft = 20;
  Realm.AlleyRobberyDone = false;
  Realm.LostAndFoundSeeded = false;
  Realm.CallerName = UpperCase(CallerInfo.UserName);

  CreateLogIfMissing();
  ReadConfiguration();
  PickUpInfoFile();
  OpenDuskmoorFile();
  {
    host::RecordBlockReuse oneBlock;  // both searches read through the same block
    FindPlayer();
    FindOrCreateAccount();
  }
  BringAccountUpToDate();
  DailyMaintenance();
  // A maintenance went through every account, this node's or another's that ran while this
  // one waited for it; the caller's own comes back into the buffer.
  LoadDuskmoor();
  KeepLogSmall();
  LogEntered();
  DrawClosings();
}
