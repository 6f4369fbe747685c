#include "editor/editor.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "host/clock.h"
#include "records/fields.h"
#include "records/text.h"

namespace editor {

namespace {

// Decides how FormValue shows a field and which routine edits it. YesNo fields hold a day stamp
// and count as yes only when that day is today, while Mark is a plain flag where nonzero means
// yes.
enum class Kind { Name, Number, YesNo, Mark };

struct FormRow {
  char Key;
  int Column, Row;  // of the label; the value and the input area share its row
  const char* Label;
  int InputColumn;
  Kind Type;
  int Marks = 0;  // points that show the room of the input area
  const char* Hint = "";
  int64_t Max = 0;
  bool Commas = false;       // the value with separators after an edit
  bool FormCommas = false;   // the value with separators on the form
  bool VisitDayOnly = false; // the form shows 0 unless the counters belong to today
  ::Field<DuskmoorRecord> Value{};  // none for the name
};

// clang-format off
const FormRow kFields[] = {
  {.Key = 'A', .Column = 5, .Row = 3, .Label = "User Logon Name: ", .InputColumn = 22, .Type = Kind::Name, .Marks = 49},
  {.Key = 'B', .Column = 5, .Row = 4, .Label = "Gold In Bank Of Moola: ", .InputColumn = 28, .Type = Kind::Number, .Marks = 11, .Hint = "    (1 Billion Gold Limit)", .Max = 1000000000, .Commas = true, .FormCommas = true, .Value = DM_ACCOUNT_FIELD(MoolaGold)},
  {.Key = 'C', .Column = 5, .Row = 5, .Label = "Gems In Bank Of Moola: ", .InputColumn = 28, .Type = Kind::Number, .Marks = 3, .Hint = "  (50 Gem Limit)", .Max = 50, .Commas = true, .FormCommas = true, .Value = DM_ACCOUNT_FIELD(MoolaGems)},
  {.Key = 'D', .Column = 5, .Row = 6, .Label = "Forest Fights In Bank Of Moola: ", .InputColumn = 37, .Type = Kind::Number, .Marks = 3, .Hint = "  (50 Forest Fight Limit)", .Max = 50, .Commas = true, .FormCommas = true, .Value = DM_ACCOUNT_FIELD(MoolaForestFights)},
  {.Key = 'E', .Column = 5, .Row = 7, .Label = "Human Fights In Bank Of Moola.: ", .InputColumn = 37, .Type = Kind::Number, .Marks = 3, .Hint = "  (25 Human Fight Limit)", .Max = 25, .Commas = true, .FormCommas = true, .Value = DM_ACCOUNT_FIELD(MoolaHumanFights)},
  {.Key = 'F', .Column = 5, .Row = 8, .Label = "User Robbed The Bank Today?..: ", .InputColumn = 36, .Type = Kind::YesNo, .Value = DM_ACCOUNT_FIELD(RobbedBankDay)},
  {.Key = 'G', .Column = 5, .Row = 9, .Label = "User Robbed The Store Today?.: ", .InputColumn = 36, .Type = Kind::YesNo, .Value = DM_ACCOUNT_FIELD(RobbedStoreDay)},
  {.Key = 'H', .Column = 5, .Row = 10, .Label = "User Robbed The Gym Today?...: ", .InputColumn = 36, .Type = Kind::YesNo, .Value = DM_ACCOUNT_FIELD(RobbedGymDay)},
  {.Key = 'I', .Column = 5, .Row = 11, .Label = "User Robbed The Casino Today?: ", .InputColumn = 36, .Type = Kind::YesNo, .Value = DM_ACCOUNT_FIELD(RobbedCasinoDay)},
  {.Key = 'J', .Column = 5, .Row = 12, .Label = "User Robbed The Underground Today?: ", .InputColumn = 41, .Type = Kind::YesNo, .Value = DM_ACCOUNT_FIELD(RobbedUnderGroundDay)},
  {.Key = 'K', .Column = 5, .Row = 13, .Label = "User Played The Lottery Today?: ", .InputColumn = 37, .Type = Kind::YesNo, .Value = DM_ACCOUNT_FIELD(LotteryDay)},
  {.Key = 'L', .Column = 5, .Row = 14, .Label = "Times On Today: ", .InputColumn = 21, .Type = Kind::Number, .Marks = 3, .Max = 100, .FormCommas = true, .VisitDayOnly = true, .Value = DM_ACCOUNT_FIELD(TimesOnToday)},
  {.Key = 'M', .Column = 5, .Row = 15, .Label = "Max HitPoints Bought Today......: ", .InputColumn = 39, .Type = Kind::Number, .Marks = 7, .Max = 999999, .Commas = true, .FormCommas = true, .Value = DM_ACCOUNT_FIELD(BoughtHitPoints)},
  {.Key = 'N', .Column = 5, .Row = 16, .Label = "Max Strength Points Bought Today: ", .InputColumn = 39, .Type = Kind::Number, .Marks = 7, .Max = 999999, .Commas = true, .FormCommas = true, .Value = DM_ACCOUNT_FIELD(BoughtStrength)},
  {.Key = 'O', .Column = 5, .Row = 17, .Label = "Max Charm Points Bought Today...: ", .InputColumn = 39, .Type = Kind::Number, .Marks = 7, .Max = 999999, .Commas = true, .FormCommas = true, .Value = DM_ACCOUNT_FIELD(BoughtCharm)},
  {.Key = 'P', .Column = 5, .Row = 18, .Label = "Max Defense Points Bought Today.: ", .InputColumn = 39, .Type = Kind::Number, .Marks = 7, .Max = 999999, .Commas = true, .FormCommas = true, .Value = DM_ACCOUNT_FIELD(BoughtDefense)},
  {.Key = 'R', .Column = 5, .Row = 19, .Label = "Max Mystical Skill Points Bought Today: ", .InputColumn = 45, .Type = Kind::Number, .Marks = 3, .Max = 40, .Value = DM_ACCOUNT_FIELD(BoughtMystical)},
  {.Key = 'S', .Column = 5, .Row = 20, .Label = "Max Thieving Skill Points Bought Today: ", .InputColumn = 45, .Type = Kind::Number, .Marks = 3, .Max = 40, .Value = DM_ACCOUNT_FIELD(BoughtThieving)},
  {.Key = 'T', .Column = 5, .Row = 21, .Label = "Max Death Knight Skill Points Bought Today: ", .InputColumn = 49, .Type = Kind::Number, .Marks = 3, .Max = 40, .Value = DM_ACCOUNT_FIELD(BoughtDeathKnight)},
  {.Key = 'U', .Column = 5, .Row = 22, .Label = "Max Experience Points Bought Today: ", .InputColumn = 41, .Type = Kind::Number, .Marks = 9, .Max = 9000000, .Commas = true, .FormCommas = true, .Value = DM_ACCOUNT_FIELD(BoughtExperience)},
  {.Key = 'V', .Column = 44, .Row = 8, .Label = "Max Gems Bought Today.........: ", .InputColumn = 76, .Type = Kind::Number, .Marks = 3, .Max = 99, .VisitDayOnly = true, .Value = DM_ACCOUNT_FIELD(BoughtGems)},
  {.Key = 'W', .Column = 44, .Row = 9, .Label = "Max Forest Fights Bought Today: ", .InputColumn = 76, .Type = Kind::Number, .Marks = 3, .Max = 99, .VisitDayOnly = true, .Value = DM_ACCOUNT_FIELD(BoughtForestFights)},
  {.Key = 'X', .Column = 44, .Row = 10, .Label = "Max Human Fights Bought Today.: ", .InputColumn = 76, .Type = Kind::Number, .Marks = 3, .Max = 99, .VisitDayOnly = true, .Value = DM_ACCOUNT_FIELD(BoughtHumanFights)},
  {.Key = 'Y', .Column = 44, .Row = 11, .Label = "Used Well Of Wishes Today?....: ", .InputColumn = 76, .Type = Kind::YesNo, .Value = DM_ACCOUNT_FIELD(WellDay)},
  {.Key = 'Z', .Column = 44, .Row = 14, .Label = "Marked For Deletion?..........: ", .InputColumn = 76, .Type = Kind::Mark, .Value = DM_ACCOUNT_FIELD(MarkedForDeletion)},
};
// clang-format on

const char kNodeRunningLine[] = "A Node Is Running Duskmoor Right Now! Run The Editor When No One Is On.";

const FormRow* FindField(uint8_t key) {
  for (const FormRow& f : kFields)
    if (f.Key == key) return &f;
  return nullptr;
}

// Columns left on the row from `column` to the screen's right edge, so nothing wraps.
size_t RoomFrom(int column) { return static_cast<size_t>(host::kScreenColumns - column + 1); }

std::string Clipped(const std::string& s, int column) { return s.substr(0, std::min(s.size(), RoomFrom(column))); }

struct Session {
  Console& Con;
  DuskmoorFile& File;
  int32_t Today;  // day number, as the stamps hold it
  int64_t Count;
  bool PackRequested = false;
  bool SaveFailed = false;  // an edit of the run was not written
};

// The value is cut to int32_t when commas are wanted. The largest Max in the table, 1000000000,
// still fits.
std::string NumberText(int64_t v, bool commas) {
  return commas ? NumberWithCommas(static_cast<int32_t>(v)) : std::to_string(v);
}

std::string FormValue(const Session& s, const FormRow& f, const DuskmoorRecord& rec) {
  switch (f.Type) {
    case Kind::Name:
      return rec.LogonName();
    case Kind::YesNo:
      return IsToday(static_cast<int32_t>(f.Value.Get(rec)), s.Today) ? "Yes" : "No";
    case Kind::Mark:
      return f.Value.Get(rec) != 0 ? "Yes" : "No";
    case Kind::Number:
      if (f.VisitDayOnly && !IsToday(rec.VisitDay(), s.Today)) return "0";
      return NumberText(f.Value.Get(rec), f.FormCommas);
  }
  return "";
}

void DrawForm(Session& s, int64_t n, const DuskmoorRecord& rec) {
  Console& con = s.Con;
  con.SetColor(14, 1);
  con.ClearScreen();
  auto bracket = [&](int column, int row, char key) {
    con.SetColor(15, 1);
    con.GotoXY(column, row);
    con.Write("< >");
    con.SetColor(12, 1);
    con.GotoXY(column + 1, row);
    con.Write(std::string(1, key));
  };
  for (const FormRow& f : kFields) bracket(f.Column == 5 ? 1 : 40, f.Row, f.Key);
  con.SetColor(14, 1);
  con.GotoXY(3, 1);
  con.Write("Record # " + std::to_string(n) + " of " + std::to_string(s.Count));
  for (const FormRow& f : kFields) {
    con.GotoXY(f.Column, f.Row);
    con.Write(f.Label + Clipped(FormValue(s, f, rec), f.InputColumn));
  }
}

// Blanks the input area on the form's background, as wide as whatever was written there.
void BlankInput(Console& con, const FormRow& f, size_t width) {
  con.SetColor(14, 1);
  con.GotoXY(f.InputColumn, f.Row);
  con.Write(Clipped(std::string(width, ' '), f.InputColumn));
  con.GotoXY(f.InputColumn, f.Row);
}

void EditName(Session& s, const FormRow& f, DuskmoorRecord& rec) {
  Console& con = s.Con;
  size_t shown = rec.LogonName().size();
  con.SetColor(14, 0);
  con.GotoXY(f.InputColumn, f.Row);
  con.Write(std::string(static_cast<size_t>(f.Marks), '.'));
  con.GotoXY(f.InputColumn, f.Row);
  std::string line = con.ReadLine(50);
  BlankInput(con, f, std::max({static_cast<size_t>(f.Marks), line.size(), shown}));
  if (!line.empty()) rec.SetLogonName(UpperCase(line));
  con.Write(rec.LogonName());
}

void EditNumber(Session& s, const FormRow& f, DuskmoorRecord& rec) {
  Console& con = s.Con;
  size_t shown = FormValue(s, f, rec).size();
  con.SetColor(14, 0);
  con.GotoXY(f.InputColumn, f.Row);
  con.Write(Clipped(std::string(static_cast<size_t>(f.Marks), '.'), f.InputColumn));
  if (*f.Hint) {
    con.SetColor(14, 1);
    con.Write(f.Hint);
    con.SetColor(14, 0);
  }
  con.GotoXY(f.InputColumn, f.Row);
  std::string line = con.ReadLine(RoomFrom(f.InputColumn));
  BlankInput(con, f, std::max({static_cast<size_t>(f.Marks), line.size(), shown}));
  std::optional<int64_t> v = ParseNumber(line);
  if (v && *v >= 0 && *v <= f.Max) f.Value.Set(rec, *v);
  con.Write(Clipped(NumberText(f.Value.Get(rec), f.Commas), f.InputColumn));
}

// The form says only whether a stamp is today's; while one is edited, the line below the
// form tells the date it holds.
void ShowStampDate(Console& con, const std::string& text) {
  con.SetColor(14, 1);
  con.GotoXY(1, 23);
  con.Screen.ClearToEndOfRow(con.Attribute());
  con.Write(text);
}

void EditYesNo(Session& s, const FormRow& f, DuskmoorRecord& rec) {
  Console& con = s.Con;
  if (f.Type == Kind::YesNo) ShowStampDate(con, "Last Set: " + StampText(static_cast<int32_t>(f.Value.Get(rec))));
  con.SetColor(14, 0);
  con.GotoXY(f.InputColumn, f.Row);
  con.Write("Y/N");
  uint8_t k = UpperKey(con.ReadKey());
  if (k == 13) k = 'N';
  if (f.Type == Kind::YesNo) ShowStampDate(con, "");
  BlankInput(con, f, 3);
  bool yes = k != 'N';
  if (f.Type == Kind::Mark) {
    f.Value.Set(rec, yes ? 1 : 0);
    s.PackRequested = yes;
  } else {
    f.Value.Set(rec, yes ? s.Today : 0);
  }
  con.Write(yes ? "Yes" : "No");
}

void RecordForm(Session& s, int64_t n, DuskmoorRecord& rec) {
  Console& con = s.Con;
  DrawForm(s, n, rec);
  bool errorShown = false;
  for (;;) {
    con.SetColor(14, 1);
    con.GotoXY(28, 24);
    con.Write("Choice, <A - Y>, <Q>uit? ");
    uint8_t k = UpperKey(con.ReadKey());
    if (k == 'Q') return;
    const FormRow* f = FindField(k);
    if (!f) continue;
    switch (f->Type) {
      case Kind::Name: EditName(s, *f, rec); break;
      case Kind::Number: EditNumber(s, *f, rec); break;
      case Kind::YesNo:
      case Kind::Mark: EditYesNo(s, *f, rec); break;
    }
    bool saved = s.File.WriteRecord(n, rec);
    if (!saved) s.SaveFailed = true;
    if (!saved || errorShown) {
      con.SetColor(12, 1);
      con.GotoXY(1, 23);
      con.Screen.ClearToEndOfRow(con.Attribute());
      if (!saved) con.Write(Clipped("The Record Could Not Be Saved: " + s.File.Error(), 1));
      errorShown = !saved;
    }
  }
}

void Farewell(Console& con) {
  con.SetColor(7, 0);
  con.ClearScreen();
  con.WriteLn();
  con.WriteLn("Thank-You For Your Support Of Quorvane!");
  con.WriteLn();
}

// Asks about the pack and runs it; false when the run has to end here, without farewell.
bool OfferPack(Session& s, RunEnd& end) {
  Console& con = s.Con;
  con.WriteLn();
  con.WriteLn("If You Marked Anyone For Deletion, You Should Pack The Database Now!");
  con.Write("Pack The Database Now? y/N? :");
  uint8_t k = UpperKey(con.ReadKey());
  if (k == 13) k = 'N';
  if (k == 'N') {
    con.WriteLn("No!");
    con.WriteLn();
    return true;
  }
  if (k != 'Y') return true;
  con.WriteLn("Yes!");
  con.WriteLn();
  con.WriteLn("Packing/Deleting All Marked Users... Please Wait...");
  con.Present();
  PackResult r = PackDuskmoorFile(s.File, [&con] { return con.StopAsked(); });
  switch (r.Result) {
    case PackResult::Stopped:
      con.WriteLn();
      con.WriteLn("The Pack Was Stopped!");
      con.WriteLn("duskmoor.dat Was Left As It Was; Nothing Was Deleted.");
      end = RunEnd::Stopped;
      return false;
    case PackResult::NotFound:
      con.WriteLn("Duskmoor.dat not found!");
      end = RunEnd::PackMissing;
      return false;
    case PackResult::Failed:
      con.WriteLn();
      con.WriteLn("The Pack Failed!");
      con.WriteLn(r.Message);
      con.WriteLn("duskmoor.dat Was Left As It Was; Nothing Was Deleted.");
      end = RunEnd::PackFailed;
      return false;
    case PackResult::Done:
      con.WriteLn();
      con.WriteLn(" DONE!");
      if (!r.Message.empty()) con.WriteLn(r.Message);
      return true;
  }
  return true;
}

enum class SearchEnd { Done, Stopped, ReadFailed };

// Whether the logon name of a record image holds `search` (in capitals) anywhere, the name
// taken in capitals too; as UpperCase(LogonName()).find(search), without a copy of the name:
// a search may look at hundreds of millions of them.
bool NameHolds(const uint8_t* image, const std::string& search) {
  const std::string_view name = DuskmoorRecord::LogonNameField.In(image);
  if (search.size() > name.size()) return false;
  for (size_t at = 0; at + search.size() <= name.size(); ++at) {
    size_t i = 0;
    while (i < search.size() && UpperKey(static_cast<uint8_t>(name[at + i])) == static_cast<uint8_t>(search[i])) ++i;
    if (i == search.size()) return true;
  }
  return false;
}

// The search pass. The file is read a block at a time, and between two blocks a signal or
// Ctrl-C ends the pass: a file of any size can be left at once. The screen is cleared for a
// record only where the last one left something on it.
SearchEnd Search(Session& s, const std::string& search) {
  Console& con = s.Con;
  const size_t size = DuskmoorRecord::Size;
  std::vector<uint8_t> block(static_cast<size_t>(std::min(std::max<int64_t>(s.Count, 1), DuskmoorFile::kBlockRecords)) * size);
  const int64_t per = static_cast<int64_t>(block.size() / size);
  bool searching = false;  // the screen shows "Searching..." and nothing else
  for (int64_t n = 0; n < s.Count;) {
    if (!searching) {
      con.ClearScreen();
      con.Write("Searching...");
      searching = true;
    }
    con.Present();
    if (con.StopAsked()) return SearchEnd::Stopped;
    const int64_t want = std::min(per, s.Count - n);
    const int64_t got = s.File.ReadRecords(n, want, block.data());
    if (got < 0) return SearchEnd::ReadFailed;
    for (int64_t i = 0; i < got; ++i) {
      if (!searching) {
        con.ClearScreen();
        con.Write("Searching...");
        searching = true;
      }
      if (!NameHolds(block.data() + static_cast<size_t>(i) * size, search)) continue;
      // Read again: the block may have been read long ago, before the forms of other finds.
      DuskmoorRecord rec;
      if (!s.File.ReadRecord(n + i, rec)) return SearchEnd::ReadFailed;
      if (UpperCase(rec.LogonName()).find(search) == std::string::npos) continue;
      searching = false;
      con.GotoXY(5, 8);
      con.Write("Found: " + rec.LogonName() + " y/N? ");
      uint8_t k = UpperKey(con.ReadKey());
      if (k == kCtrlC) return SearchEnd::Stopped;
      if (k == 13) k = 'N';
      if (k == 'N') {
        con.GotoXY(5, 7);
        con.Write(std::string(54, ' '));
      } else if (k == 'Y') {
        RecordForm(s, n + i, rec);
      }
    }
    if (got < want) break;  // the file is shorter now than at start
    n += got;
  }
  return SearchEnd::Done;
}

RunEnd Run(Console& con, const EditorSetup& setup) {
  DuskmoorFile file;
  const host::DateTime now = host::TheClock().Now();
  Session s{con, file, DayNumber(CalendarDate{now.Year, now.Month, now.Day}), 0};

  switch (file.Open(DatPath(setup.Directory))) {
    case OpenResult::Ok:
      break;
    case OpenResult::NotFound:
      con.WriteLn();
      con.WriteLn("Duskmoor Duskmoor.dat players record not found!");
      con.WriteLn();
      return RunEnd::FileMissing;
    case OpenResult::NodeRunning:
      con.WriteLn();
      con.WriteLn(kNodeRunningLine);
      con.WriteLn();
      return RunEnd::NodeRunning;
    case OpenResult::LinkRefused:
      con.WriteLn();
      con.WriteLn(file.Error());
      con.WriteLn("A Link Is Followed Only To A File Of Its Own User, Or When Root Owns The Link.");
      con.WriteLn();
      return RunEnd::LinkRefused;
    case OpenResult::Failed:
      con.WriteLn();
      con.WriteLn("duskmoor.dat Could Not Be Opened: " + file.Error());
      con.WriteLn();
      return RunEnd::FileFailed;
  }
  s.Count = file.RecordCount();

  con.SetColor(14, 1);
  con.ClearScreen();
  con.GotoXY(1, 1);
  con.WriteLn("- Duskmoor User Editor!");
  con.WriteLn();
  con.WriteLn("MAKE SURE NO ONE ELSE IS ON ANY OTHER NODES IN ORDER FOR THIS TO WORK PROPERLY!");
  con.WriteLn("  <No Guarantees!>");
  con.WriteLn();
  con.GotoXY(5, 7);
  con.Write("Enter Users Logon Name,");
  con.GotoXY(5, 8);
  con.Write("(FULL or PARTIAL), <Enter>=Quit: ");
  std::string search = UpperCase(con.ReadLine(255));
  if (search.empty()) {
    file.Close();
    con.SetColor(7, 0);
    con.ClearScreen();
    return RunEnd::Quit;
  }

  switch (Search(s, search)) {
    case SearchEnd::Done:
      break;
    case SearchEnd::Stopped:
      con.WriteLn();
      con.WriteLn("Search Stopped!");
      return RunEnd::Stopped;
    case SearchEnd::ReadFailed:
      con.WriteLn();
      con.WriteLn("duskmoor.dat Could Not Be Read: " + file.Error());
      return RunEnd::ReadFailed;
  }

  // The file stays open, and the door kept out, until the pack is over.
  RunEnd end = RunEnd::Farewell;
  if (s.PackRequested && !OfferPack(s, end)) return end;
  file.Close();
  Farewell(con);
  return s.SaveFailed ? RunEnd::NotAllSaved : RunEnd::Farewell;
}

}  // namespace

std::optional<int64_t> ParseNumber(const std::string& text) {
  auto n = ReadWrittenNumber(text, {.LeadingBlanks = true, .DollarHex = true});
  if (!n) return std::nullopt;
  return n->Value();
}

int ExitCode(RunEnd end) {
  switch (end) {
    case RunEnd::Quit:
    case RunEnd::Farewell:
      return 0;
    case RunEnd::Stopped:
    case RunEnd::KeyboardGone:
      return kExitStopped;
    case RunEnd::NotAllSaved:
    case RunEnd::FileMissing:
    case RunEnd::FileFailed:
    case RunEnd::ReadFailed:
    case RunEnd::NodeRunning:
    case RunEnd::LinkRefused:
    case RunEnd::PackMissing:
    case RunEnd::PackFailed:
      break;
  }
  return kExitFailed;
}

RunEnd RunEditor(Console& console, const EditorSetup& setup) {
  RunEnd end;
  try {
    end = Run(console, setup);
  } catch (const KeyboardGone&) {
    // The exception has already unwound Run, whose file object closes duskmoor.dat on the way out.
    // Edits saved before then remain, and a pack not yet begun does not run.
    end = RunEnd::KeyboardGone;
  }
  console.Present();
  return end;
}

}  // namespace editor
