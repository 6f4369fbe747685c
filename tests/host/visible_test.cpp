#include "host/visible.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads a shown text back; false when it holds a backslash that starts no shown byte.
bool ReadBack(const std::string& shown, std::string* text) {
  text->clear();
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      *text += shown[i];
      continue;
    }
    if (i + 1 < shown.size() && shown[i + 1] == '\\') {
      *text += '\\';
      ++i;
    } else if (i + 3 < shown.size() && shown[i + 1] == 'x') {
      *text += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f); }

}  // namespace

TEST(VisibleTextTest, EachKindOfControlByteShowsAsItsCode) {
  const struct {
    std::string In, Out;
  } cases[] = {
      {"Joe Caller", "Joe Caller"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
      {"Eve\b\b\bBob", "Eve\\x08\\x08\\x08Bob"},
      {"one\r\ntwo\ttab", "one\\x0d\\x0atwo\\x09tab"},
      {"\x1f\x7f", "\\x1f\\x7f"},
      // C1 alone, and CSI as UTF-8 (C2 9B): the byte that makes it one is shown.
      {"\x80\x9b\x9f", "\\x80\\x9b\\x9f"},
      {"\xc2\x9b", "\xc2\\x9b"},
      // Letters of code page 437 above the C1 range, and the start-up mark in UTF-8 apart from its C1 byte.
      {"\xa0\xe1\xfe\xff", "\xa0\xe1\xfe\xff"},
      // Text that looks like a shown byte is not taken for one.
      {"\\x1b and ^[", "\\\\x1b and ^["},
      {"C:\\BBS\\", "C:\\\\BBS\\\\"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host::VisibleText(c.In), c.Out) << c.Out;
}

TEST(VisibleTextTest, EveryByteReadsBackAndNoControlByteIsLeft) {
  // Every byte alone and behind a backslash, and all of them in a row: what is shown holds
  // no control byte and reads back to exactly one text, so none can pass for another.
  std::string all;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    all += c;
    for (const std::string& text : {std::string(1, c), std::string("\\") + c, std::string(1, c) + "x41"}) {
      const std::string shown = host::VisibleText(text);
      for (char s : shown) EXPECT_FALSE(IsControl(static_cast<unsigned char>(s))) << b;
      std::string back;
      EXPECT_TRUE(ReadBack(shown, &back)) << b;
      EXPECT_EQ(back, text) << b;
    }
  }
  std::string back;
  ASSERT_TRUE(ReadBack(host::VisibleText(all), &back));
  EXPECT_EQ(back, all);
}
