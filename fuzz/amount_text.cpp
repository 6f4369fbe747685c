// Typed amounts: any text converts without a crash, the 16-bit amount is the 32-bit one when
// that fits in 16 bits and 0 otherwise, numbers written out read back as themselves, and a text holding
// a byte no number can hold gives 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/text.h"

namespace {

int16_t Amount16(int32_t n) { return (n >= INT16_MIN && n <= INT16_MAX) ? static_cast<int16_t>(n) : 0; }

bool MayBeInNumber(unsigned char c) {
  return c == ' ' || c == '\t' || c == '+' || c == '-' || c == '$' || (c >= '0' && c <= '9') ||
         (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void Expect(bool ok, const char* what, const std::string& text) {
  if (ok) return;
  std::fprintf(stderr, "%s for \"%s\"\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t gold = GoldAmountFromText(text);
  const int16_t amount = AmountFromText(text);
  Expect(amount == Amount16(gold), "16-bit amount is not the 32-bit one or 0", text);

  bool foreign = false;
  for (unsigned char c : text) foreign |= !MayBeInNumber(c);
  if (foreign) Expect(gold == 0 && amount == 0, "a non-number byte still gave an amount", text);

  // A number taken from the input, written as a caller would type it.
  if (size >= 4) {
    int32_t n;
    std::memcpy(&n, data, 4);
    const std::string dec = std::to_string(n);
    Expect(GoldAmountFromText(dec) == n, "decimal does not read back", dec);
    Expect(GoldAmountFromText("   " + dec) == n, "leading blanks are not skipped", dec);
    Expect(AmountFromText(dec) == Amount16(n), "16-bit amount of a decimal", dec);
    Expect(GoldAmountFromText(dec + " ") == 0, "a trailing blank must spoil the number", dec);
    Expect(GoldAmountFromText(dec + "x") == 0, "a trailing letter must spoil the number", dec);
    if (n >= 0) {
      Expect(GoldAmountFromText("+" + dec) == n, "plus sign", dec);
      char hex[16];
      std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(n));
      Expect(GoldAmountFromText(hex) == n, "hexadecimal does not read back", hex);
    }
    // One past the signed 32-bit range.
    const std::string big = std::to_string(static_cast<int64_t>(INT32_MAX) + 1 + (n & 0xFFFF));
    Expect(GoldAmountFromText(big) == 0, "outside the 32-bit range must give 0", big);
  }
  return 0;
}
