/*
 * Upper-cases ASCII text and reads whole numbers strictly. ReadWrittenNumber takes optional
 * blanks, a sign and "$" in that order, then wants digits to the end; one wrong character refuses
 * the whole text.
 */
#include "records/text.h"

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::optional<WrittenNumber> ReadWrittenNumber(std::string_view text, NumberForm form) {
  constexpr uint64_t kLargest = uint64_t{1} << 40;
  size_t i = 0;
  if (form.LeadingBlanks)
    while (i < text.size() && text[i] == ' ') ++i;
  WrittenNumber n;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) n.Negative = text[i++] == '-';
  if (form.DollarHex && i < text.size() && text[i] == '$') {
    n.Hex = true;
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  const uint64_t base = n.Hex ? 16 : 10;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    uint64_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<uint64_t>(c - '0');
    else if (n.Hex && c >= 'a' && c <= 'f')
      d = static_cast<uint64_t>(c - 'a' + 10);
    else if (n.Hex && c >= 'A' && c <= 'F')
      d = static_cast<uint64_t>(c - 'A' + 10);
    else
      return std::nullopt;
    n.Magnitude = n.Magnitude * base + d;
    // Checked after each digit, so the product above starts from at most 2^40, and 2^40 * 16 + 15
    // still fits 64 bits however long the text is.
    if (n.Magnitude > kLargest) return std::nullopt;
  }
  return n;
}
