/*
 * Checks the ASCII upper-casing helpers and the number reader against tables of input and expected
 * result. Each table is walked by one loop that prints the input on failure, so a new case is
 * normally just a new row. The number table pairs each text with the form it is read under,
 * because the same text can be valid in one form and refused in the other.
 */
#include "records/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(UpperCase, ChangesOnlyAsciiLetters) {
  struct Case {
    // A std::string rather than a char pointer, so the row with a zero byte keeps all three of its
    // characters.
    std::string Text;
    std::string Upper;
  } cases[] = {
      {"", ""},
      {"gap az AZ", "GAP AZ AZ"},
      {"`2bob`0 1@[{", "`2BOB`0 1@[{"},  // the bytes just outside a..z stay
      {"\x84\xe4\xff\x80z", "\x84\xe4\xff\x80Z"},  // code-page letters are not guessed at
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(UpperCase(c.Text), c.Upper) << c.Text;
  EXPECT_EQ(UpperKey('q'), 'Q');
  EXPECT_EQ(UpperKey(0xE4), 0xE4);
  EXPECT_EQ(UpperKey(13), 13);
  EXPECT_EQ(UpperChar('`'), '`');
  EXPECT_EQ(UpperChar('{'), '{');
}

TEST(ReadWrittenNumber, TakesEachFormAsWritten) {
  // The default form refuses leading blanks and the dollar sign, as the rows " 1" and "$1F" show;
  // kTyped turns both on.
  constexpr NumberForm kDecimal{};
  constexpr NumberForm kTyped{.LeadingBlanks = true, .DollarHex = true};
  struct Case {
    const char* Text;
    NumberForm Form;
    // Empty means the text must be refused as a whole, not read up to the first bad character.
    std::optional<int64_t> Value;
    bool Hex = false;
  } cases[] = {
      {"2400", kDecimal, 2400},
      {"-1", kDecimal, -1},
      {"+5", kDecimal, 5},
      {"-0", kDecimal, 0},
      {"007", kDecimal, 7},
      {"", kDecimal, std::nullopt},
      {"-", kDecimal, std::nullopt},
      {"+-1", kDecimal, std::nullopt},
      {" 1", kDecimal, std::nullopt},
      {"1 ", kDecimal, std::nullopt},
      {"$1F", kDecimal, std::nullopt},
      {"1,000", kDecimal, std::nullopt},
      {"  42", kTyped, 42},
      {"  -42", kTyped, -42},
      {"- 42", kTyped, std::nullopt},
      {"42 ", kTyped, std::nullopt},
      {"$1F", kTyped, 31, true},
      {"$ff", kTyped, 255, true},
      {"-$10", kTyped, -16, true},
      {"$", kTyped, std::nullopt},
      {"$g", kTyped, std::nullopt},
      {"1F", kTyped, std::nullopt},
      {"  ", kTyped, std::nullopt},
      // 2^40 is the largest size read; one more is no number, in either base.
      {"1099511627776", kDecimal, 1099511627776},
      {"-1099511627776", kDecimal, -1099511627776},
      {"1099511627777", kDecimal, std::nullopt},
      {"$10000000000", kTyped, 1099511627776, true},
      {"$10000000001", kTyped, std::nullopt},
      {"99999999999999999999999", kDecimal, std::nullopt},
      {"$FFFFFFFFFFFFFFFFFFFF", kTyped, std::nullopt},
  };
  for (const Case& c : cases) {
    auto n = ReadWrittenNumber(c.Text, c.Form);
    // Has to be fatal: the lines below dereference both optionals.
    ASSERT_EQ(n.has_value(), c.Value.has_value()) << "'" << c.Text << "'";
    if (!n) continue;
    EXPECT_EQ(n->Value(), *c.Value) << "'" << c.Text << "'";
    EXPECT_EQ(n->Hex, c.Hex) << "'" << c.Text << "'";
    // The sign flag is left unchecked for zero, so "-0" is held to its value and base alone.
    if (*c.Value != 0) {
      EXPECT_EQ(n->Negative, *c.Value < 0) << "'" << c.Text << "'";
    }
  }
}
