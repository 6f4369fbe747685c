// Text rules both programs share: ASCII upper case, whole numbers as typed or stored, and
// thousands separators. Names in the record files are DOS text: bytes from 0x80 up are some
// code page's letters, and no rule here guesses at them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// a..z to A..Z; every other byte, 0x80 and up included, as it was.
constexpr char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr uint8_t UpperKey(uint8_t k) {
  return (k >= 'a' && k <= 'z') ? static_cast<uint8_t>(k - 'a' + 'A') : k;
}
std::string UpperCase(std::string_view text);

// What a whole number may look like where it is read.
struct NumberForm {
  bool LeadingBlanks = false;  // spaces before the sign are skipped
  bool DollarHex = false;      // "$1F" after the sign is hexadecimal
};
// The number as written: its sign, whether it was "$" hexadecimal, and its size. Nothing for
// an empty text, a lone sign or "$", any other character (a trailing blank included), or a
// size past 2^40, far beyond any field, so no caller's arithmetic can overflow.
struct WrittenNumber {
  bool Negative = false;
  bool Hex = false;
  uint64_t Magnitude = 0;
  int64_t Value() const { return Negative ? -static_cast<int64_t>(Magnitude) : static_cast<int64_t>(Magnitude); }
};
std::optional<WrittenNumber> ReadWrittenNumber(std::string_view text, NumberForm form);
