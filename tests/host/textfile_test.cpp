/*
 * Checks the text helpers on real files in a temporary directory that belongs to one test: how a
 * file's line end is found, and how lines are read and written. The fixture puts down and fetches
 * raw bytes, so line ends are compared exactly.
 */
#include "host/textfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return tmp_.Dir() + name; }
  void WriteBytes(const std::string& name, const std::string& bytes) const { tmp_.Write(name, bytes); }
  std::string Bytes(const std::string& name) const { return tmp_.Read(name); }
  TempDir tmp_;
};

TEST_F(TextFileTest, LineEndIsThatOfTheFirstLine) {
  const std::pair<std::string, const char*> cases[] = {
      {"a\nb\r\n", "\n"},
      {"a\r\nb\n", "\r\n"},
      {"\n", "\n"},
      {"no end at all", "\r\n"},
      {"", "\r\n"},
      {std::string(511, 'x') + "\r\n", "\r\n"},  // the CR and the LF in two reads
      {std::string(512, 'x') + "\n", "\n"},
  };
  for (const auto& [bytes, end] : cases) {
    // Written as F.TXT but asked for as f.txt: a file not found would answer CR LF and fail the LF
    // cases.
    WriteBytes("F.TXT", bytes);
    EXPECT_EQ(host::LineEndOf(Path("f.txt")), end) << bytes.size();
  }
  EXPECT_EQ(host::LineEndOf(Path("missing.txt")), "\r\n");
}

TEST_F(TextFileTest, LinesReadWithEitherEndAndWrittenWithTheOneAsked) {
  WriteBytes("info.1", "one\r\ntwo\nthree");
  auto lines = host::ReadLines(Path("INFO.1"));
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (std::vector<std::string>{"one", "two", "three"}));
  // "three" had no line end in the file, yet gets one here.
  ASSERT_TRUE(host::WriteLines(Path("info.1"), *lines, "\n"));
  EXPECT_EQ(Bytes("info.1"), "one\ntwo\nthree\n");
  ASSERT_TRUE(host::WriteLines(Path("info.1"), *lines));
  EXPECT_EQ(Bytes("info.1"), "one\r\ntwo\r\nthree\r\n");
  EXPECT_FALSE(host::WriteLines(Path("no/dir/info.1"), *lines, "\n"));
}

}  // namespace
