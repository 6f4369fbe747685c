// Numeric fields of the two records as values a table row can hold, for the town's places
// and the editor's form alike.
#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

#include "records/records.h"

// A numeric field of a record, reached through its accessors so a table row can name it.
// A value written back is held to the field's width (a gain never wraps round).
template <class R>
struct Field {
  int64_t (*Get)(const R&) = nullptr;
  void (*Set)(R&, int64_t) = nullptr;
};
template <class R, auto Getter, auto Setter>
constexpr Field<R> FieldOf() {
  return {[](const R& r) -> int64_t { return (r.*Getter)(); },
          [](R& r, int64_t v) {
            using T = decltype((r.*Getter)());
            v = std::clamp<int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
            (r.*Setter)(static_cast<T>(v));
          }};
}
#define DM_PLAYER_FIELD(name) FieldOf<PlayerRecord, &PlayerRecord::name, &PlayerRecord::Set##name>()
#define DM_ACCOUNT_FIELD(name) FieldOf<DuskmoorRecord, &DuskmoorRecord::name, &DuskmoorRecord::Set##name>()
