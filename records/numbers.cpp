/*
 * Groups digits in threes on the text itself, with a leading "-" left uncounted.
 */
#include <string>

#include "records/records.h"

std::string WithCommas(const std::string& text) {
  size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
  size_t digits = text.size() - start;
  if (digits <= 3) return text;
  std::string out = text.substr(0, start);
  for (size_t i = 0; i < digits; ++i) {
    // For "-1234" digits is 4, so the comma falls at i = 1.
    if (i > 0 && (digits - i) % 3 == 0) out += ',';
    out += text[start + i];
  }
  return out;
}

std::string NumberWithCommas(int64_t n) { return WithCommas(std::to_string(n)); }
