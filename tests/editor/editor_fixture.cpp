/*
 * Sets up a private directory, a fixed clock and a keyboard that copies the screen, then runs the
 * editor inside the test process. A test writes records to the data file, calls Run with typed
 * keys, and reads back the file or the copied screens. The keys are queued before the editor
 * starts, so a run needs no second thread.
 */
#include "editor_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/seams.h"

EditorTest::EditorTest() {
  char pattern[] = "/tmp/dmedit-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) ADD_FAILURE() << "no temp directory";
  dir_ = made ? made : "/tmp";
  clock_.Set(host::DateTime{2026, 3, kDayOfMonth, 4, 10, 30, 0, 0});
  host::Seam.TimeSource = &clock_;
  keys_.Screen = &console_.Screen;
}

EditorTest::~EditorTest() {
  // Gives the owner access again first, so a directory that a test closed off can still be
  // emptied.
  chmod(dir_.c_str(), 0700);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

DuskmoorRecord EditorTest::Record(const std::string& name, int seed) {
  DuskmoorRecord r;
  // With seed 1, byte 0 is 32 and byte 1 is 39; larger sums are cut to eight bits.
  for (size_t i = 0; i < DuskmoorRecord::Size; ++i) r.Bytes[i] = static_cast<uint8_t>(i * 7 + seed * 31 + 1);
  r.SetLogonName(name);
  r.SetVisitDay(static_cast<int16_t>(kToday));
  r.SetMarkedForDeletion(0);
  return r;
}

void EditorTest::WriteRecords(const std::vector<DuskmoorRecord>& records) {
  std::ofstream out(Dat(), std::ios::binary | std::ios::trunc);
  for (const auto& r : records) out.write(reinterpret_cast<const char*>(r.Bytes.data()), DuskmoorRecord::Size);
}

std::vector<DuskmoorRecord> EditorTest::ReadRecords() const {
  std::string bytes = Bytes(Dat());
  std::vector<DuskmoorRecord> out;
  // A tail shorter than one record is ignored, so the count returned does not prove the file's
  // exact length.
  for (size_t at = 0; at + DuskmoorRecord::Size <= bytes.size(); at += DuskmoorRecord::Size) {
    DuskmoorRecord r;
    std::copy(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + DuskmoorRecord::Size),
              r.Bytes.begin());
    out.push_back(r);
  }
  return out;
}

std::string EditorTest::Bytes(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool EditorTest::Exists(const std::string& path) const {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

editor::RunEnd EditorTest::Run(const std::string& keys) {
  keys_.Type(keys);
  editor::EditorSetup setup;
  setup.Directory = dir_;
  return editor::RunEditor(console_, setup);
}

std::string EditorTest::RowOf(const host::TextScreen& screen, int row) {
  std::string s = screen.RowText(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool EditorTest::Shows(const host::TextScreen& screen, const std::string& text) {
  for (int r = 1; r <= host::kScreenRows; ++r)
    if (screen.RowText(r).find(text) != std::string::npos) return true;
  return false;
}
