/*
 * Runs the editor over scripted key strings and checks how the run ended, the screens copied at
 * key reads and the bytes left in the data file. A script reads like a dialogue: part of a name
 * and Enter start the search, y opens a match, a letter picks a field, and Q leaves the form so
 * the search goes on. Screens are often counted back from the end of the list, where the last one
 * shows what stood there when the final key was read. Loops that look at screens clear the copies
 * and the console for each turn. The number parser and the type-ahead keyboard are tested on their
 * own, without the fixture.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "editor_fixture.h"
#include "host/signals.h"
#include "host/syscalls.h"
#include "tests/support/doubles.h"
#include "tests/support/system_calls.h"
#include "host/seams.h"

using editor::RunEnd;

namespace {

// The "Found:" line as it stood at each key read.
std::vector<std::string> FoundLines(const std::vector<host::TextScreen>& shots) {
  std::vector<std::string> out;
  for (const auto& s : shots) {
    std::string row = EditorTest::RowOf(s, 8);
    // The same question can stand through several key reads, so a row equal to the one before it
    // is folded. Two neighbouring matches with the same name would fold into one as well.
    if (row.find("Found: ") != std::string::npos && (out.empty() || out.back() != row)) out.push_back(row);
  }
  return out;
}

}  // namespace

TEST_F(EditorTest, MissingFileSaysSoAndCreatesNothing) {
  // An empty script is enough because the run has to end before it asks for a key.
  EXPECT_EQ(Run(""), RunEnd::FileMissing);
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "Duskmoor Duskmoor.dat players record not found!");
  EXPECT_EQ(Row(3), "");
  EXPECT_FALSE(Exists(Dat()));
}

TEST_F(EditorTest, StartScreenWarnsAndEmptyAnswerQuitsWithoutFarewell) {
  WriteRecords({Record("SOMEONE")});
  std::string before = Bytes(Dat());
  EXPECT_EQ(Run("\r"), RunEnd::Quit);

  ASSERT_FALSE(keys_.Shots.empty());
  const host::TextScreen& start = keys_.Shots.front();
  EXPECT_EQ(RowOf(start, 1), "- Duskmoor User Editor!");
  EXPECT_EQ(RowOf(start, 2), "");
  EXPECT_EQ(RowOf(start, 3), "MAKE SURE NO ONE ELSE IS ON ANY OTHER NODES IN ORDER FOR THIS TO WORK PROPERLY!");
  EXPECT_EQ(RowOf(start, 4), "  <No Guarantees!>");
  EXPECT_EQ(RowOf(start, 7), "    Enter Users Logon Name,");
  EXPECT_EQ(RowOf(start, 8), "    (FULL or PARTIAL), <Enter>=Quit:");
  EXPECT_EQ(start.At(40, 20).Attr, 0x1E);  // the whole screen yellow on blue
  // The visible prompt ends at column 36. The cursor at 38 shows that one column is left free
  // after the colon, which RowOf cannot show because it trims blanks.
  EXPECT_EQ(start.CursorColumn, 38);
  EXPECT_EQ(start.CursorRow, 8);

  // Row reads the console as it is now, after the run, while `start` is a copy from the first key
  // read. Quitting has to leave a cleared screen in grey on black.
  for (int r = 1; r <= host::kScreenRows; ++r) EXPECT_EQ(Row(r), "") << r;
  EXPECT_EQ(console_.Screen.At(1, 1).Attr, 0x07);
  EXPECT_EQ(Bytes(Dat()), before);
}

TEST_F(EditorTest, SearchOffersEveryPartialMatchInFileOrder) {
  // The match ignores case and may lie anywhere in the name: JIMBOB has it at the end, while alice
  // and JIM do not have it at all. After the search text, YQ goes to BOB SMITH, N to Bobby, Enter
  // to ROBERT BOBO and x to JIMBOB.
  WriteRecords({Record("BOB SMITH", 0), Record("alice", 1), Record("Bobby", 2), Record("JIM", 3),
                Record("ROBERT BOBO", 4), Record("JIMBOB", 5)});
  // Record 0 is opened and left; the others are passed over with N, Enter and another key.
  EXPECT_EQ(Run("bOb\rYQN\rx"), RunEnd::Farewell);

  EXPECT_EQ(FoundLines(keys_.Shots),
            (std::vector<std::string>{"    Found: BOB SMITH y/N?", "    Found: Bobby y/N?", "    Found: ROBERT BOBO y/N?",
                                      "    Found: JIMBOB y/N?"}));
  // The form of the first match: record numbers count from 0.
  bool formSeen = false;
  for (const auto& s : keys_.Shots)
    if (RowOf(s, 1) == "  Record # 0 of 6") formSeen = true;
  EXPECT_TRUE(formSeen);

  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "Thank-You For Your Support Of Quorvane!");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(console_.Screen.At(1, 2).Attr, 0x07);
}

TEST_F(EditorTest, FormShowsEveryFieldAtItsPlace) {
  DuskmoorRecord r = Record("MARY LOU", 1);
  r.SetMoolaGold(1234567);
  r.SetMoolaGems(42);
  r.SetMoolaForestFights(17);
  r.SetMoolaHumanFights(9);
  r.SetRobbedBankDay(kToday);
  // Today plus 31 days is 5 April, the same day of the month as the test clock. It must still read
  // No, as must 0, -1 and the small day number given to the lottery below.
  r.SetRobbedStoreDay(kToday + 31);
  r.SetRobbedGymDay(0);
  r.SetRobbedCasinoDay(-1);
  r.SetRobbedUnderGroundDay(kToday);
  r.SetLotteryDay(4);
  r.SetTimesOnToday(3);
  r.SetBoughtHitPoints(12345);
  r.SetBoughtStrength(7);
  r.SetBoughtCharm(1000);
  r.SetBoughtDefense(999999);
  r.SetBoughtMystical(40);
  r.SetBoughtThieving(2);
  r.SetBoughtDeathKnight(11);
  r.SetBoughtExperience(8765432);
  r.SetBoughtGems(12);
  r.SetBoughtForestFights(13);
  r.SetBoughtHumanFights(14);
  r.SetWellDay(kToday);
  r.SetMarkedForDeletion(1);
  WriteRecords({Record("OTHER", 0), r});
  EXPECT_EQ(Run("MARY\rYQ"), RunEnd::Farewell);
  ASSERT_FALSE(keys_.Shots.empty());
  const host::TextScreen& form = keys_.Shots.back();  // at the Q

  struct Expect {
    int Column, Row;
    const char* Text;
  };
  const Expect rows[] = {
      {3, 1, "Record # 1 of 2"},
      {5, 3, "User Logon Name: MARY LOU"},
      {5, 4, "Gold In Bank Of Moola: 1,234,567"},
      {5, 5, "Gems In Bank Of Moola: 42"},
      {5, 6, "Forest Fights In Bank Of Moola: 17"},
      {5, 7, "Human Fights In Bank Of Moola.: 9"},
      {5, 8, "User Robbed The Bank Today?..: Yes"},
      {5, 9, "User Robbed The Store Today?.: No"},
      {5, 10, "User Robbed The Gym Today?...: No"},
      {5, 11, "User Robbed The Casino Today?: No"},
      {5, 12, "User Robbed The Underground Today?: Yes"},
      {5, 13, "User Played The Lottery Today?: No"},
      {5, 14, "Times On Today: 3"},
      {5, 15, "Max HitPoints Bought Today......: 12,345"},
      {5, 16, "Max Strength Points Bought Today: 7"},
      {5, 17, "Max Charm Points Bought Today...: 1,000"},
      {5, 18, "Max Defense Points Bought Today.: 999,999"},
      {5, 19, "Max Mystical Skill Points Bought Today: 40"},
      {5, 20, "Max Thieving Skill Points Bought Today: 2"},
      {5, 21, "Max Death Knight Skill Points Bought Today: 11"},
      {5, 22, "Max Experience Points Bought Today: 8,765,432"},
      {44, 8, "Max Gems Bought Today.........: 12"},
      {44, 9, "Max Forest Fights Bought Today: 13"},
      {44, 10, "Max Human Fights Bought Today.: 14"},
      {44, 11, "Used Well Of Wishes Today?....: Yes"},
      {44, 14, "Marked For Deletion?..........: Yes"},
      {28, 24, "Choice, <A - Y>, <Q>uit? "},
  };
  for (const Expect& e : rows) {
    // The length compared is that of the expected text, so cells behind it are not looked at. A
    // case that must also pin what follows a value has to carry the blank in its text.
    EXPECT_EQ(TextAt(form, e.Column, e.Row, static_cast<int>(std::string(e.Text).size())), e.Text)
        << "at (" << e.Column << "," << e.Row << ")";
    EXPECT_EQ(form.At(e.Column, e.Row).Attr, 0x1E) << "at (" << e.Column << "," << e.Row << ")";
  }

  // The command letters: white brackets, light red letters, all on blue.
  std::string left = "ABCDEFGHIJKLMNOPRSTU";
  for (int row = 3; row <= 22; ++row) {
    EXPECT_EQ(TextAt(form, 1, row, 3), std::string("<") + left[row - 3] + ">") << row;
    EXPECT_EQ(form.At(1, row).Attr, 0x1F);
    EXPECT_EQ(form.At(2, row).Attr, 0x1C);
    EXPECT_EQ(form.At(3, row).Attr, 0x1F);
  }
  const std::pair<int, char> right[] = {{8, 'V'}, {9, 'W'}, {10, 'X'}, {11, 'Y'}, {14, 'Z'}};
  for (auto [row, key] : right) {
    EXPECT_EQ(TextAt(form, 40, row, 3), std::string("<") + key + ">") << row;
    EXPECT_EQ(form.At(41, row).Attr, 0x1C);
  }
  // The left-hand label on row 12 starts at column 5 and is 36 characters long with its blank, so
  // its Yes fills columns 41 to 43, just where a right-hand command letter would stand.
  EXPECT_EQ(TextAt(form, 40, 12, 4), " Yes");  // no command letter in the right column here
}

TEST_F(EditorTest, CountersOfAnotherDayShowZeroExceptTheLeftColumn) {
  DuskmoorRecord r = Record("OLD VISIT");
  // With the last visit one day back, times on and the three right-hand counters show 0, while the
  // hit points and mystical points on the left still show their stored 250 and 3.
  r.SetVisitDay(kToday - 1);
  r.SetTimesOnToday(4);
  r.SetBoughtGems(12);
  r.SetBoughtForestFights(13);
  r.SetBoughtHumanFights(14);
  r.SetBoughtHitPoints(250);
  r.SetBoughtMystical(3);
  WriteRecords({r});
  EXPECT_EQ(Run("old\ryq"), RunEnd::Farewell);
  const host::TextScreen& form = keys_.Shots.back();
  // The blank after each 0 belongs to the check: without it, a 0 followed by leftover digits would
  // pass.
  EXPECT_EQ(TextAt(form, 1, 14, 22), "<L> Times On Today: 0 ");
  EXPECT_EQ(TextAt(form, 44, 8, 34), "Max Gems Bought Today.........: 0 ");
  EXPECT_EQ(TextAt(form, 44, 9, 34), "Max Forest Fights Bought Today: 0 ");
  EXPECT_EQ(TextAt(form, 44, 10, 34), "Max Human Fights Bought Today.: 0 ");
  EXPECT_EQ(RowOf(form, 15), "<M> Max HitPoints Bought Today......: 250");
  EXPECT_EQ(RowOf(form, 19), "<R> Max Mystical Skill Points Bought Today: 3");
}

// Each number field: a value one over its range and a non-number keep the old value, the
// top of the range is stored and shown at the input position.
struct NumberCase {
  char Key;
  int Column, Row;
  int64_t Top;
  const char* Shown;  // the top as the form shows it after the edit
  const char* Field;
  // Held as std::function with 64-bit values so that one test body serves fields of different
  // widths.
  std::function<int64_t(const DuskmoorRecord&)> Get;
  std::function<void(DuskmoorRecord&, int64_t)> Set;
};

// So a failing case names itself instead of printing its bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << "key " << c.Key << " edits " << c.Field << " at (" << c.Column << "," << c.Row << "), top " << c.Shown;
}

// Joins the fixture with a parameter, so each field runs as a test of its own with a fresh
// directory, clock and keyboard.
class NumberFieldTest : public EditorTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberFieldTest, OverRangeAndNonNumbersKeepTheOldValue) {
  const NumberCase& c = GetParam();
  DuskmoorRecord r = Record("FIELD TESTER");
  // 7 lies inside each range listed below, where the smallest top is 25, and equals none of the
  // answers typed, so seeing it again means that the old value was kept.
  c.Set(r, 7);
  WriteRecords({r});
  std::string over = std::to_string(c.Top + 1);
  std::string key(1, c.Key);
  // over the range, a non-number, a negative, then the top
  std::string keys = "tester\ry" + key + over + "\r" + key + "12x\r" + key + "-1\r";
  // For key C, with its top of 50, the answers are 51, 12x, -1 and 50, each ended by Enter. The
  // field letter is sent anew before each one, so a refused answer must lead back to the choice
  // line or the rest of the script goes astray.
  keys += key + std::to_string(c.Top) + "\r";
  EXPECT_EQ(Run(keys + "Q"), RunEnd::Farewell);
  std::vector<DuskmoorRecord> after = ReadRecords();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(c.Get(after[0]), c.Top);

  // What the sysop saw: the old value after each refused answer, then the top.
  std::vector<const host::TextScreen*> atChoice;
  // The prompt on row 24 may still be visible while a field is being edited, so the cursor's row
  // is checked too; it tells waiting for a choice from typing a value.
  for (const auto& s : keys_.Shots)
    if (TextAt(s, 28, 24, 7) == "Choice," && s.CursorRow == 24) atChoice.push_back(&s);
  ASSERT_GE(atChoice.size(), 5u);
  auto valueAt = [&](const host::TextScreen* s) {
    // Takes at most 14 cells, enough for 1,000,000,000 with its commas (13) and one blank, and
    // stops at column 80: from column 76 only 81 - 76 = 5 cells remain. With no blank among them,
    // find gives npos and the whole piece is kept.
    std::string v = TextAt(*s, c.Column, c.Row, static_cast<int>(std::min<size_t>(81 - c.Column, 14)));
    return v.substr(0, v.find(' '));
  };
  // Index 0 is the form before the first edit, and 1 to 3 follow the three refused answers. Index
  // 4 comes after the accepted top.
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(valueAt(atChoice[i]), "7") << "answer " << i;
  EXPECT_EQ(valueAt(atChoice[4]), c.Shown);
  // The marks and the typed text were blanked on blue.
  EXPECT_EQ(atChoice[4]->At(c.Column, c.Row).Attr, 0x1E);
}

// Fills the last three members of a NumberCase: the field's name as text, its getter and its
// setter. GET(MoolaGems) reads through MoolaGems() and writes through SetMoolaGems, casting the
// 64-bit value back to the getter's own type, so a value passed in must fit that type.
#define GET(f)                                                  \
  #f, [](const DuskmoorRecord& r) -> int64_t { return r.f(); }, \
      [](DuskmoorRecord& r, int64_t v) { r.Set##f(static_cast<decltype(r.f())>(v)); }
// Column and row give the cell where the value starts, not its label. For key B the label "Gold In
// Bank Of Moola: " starts at column 5 and is 23 characters long, so the value starts at 28.
INSTANTIATE_TEST_SUITE_P(
    Fields, NumberFieldTest,
    ::testing::Values(NumberCase{'B', 28, 4, 1000000000, "1,000,000,000", GET(MoolaGold)},
                      NumberCase{'C', 28, 5, 50, "50", GET(MoolaGems)},
                      NumberCase{'D', 37, 6, 50, "50", GET(MoolaForestFights)},
                      NumberCase{'E', 37, 7, 25, "25", GET(MoolaHumanFights)},
                      NumberCase{'L', 21, 14, 100, "100", GET(TimesOnToday)},
                      NumberCase{'M', 39, 15, 999999, "999,999", GET(BoughtHitPoints)},
                      NumberCase{'N', 39, 16, 999999, "999,999", GET(BoughtStrength)},
                      NumberCase{'O', 39, 17, 999999, "999,999", GET(BoughtCharm)},
                      NumberCase{'P', 39, 18, 999999, "999,999", GET(BoughtDefense)},
                      NumberCase{'R', 45, 19, 40, "40", GET(BoughtMystical)},
                      NumberCase{'S', 45, 20, 40, "40", GET(BoughtThieving)},
                      NumberCase{'T', 49, 21, 40, "40", GET(BoughtDeathKnight)},
                      NumberCase{'U', 41, 22, 9000000, "9,000,000", GET(BoughtExperience)},
                      NumberCase{'V', 76, 8, 99, "99", GET(BoughtGems)},
                      NumberCase{'W', 76, 9, 99, "99", GET(BoughtForestFights)},
                      NumberCase{'X', 76, 10, 99, "99", GET(BoughtHumanFights)}),
    [](const ::testing::TestParamInfo<NumberCase>& info) {
      // Test names must be unique and hold just letters, digits and underscores; key B gives
      // B_MoolaGold.
      return std::string(1, info.param.Key) + "_" + info.param.Field;
    });

TEST_F(EditorTest, NumberEditShowsMarksHintAndInputOnBlack) {
  WriteRecords({Record("HINTED")});
  // The script stops in the middle of the number, with no Enter. The queue then runs dry and the
  // run ends as KeyboardGone, so the unfinished 12 must not reach the file.
  EXPECT_EQ(Run("hint\ryB12"), RunEnd::KeyboardGone);
  const host::TextScreen& s = keys_.Shots.back();  // while typing the "2"
  // The field has room for 11 characters, columns 28 to 38, and the 1 already typed has taken the
  // place of the first point. The hint therefore begins at column 39, and column 45 lies within
  // it.
  EXPECT_EQ(TextAt(s, 28, 4, 11), "1..........");
  EXPECT_EQ(s.At(28, 4).Attr, 0x0E);
  EXPECT_EQ(s.At(38, 4).Attr, 0x0E);
  EXPECT_EQ(TextAt(s, 39, 4, 26), "    (1 Billion Gold Limit)");
  EXPECT_EQ(s.At(45, 4).Attr, 0x1E);
  // Nothing was stored: the edit never ended.
  EXPECT_EQ(ReadRecords()[0].MoolaGold(), Record("HINTED").MoolaGold());
}

// The points that show each number field's room, on black, and the hint after them on blue.
TEST_F(EditorTest, EachNumberFieldShowsItsOwnMarks) {
  struct Case {
    char Key;
    int Column, Row;
    const char* Marks;
    const char* Hint;
  };
  const Case cases[] = {
      {'B', 28, 4, "...........", "    (1 Billion Gold Limit)"},
      {'C', 28, 5, "...", "  (50 Gem Limit)"},
      {'D', 37, 6, "...", "  (50 Forest Fight Limit)"},
      {'E', 37, 7, "...", "  (25 Human Fight Limit)"},
      {'L', 21, 14, "...", ""},
      {'M', 39, 15, ".......", ""},
      {'N', 39, 16, ".......", ""},
      {'O', 39, 17, ".......", ""},
      {'P', 39, 18, ".......", ""},
      {'R', 45, 19, "...", ""},
      {'S', 45, 20, "...", ""},
      {'T', 49, 21, "...", ""},
      {'U', 41, 22, ".........", ""},
      {'V', 76, 8, "...", ""},
      {'W', 76, 9, "...", ""},
      {'X', 76, 10, "...", ""},
  };
  for (const Case& c : cases) {
    // Each number field gets the value 1 in place of the byte pattern, so one check for "1 " at
    // the end serves all the keys.
    DuskmoorRecord r = Record("MARKED OUT");
    r.SetMoolaGold(1);
    r.SetMoolaGems(1);
    r.SetMoolaForestFights(1);
    r.SetMoolaHumanFights(1);
    r.SetTimesOnToday(1);
    r.SetBoughtHitPoints(1);
    r.SetBoughtStrength(1);
    r.SetBoughtCharm(1);
    r.SetBoughtDefense(1);
    r.SetBoughtMystical(1);
    r.SetBoughtThieving(1);
    r.SetBoughtDeathKnight(1);
    r.SetBoughtExperience(1);
    r.SetBoughtGems(1);
    r.SetBoughtForestFights(1);
    r.SetBoughtHumanFights(1);
    WriteRecords({r});
    // The turns share one fixture, so copies and text left by the previous field would otherwise
    // be counted or read as this one's.
    keys_.Shots.clear();
    console_.Screen = host::TextScreen{};
    // The screen is taken as the Enter that ends the (empty) answer is read.
    EXPECT_EQ(Run("marked\ry" + std::string(1, c.Key) + "\rQ"), RunEnd::Farewell) << c.Key;
    ASSERT_GE(keys_.Shots.size(), 2u);
    // The last copy is the one at Q, so the one before it was taken at the Enter that ends the
    // answer, with the marks still showing.
    const host::TextScreen& s = keys_.Shots[keys_.Shots.size() - 2];
    std::string marks = c.Marks, hint = c.Hint;
    // First column behind the marks: 28 + 11 = 39 for key B, and 76 + 3 = 79 for V, W and X, which
    // is still on the row.
    int after = c.Column + static_cast<int>(marks.size());
    EXPECT_EQ(TextAt(s, c.Column, c.Row, static_cast<int>(marks.size())), marks) << c.Key;
    for (int col = c.Column; col < after; ++col) EXPECT_EQ(s.At(col, c.Row).Attr, 0x0E) << c.Key << " " << col;
    if (after <= host::kScreenColumns) {
      EXPECT_EQ(s.At(after, c.Row).Attr, 0x1E) << c.Key;
      if (hint.empty())
        EXPECT_EQ(s.At(after, c.Row).Char, ' ') << c.Key;
      else
        EXPECT_EQ(TextAt(s, after, c.Row, static_cast<int>(hint.size())), hint) << c.Key;
    }
    // The empty answer kept the old value, shown again on blue.
    EXPECT_EQ(TextAt(keys_.Shots.back(), c.Column, c.Row, 2), "1 ") << c.Key;
    EXPECT_EQ(keys_.Shots.back().At(c.Column, c.Row).Attr, 0x1E) << c.Key;
  }
}

TEST_F(EditorTest, SixteenBitFieldsAreStoredInTheirTwoBytes) {
  DuskmoorRecord r = Record("NEIGHBOURS");
  WriteRecords({r});
  // 65,546 would be 10 in sixteen bits: the range is checked on the number as typed.
  EXPECT_EQ(Run("neigh\ryC50\rC65546\rQ"), RunEnd::Farewell);
  DuskmoorRecord after = ReadRecords()[0];
  EXPECT_EQ(after.MoolaGems(), 50);
  // Only bytes 55-56 changed.
  for (size_t i = 0; i < DuskmoorRecord::Size; ++i) {
    // The byte pattern gives neighbouring bytes different values, so a store wider than two bytes
    // would show up next to the field.
    if (i != 55 && i != 56) {
      EXPECT_EQ(after.Bytes[i], r.Bytes[i]) << i;
    }
  }
}

struct YesNoCase {
  char Key;
  int Column, Row;
  const char* Field;
  std::function<int32_t(const DuskmoorRecord&)> Get;
};

void PrintTo(const YesNoCase& c, std::ostream* os) {
  *os << "key " << c.Key << " edits " << c.Field << " at (" << c.Column << "," << c.Row << ")";
}

class YesNoFieldTest : public EditorTest, public ::testing::WithParamInterface<YesNoCase> {};

TEST_P(YesNoFieldTest, YesStoresTodayAndNoOrEnterStoresZero) {
  const YesNoCase& c = GetParam();
  WriteRecords({Record("DAYS")});
  std::string k(1, c.Key);
  struct Step {
    std::string Answer;
    int32_t Stored;
    const char* Shown;
  };
  // Here an unrelated key such as z counts as Yes and stores today; n, N and Enter store 0. That
  // is the reverse of the search question, where an unrelated key passes the match over. "No "
  // carries a blank because it has to cover the third cell of "Y/N".
  const Step steps[] = {{"y", kToday, "Yes"}, {"n", 0, "No "}, {"Y", kToday, "Yes"}, {"\r", 0, "No "},
                        {"z", kToday, "Yes"}, {"N", 0, "No "}};
  for (const Step& st : steps) {
    keys_.Shots.clear();
    std::string script = "days\ry" + k + st.Answer + "Q";
    // Writes the record afresh for each answer, so the field starts from its pattern value and not
    // from what the previous answer stored.
    WriteRecords({Record("DAYS")});
    console_.Screen = host::TextScreen{};
    EXPECT_EQ(Run(script), RunEnd::Farewell) << st.Answer;
    EXPECT_EQ(c.Get(ReadRecords()[0]), st.Stored) << "answer " << st.Answer;
    // The answer key was read with "Y/N" on black; then the Q with the result on blue.
    ASSERT_GE(keys_.Shots.size(), 2u);
    const host::TextScreen& asking = keys_.Shots[keys_.Shots.size() - 2];
    EXPECT_EQ(TextAt(asking, c.Column, c.Row, 3), "Y/N");
    EXPECT_EQ(asking.At(c.Column, c.Row).Attr, 0x0E);
    const host::TextScreen& done = keys_.Shots.back();
    EXPECT_EQ(TextAt(done, c.Column, c.Row, 3), st.Shown) << "answer " << st.Answer;
    // Looks at the third cell, which "No" does not reach by itself: it must have gone from black
    // back to blue as well.
    EXPECT_EQ(done.At(c.Column + 2, c.Row).Attr, 0x1E);
  }
}

// The same idea as GET but without a setter, since these tests change the day fields through the
// editor alone.
#define GET32(f) #f, [](const DuskmoorRecord& r) -> int32_t { return r.f(); }
INSTANTIATE_TEST_SUITE_P(Fields, YesNoFieldTest,
                         ::testing::Values(YesNoCase{'F', 36, 8, GET32(RobbedBankDay)},
                                           YesNoCase{'G', 36, 9, GET32(RobbedStoreDay)},
                                           YesNoCase{'H', 36, 10, GET32(RobbedGymDay)},
                                           YesNoCase{'I', 36, 11, GET32(RobbedCasinoDay)},
                                           YesNoCase{'J', 41, 12, GET32(RobbedUnderGroundDay)},
                                           YesNoCase{'K', 37, 13, GET32(LotteryDay)},
                                           YesNoCase{'Y', 76, 11, GET32(WellDay)}),
                         [](const ::testing::TestParamInfo<YesNoCase>& info) {
                           return std::string(1, info.param.Key) + "_" + info.param.Field;
                         });

TEST_F(EditorTest, RobbedTheBankYesStoresTodaysDate) {
  WriteRecords({Record("ROBBER")});
  EXPECT_EQ(Run("robber\ryFyQ"), RunEnd::Farewell);
  DuskmoorRecord after = ReadRecords()[0];
  // The date is spelled out rather than taken from kToday, so the stored number is held against
  // the calendar and not against the constant the other tests use.
  EXPECT_EQ(StampText(after.RobbedBankDay()), "2026-03-05");
  EXPECT_TRUE(IsToday(after.RobbedBankDay(), DayNumber({2026, 3, 5})));
}

// The form answers "today?" for each stamp; the date a stamp holds is shown below the form
// while it is edited, and goes again with the answer. The same day of another month and an
// earlier version's bare day of the month are not today.
TEST_F(EditorTest, StampShowsItsDateWhileEdited) {
  struct Case {
    // A day number that counts 1 January 2000 as 1, so 5 shows as 2000-01-05. 0 and -1 are no
    // dates and are shown as words.
    int32_t Stamp;
    const char* Form;
    const char* Line;
  } cases[] = {
      {DayNumber({2026, 3, 5}), "Yes", "Last Set: 2026-03-05"},
      {DayNumber({2026, 2, 5}), "No ", "Last Set: 2026-02-05"},
      {DayNumber({2025, 3, 5}), "No ", "Last Set: 2025-03-05"},
      {5, "No ", "Last Set: 2000-01-05"},
      {-1, "No ", "Last Set: never"},
      {0, "No ", "Last Set: reset"},
  };
  for (const Case& c : cases) {
    DuskmoorRecord r = Record("STAMPED");
    r.SetRobbedBankDay(c.Stamp);
    WriteRecords({r});
    keys_.Shots.clear();
    console_.Screen = host::TextScreen{};
    EXPECT_EQ(Run("stamped\ryFnQ"), RunEnd::Farewell) << c.Line;
    ASSERT_GE(keys_.Shots.size(), 3u);
    // The last three keys are F, n and Q, so the copies counted from the end show the form before
    // the edit, the open question, and the form after the answer.
    const host::TextScreen& form = keys_.Shots[keys_.Shots.size() - 3];
    EXPECT_EQ(TextAt(form, 36, 8, 3), c.Form) << c.Line;
    EXPECT_EQ(RowOf(form, 23), "");
    const host::TextScreen& asking = keys_.Shots[keys_.Shots.size() - 2];
    EXPECT_EQ(RowOf(asking, 23), c.Line);
    EXPECT_EQ(RowOf(keys_.Shots.back(), 23), "") << c.Line;
    // The answer n stores 0 whatever the stamp held before, so -1 (never) becomes 0 (reset) too.
    EXPECT_EQ(ReadRecords()[0].RobbedBankDay(), 0) << c.Line;
  }
}

TEST_F(EditorTest, LogonNameIsStoredInCapitalsAndEmptyKeepsIt) {
  // "name" matches both records. The first half of the script edits OLD NAME: "new nax", a
  // backspace and "me" leave "new name". The second half opens KEEP NAME and answers the name edit
  // with Enter alone.
  WriteRecords({Record("OLD NAME"), Record("KEEP NAME")});
  // Backspace erases the typed "x".
  EXPECT_EQ(Run("name\ryAnew nax\bme\rQ" "yA\rQ"), RunEnd::Farewell);
  std::vector<DuskmoorRecord> after = ReadRecords();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].LogonName(), "NEW NAME");
  EXPECT_EQ(after[1].LogonName(), "KEEP NAME");
  // Everything else of the record passes through.
  DuskmoorRecord expected = Record("OLD NAME");
  expected.SetLogonName("NEW NAME");
  // The old and new names are both eight characters long, so the comparison does not depend on
  // what a shorter name would leave behind it in the field.
  EXPECT_EQ(after[0].Bytes, expected.Bytes);
}

TEST_F(EditorTest, LogonNameTakesAtMostFiftyCharacters) {
  WriteRecords({Record("SHORT")});
  // Sixty letters go in and fifty stay. The ten over the limit are dropped while the edit goes on,
  // so the Enter behind them still ends the name and the Q after it still leaves the form.
  std::string typed(60, 'q');
  EXPECT_EQ(Run("short\ryA" + typed + "\rQ"), RunEnd::Farewell);
  EXPECT_EQ(ReadRecords()[0].LogonName(), std::string(50, 'Q'));
}

TEST_F(EditorTest, OtherKeysAndExtendedKeysChangeNothing) {
  DuskmoorRecord r = Record("STEADY");
  WriteRecords({r});
  // Q is no field; 0x48 is the up arrow's scan code, which must not pass for H.
  keys_.Type("steady\ry1?");
  // An extended key is read as two bytes, 0 and then its code, and 0x48 and 0x46 are also the
  // letters H and F. If a code were taken for its letter, a yes/no field would open and swallow
  // the next key as its answer. Run puts its Q behind the keys queued here.
  keys_.PushExtended(0x48);
  keys_.PushExtended(0x46);  // and F's
  EXPECT_EQ(Run("Q"), RunEnd::Farewell);
  EXPECT_EQ(ReadRecords()[0].Bytes, r.Bytes);
}

TEST_F(EditorTest, MarkYesThenMarkNoOffersNoPack) {
  WriteRecords({Record("FIRST ONE", 1), Record("SECOND ONE", 2), Record("THIRD", 3)});
  // FIRST ONE is opened and marked with Zy, then SECOND ONE is opened and answered Zn; THIRD does
  // not match the search.
  EXPECT_EQ(Run("one\ryZyQyZnQ"), RunEnd::Farewell);
  std::vector<DuskmoorRecord> after = ReadRecords();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].MarkedForDeletion(), 1);
  EXPECT_EQ(after[1].MarkedForDeletion(), 0);
  // FIRST ONE is still marked in the file, yet no pack is offered: the later No takes back the
  // offer that the earlier Yes had earned.
  for (const auto& s : keys_.Shots) EXPECT_FALSE(Shows(s, "Pack The Database Now?"));
  EXPECT_EQ(Row(2), "Thank-You For Your Support Of Quorvane!");
  EXPECT_FALSE(Exists(Tmp()));
}

TEST_F(EditorTest, PackAnsweredNoEnterOrAnotherKeyLeavesTheFile) {
  // The pack question leans to No: an unrelated letter and a blank count like n. The mark itself
  // was given by the keys ZyQ before it and is already in the file by then.
  for (const char* answer : {"n", "N", "\r", "x", " "}) {
    WriteRecords({Record("GONER", 1), Record("STAYER", 2)});
    keys_.Shots.clear();
    console_.Screen = host::TextScreen{};
    EXPECT_EQ(Run(std::string("goner\ryZyQ") + answer), RunEnd::Farewell) << int(answer[0]);
    ASSERT_FALSE(keys_.Shots.empty());
    const host::TextScreen& asking = keys_.Shots.back();
    EXPECT_TRUE(Shows(asking, "If You Marked Anyone For Deletion, You Should Pack The Database Now!"));
    EXPECT_TRUE(Shows(asking, "Pack The Database Now? y/N? :"));
    // The mark was saved, nothing was dropped.
    std::vector<DuskmoorRecord> after = ReadRecords();
    ASSERT_EQ(after.size(), 2u) << int(answer[0]);
    EXPECT_EQ(after[0].MarkedForDeletion(), 1);
    EXPECT_EQ(after[1].Bytes, Record("STAYER", 2).Bytes);
    EXPECT_FALSE(Exists(Tmp()));
    EXPECT_EQ(Row(2), "Thank-You For Your Support Of Quorvane!");
  }
}

TEST_F(EditorTest, PackDropsTheMarkedRecordsAndKeepsTheOthersInOrder) {
  std::vector<DuskmoorRecord> five;
  for (int i = 0; i < 5; ++i) five.push_back(Record("PLAYER " + std::to_string(i), i));
  // The keys after the search text fall out as n for record 0, yZyQ for 1, n for 2, yZyQ for 3 and
  // n for 4. The last y answers the pack question.
  WriteRecords(five);
  // Mark 1 and 3; pass over 0, 2 and 4.
  EXPECT_EQ(Run("player\rnyZyQnyZyQny"), RunEnd::Farewell);
  std::vector<DuskmoorRecord> after = ReadRecords();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].Bytes, five[0].Bytes);
  EXPECT_EQ(after[1].Bytes, five[2].Bytes);
  EXPECT_EQ(after[2].Bytes, five[4].Bytes);
  // Checks the size separately because ReadRecords skips an incomplete record at the end of the
  // file.
  EXPECT_EQ(Bytes(Dat()).size(), 3 * DuskmoorRecord::Size);
  EXPECT_FALSE(Exists(Tmp()));
  EXPECT_EQ(Row(2), "Thank-You For Your Support Of Quorvane!");
}

TEST_F(EditorTest, AFailedSaveIsShownOnTheForm) {
  system_call::Replaced<host::sys::PwriteCall> noWrites("pwrite", [](int, const void*, size_t, off_t) {
    errno = ENOSPC;
    return ssize_t{-1};
  });
  DuskmoorRecord r = Record("UNSAVED");
  WriteRecords({r});
  // The run goes on to its end, which then counts as a failure.
  EXPECT_EQ(Run("unsaved\ryB5\rQ"), RunEnd::NotAllSaved);
  EXPECT_EQ(editor::ExitCode(RunEnd::NotAllSaved), 1);
  EXPECT_EQ(RowOf(keys_.Shots.back(), 23), "The Record Could Not Be Saved: No space left on device");
  EXPECT_EQ(ReadRecords()[0].Bytes, r.Bytes);
}

// The same full disk met by the system's own write, as dmedit makes it: the failure is on the
// form, the run counts as not all saved, and the record on disk is the old one.
TEST_F(EditorTest, ASaveTheDiskRefusesIsShownOnTheFormAndLeavesTheRecord) {
  // Puts the real calls back on each way out of the test, an exception included, so the tests that
  // follow do not inherit a pwrite that fails.
  struct Restore {
    ~Restore() { host::RestoreSystemCalls(); }
  } restore;
  // Counts the refused writes, to prove that the save really reached the replaced call and the
  // message did not come from somewhere else.
  int refused = 0;
  host::ReplaceSystemCall<host::sys::PwriteCall>("pwrite", [&](int, const void*, size_t, off_t) {
    ++refused;
    errno = ENOSPC;
    return ssize_t{-1};
  });
  DuskmoorRecord r = Record("UNSAVED");
  WriteRecords({r});
  EXPECT_EQ(Run("unsaved\ryB5\rQ"), RunEnd::NotAllSaved);
  host::RestoreSystemCalls();
  EXPECT_GE(refused, 1);
  EXPECT_EQ(RowOf(keys_.Shots.back(), 23), "The Record Could Not Be Saved: No space left on device");
  EXPECT_EQ(ReadRecords()[0].Bytes, r.Bytes);
}

TEST(ParseNumber, AcceptsOnlyWholeNumbers) {
  struct Case {
    const char* Text;
    std::optional<int64_t> Value;
  };
  // Blanks may stand in front of a number but not behind it. A $ starts a hexadecimal number in
  // either case: $1F is 16 + 15 = 31 and $ff is 15 * 16 + 15 = 255. A sign or $ alone, a thousands
  // comma and a number too large for 64 bits all give no value.
  const Case cases[] = {
      {"0", 0},     {"42", 42},         {"  42", 42},        {"+7", 7},           {"-3", -3},
      {"$1F", 31},  {"$ff", 255},       {"", std::nullopt},  {" ", std::nullopt}, {"42 ", std::nullopt},
      {"4x", std::nullopt}, {"1,000", std::nullopt}, {"-", std::nullopt}, {"$", std::nullopt},
      {"1000000000", 1000000000}, {"99999999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(editor::ParseNumber(c.Text), c.Value) << "'" << c.Text << "'";
}

// A hang-up or SIGTERM ends the editor at its next key instead of killing it with the
// terminal still raw; nothing typed after the signal is acted on.
TEST_F(EditorTest, HangupOrTerminateEndsAtTheNextKeyAndTouchesNothing) {
  // Raises one flag at a time, so each has to end the run without help from the other.
  for (bool hangup : {true, false}) {
    DuskmoorRecord r = Record("SIGNALLED");
    r.SetMoolaGold(7);
    WriteRecords({r});
    std::string before = Bytes(Dat());
    // The flag is up before the run starts while the whole script is already queued. If the keys
    // were still acted on, the 99 would replace the 7 and the file would differ.
    host::Seam.Hangup = hangup;
    host::Seam.Terminate = !hangup;
    EXPECT_EQ(Run("signalled\ryB99\rQ"), RunEnd::KeyboardGone) << hangup;
    host::Seam.Hangup = false;
    host::Seam.Terminate = false;
    EXPECT_EQ(Bytes(Dat()), before) << hangup;
  }
}

TEST_F(EditorTest, AReadErrorEndsTheSearchAsAFailure) {
  WriteRecords({Record("UNREAD")});
  const std::string before = Bytes(Dat());
  {
    system_call::Replaced<host::sys::PreadCall> noReads("pread", [](int, void*, size_t, off_t) {
      errno = EIO;
      return ssize_t{-1};
    });
    EXPECT_EQ(Run("unread\r"), RunEnd::ReadFailed);
  }
  EXPECT_TRUE(Shows(console_.Screen, "duskmoor.dat Could Not Be Read: Input/output error"));
  EXPECT_FALSE(Shows(console_.Screen, "Thank-You"));
  EXPECT_EQ(editor::ExitCode(RunEnd::ReadFailed), 1);
  EXPECT_EQ(Bytes(Dat()), before);
}

// Ctrl-C is looked for among the keys typed ahead; the others stay, in order, and the scan
// code of an extended key never passes for it.
TEST(TypeAheadKeyboard, TakesCtrlCOutAndKeepsTheRest) {
  host::QueuedKeyboard typed;
  typed.Push('a');
  // Queues the two bytes 0 and 3. The 3 equals the Ctrl-C byte, so the search through the queue
  // has to step over the byte that follows a 0.
  typed.PushExtended(3);
  typed.Push(editor::kCtrlC);
  typed.Push('b');
  editor::TypeAheadKeyboard keys(typed);
  // The first call takes the one Ctrl-C out of the queue, which is why the same question asked
  // again answers false.
  EXPECT_TRUE(keys.CtrlCTyped());
  EXPECT_FALSE(keys.CtrlCTyped());
  std::vector<uint8_t> read;
  while (keys.KeyWaiting()) read.push_back(keys.ReadKey());
  EXPECT_EQ(read, (std::vector<uint8_t>{'a', 0, 3, 'b'}));

  host::QueuedKeyboard extendedOnly;
  extendedOnly.PushExtended(3);
  editor::TypeAheadKeyboard none(extendedOnly);
  EXPECT_FALSE(none.CtrlCTyped());
}

// Ctrl-C answering a find stops the search there, as it does while the search reads on.
TEST_F(EditorTest, CtrlCAtAFindStopsTheSearch) {
  WriteRecords({Record("CAUGHT ONE", 1), Record("CAUGHT TWO", 2)});
  const std::string before = Bytes(Dat());
  // The y behind Ctrl-C is a trap: if Ctrl-C merely passed the first match over like another key,
  // the y would open CAUGHT TWO. The y is no hexadecimal digit, so the escape \x03 ends before it.
  EXPECT_EQ(Run("caught\r\x03y"), RunEnd::Stopped);
  EXPECT_TRUE(Shows(console_.Screen, "Search Stopped!"));
  EXPECT_FALSE(Shows(console_.Screen, "CAUGHT TWO"));
  // A stopped search gets an exit code of its own, apart from the 1 that a failed read or save
  // gives.
  EXPECT_EQ(editor::ExitCode(RunEnd::Stopped), 2);
  EXPECT_EQ(Bytes(Dat()), before);
}
