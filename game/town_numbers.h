// Sums for record fields. The fields are 16 and 32 bits wide on disk; a gain that would carry
// past the largest value stops there, so a lucky player never wraps round to a debt.
#pragma once
#include <cstdint>
#include <limits>

inline int32_t Clamp32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

inline int16_t Clamp16(int64_t v) {
  if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(v);
}

inline int32_t Plus32(int32_t a, int64_t b) { return Clamp32(int64_t{a} + b); }
inline int16_t Plus16(int16_t a, int64_t b) { return Clamp16(int64_t{a} + b); }

#include <string>

#include "records/records.h"

// A price of Level x price-per-level, worked out wide: a damaged level or a huge setting
// must not wrap a price round to a bargain.
inline int64_t LevelPrice(int16_t level, int32_t perLevel) { return int64_t{level} * perLevel; }
