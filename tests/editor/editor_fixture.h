// A temp directory holding a duskmoor.dat, a test clock on the 5th of the month, and a local
// keyboard that plays typed keys and keeps a copy of the screen as it stood at each key read.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "host/clock.h"
#include "host/keyboard.h"
#include "host/textscreen.h"
#include "records/records.h"
#include "tests/support/doubles.h"
#include "tests/support/program_state.h"

class SnapshotKeyboard : public host::QueuedKeyboard {
 public:
  const host::TextScreen* Screen = nullptr;
  std::vector<host::TextScreen> Shots;
  void Type(const std::string& keys) {
    for (char c : keys) Push(static_cast<uint8_t>(c));
  }
  uint8_t ReadKey() override {
    if (Screen && KeyWaiting()) Shots.push_back(*Screen);
    return QueuedKeyboard::ReadKey();
  }
};

class EditorTest : public ::testing::Test {
 public:
  // Row text of a screen, trailing blanks removed.
  static std::string RowOf(const host::TextScreen& screen, int row);

 protected:
  static constexpr int kDayOfMonth = 5;  // the test clock says 2026-03-05
  static constexpr int32_t kToday = DayNumber({2026, 3, kDayOfMonth});

  EditorTest();
  ~EditorTest() override;

  std::string Dat() const { return dir_ + "/duskmoor.dat"; }
  std::string Tmp() const { return dir_ + "/duskmoor.tmp"; }
  const std::string& Dir() const { return dir_; }

  // A record with every byte set to a pattern of its own (so pass-through shows), named,
  // counters belonging to today and not marked.
  static DuskmoorRecord Record(const std::string& name, int seed = 0);
  void WriteRecords(const std::vector<DuskmoorRecord>& records);
  std::vector<DuskmoorRecord> ReadRecords() const;
  std::string Bytes(const std::string& path) const;
  bool Exists(const std::string& path) const;

  // Runs the editor over the keys typed ("\r" is Enter).
  editor::RunEnd Run(const std::string& keys);

  // Row text of the final screen, trailing blanks removed.
  std::string Row(int row) const { return RowOf(console_.Screen, row); }
  static std::string TextAt(const host::TextScreen& screen, int column, int row, int length) {
    return screen.RowText(row, column, column + length - 1);
  }
  // Does any row of the screen contain the text?
  static bool Shows(const host::TextScreen& screen, const std::string& text);

  ProgramState saved_;  // first made, last put back: the clock below is gone by then
  host::TestClock clock_;
  SnapshotKeyboard keys_;
  editor::Console console_{keys_};

 private:
  std::string dir_;
};
