// Every field of both records at the offset and width the files on disk give it, written
// down here a second time from the host game's layout rather than taken from records.h: a
// field moved or resized there corrupts PLAYER.DAT for the host game, and only a separate
// table notices.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/records.h"

namespace {

// Byte is unsigned, Int16 and Int32 are signed; Text is a length byte followed by its characters.
enum class Kind { Byte, Int16, Int32, Text };

// One row of a layout table. A row has either the two number functions or the two text functions
// and leaves the others empty, and calling an empty std::function throws, so look at Type before
// calling one.
template <typename Record>
struct Field {
  const char* Name;
  size_t Offset;
  Kind Type;
  size_t Room;  // characters of a text; unused otherwise
  // int64_t holds an unsigned byte and a signed 32-bit number alike, so one signature serves the
  // three number kinds.
  std::function<int64_t(const Record&)> GetNumber;
  std::function<void(Record&, int64_t)> SetNumber;
  std::function<std::string(const Record&)> GetText;
  std::function<void(Record&, const std::string&)> SetText;

  // The length byte counts too: Name at 0 with room for 20 takes 21 bytes, which is why RealName
  // starts at 21.
  size_t Width() const {
    switch (Type) {
      case Kind::Byte: return 1;
      case Kind::Int16: return 2;
      case Kind::Int32: return 4;
      case Kind::Text: return Room + 1;
    }
    return 0;
  }
};

// The name is used three times: as the getter, joined to Set as the setter, and as text for
// failure messages. A row thus compiles only if the record has both accessors.
#define BYTE_FIELD(R, name, off) \
  Field<R>{#name, off, Kind::Byte, 0, [](const R& r) { return int64_t{r.name()}; }, \
           [](R& r, int64_t v) { r.Set##name(static_cast<uint8_t>(v)); }, nullptr, nullptr}
// The checks pass in values that LittleEndian has already brought into the range of the kind, so
// the cast drops nothing.
#define INT16_FIELD(R, name, off) \
  Field<R>{#name, off, Kind::Int16, 0, [](const R& r) { return int64_t{r.name()}; }, \
           [](R& r, int64_t v) { r.Set##name(static_cast<int16_t>(v)); }, nullptr, nullptr}
#define INT32_FIELD(R, name, off) \
  Field<R>{#name, off, Kind::Int32, 0, [](const R& r) { return int64_t{r.name()}; }, \
           [](R& r, int64_t v) { r.Set##name(static_cast<int32_t>(v)); }, nullptr, nullptr}
#define TEXT_FIELD(R, name, off, room) \
  Field<R>{#name, off, Kind::Text, room, nullptr, nullptr, [](const R& r) { return r.name(); }, \
           [](R& r, const std::string& v) { r.Set##name(v); }}

// The host game's PLAYER.DAT record, 236 bytes.
const std::vector<Field<PlayerRecord>>& PlayerFields() {
  using P = PlayerRecord;
  // Keep the rows in order of offset, as ExpectOwnTableIsWhole compares each with the one before.
  // Gaps are bytes without a field: HitPoints ends at 73 and MaxHitPoints starts at 78, so 74 to
  // 77 must be left alone by the setters. A new row also changes the count given in the test
  // below.
  static const std::vector<Field<P>> fields = {
      TEXT_FIELD(P, Name, 0, 20),
      TEXT_FIELD(P, RealName, 21, 50),
      INT16_FIELD(P, HitPoints, 72),
      INT16_FIELD(P, MaxHitPoints, 78),
      INT16_FIELD(P, WeaponNumber, 80),
      TEXT_FIELD(P, WeaponName, 82, 20),
      INT16_FIELD(P, ForestFights, 105),
      INT16_FIELD(P, HumanFights, 107),
      INT32_FIELD(P, Gold, 109),
      INT32_FIELD(P, BankGold, 113),
      INT16_FIELD(P, Defense, 117),
      INT16_FIELD(P, Strength, 119),
      INT16_FIELD(P, Charm, 121),
      INT16_FIELD(P, Level, 127),
      TEXT_FIELD(P, ArmourName, 131, 20),
      INT16_FIELD(P, ArmourNumber, 152),
      BYTE_FIELD(P, LifeState, 154),
      INT16_FIELD(P, Gems, 156),
      INT32_FIELD(P, Experience, 158),
      BYTE_FIELD(P, Sex, 162),
      BYTE_FIELD(P, CharacterClass, 179),
      INT16_FIELD(P, Horse, 180),
      INT16_FIELD(P, Kids, 210),
      INT16_FIELD(P, TimesWon, 212),
      BYTE_FIELD(P, DeathKnightSkillMax, 214),
      BYTE_FIELD(P, MysticalSkillMax, 215),
      BYTE_FIELD(P, ThievingSkillMax, 216),
  };
  return fields;
}

// Our own duskmoor.dat record, 186 bytes.
const std::vector<Field<DuskmoorRecord>>& DuskmoorFields() {
  using D = DuskmoorRecord;
  // These fields leave no gaps: BankedArmourName at 133 takes 21 bytes and BankedWeaponName starts
  // at 154, down to the last byte at 185. Widening one field therefore moves all that follow it.
  static const std::vector<Field<D>> fields = {
      TEXT_FIELD(D, LogonName, 0, 50),
      INT32_FIELD(D, MoolaGold, 51),
      INT16_FIELD(D, MoolaGems, 55),
      INT16_FIELD(D, MoolaForestFights, 57),
      INT16_FIELD(D, MoolaHumanFights, 59),
      INT32_FIELD(D, RobbedBankDay, 61),
      INT32_FIELD(D, RobbedStoreDay, 65),
      INT32_FIELD(D, RobbedGymDay, 69),
      INT32_FIELD(D, RobbedCasinoDay, 73),
      INT32_FIELD(D, RobbedUnderGroundDay, 77),
      INT32_FIELD(D, LotteryDay, 81),
      INT16_FIELD(D, VisitDay, 85),
      INT16_FIELD(D, TimesOnToday, 87),
      INT32_FIELD(D, BoughtHitPoints, 89),
      INT32_FIELD(D, BoughtStrength, 93),
      INT32_FIELD(D, BoughtCharm, 97),
      INT32_FIELD(D, BoughtDefense, 101),
      INT32_FIELD(D, BoughtMystical, 105),
      INT32_FIELD(D, BoughtThieving, 109),
      INT32_FIELD(D, BoughtDeathKnight, 113),
      INT32_FIELD(D, BoughtExperience, 117),
      INT32_FIELD(D, BoughtGems, 121),
      INT32_FIELD(D, BoughtForestFights, 125),
      INT32_FIELD(D, BoughtHumanFights, 129),
      TEXT_FIELD(D, BankedArmourName, 133, 20),
      TEXT_FIELD(D, BankedWeaponName, 154, 20),
      INT16_FIELD(D, BankedArmourNumber, 175),
      INT16_FIELD(D, BankedWeaponNumber, 177),
      INT32_FIELD(D, WellDay, 179),
      INT16_FIELD(D, KnownTimesWon, 183),
      BYTE_FIELD(D, MarkedForDeletion, 185),
  };
  return fields;
}

// A different value at every byte of the record (37 is odd, so no two of 256 agree).
uint8_t Pattern(size_t i, uint8_t seed) { return static_cast<uint8_t>(i * 37 + seed); }

// Decodes without the record's own accessors, so that the two can be held against each other. The
// signed casts bring back negative numbers: FE FF is 65534 unsigned and becomes -2, while a single
// byte FF stays 255.
int64_t LittleEndian(const uint8_t* bytes, Kind type) {
  switch (type) {
    case Kind::Byte: return bytes[0];
    case Kind::Int16: return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
    case Kind::Int32:
      // Each byte is widened to unsigned before the shift; a plain uint8_t becomes an int, and a
      // top byte of 0x80 or more shifted by 24 would run into its sign bit.
      return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                  static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    case Kind::Text: break;
  }
  return 0;
}

// Guards the table itself before it is used to judge the records: the count catches a dropped row,
// and the running end catches rows that overlap or are out of order. Gaps are allowed.
template <typename Record>
void ExpectOwnTableIsWhole(const std::vector<Field<Record>>& fields, size_t size, size_t count) {
  ASSERT_EQ(fields.size(), count);
  size_t end = 0;
  for (const auto& f : fields) {
    EXPECT_GE(f.Offset, end) << f.Name << " overlaps the field before it";
    end = f.Offset + f.Width();
  }
  // Less than size is fine: the last player field ends at 217 of 236 bytes, and the rest has no
  // name.
  EXPECT_LE(end, size);
}

// Every byte of the image differs; each field must read exactly its own bytes, in order.
template <typename Record>
void ExpectEveryFieldDecodes(const std::vector<Field<Record>>& fields) {
  Record r;
  // Neighbouring bytes differ, so a getter that is off by one byte or takes them in the wrong
  // order gives another number.
  for (size_t i = 0; i < Record::Size; ++i) r.Bytes[i] = Pattern(i, 11);
  // A text's length byte says the whole room is used, so a field read one short shows.
  for (const auto& f : fields)
    if (f.Type == Kind::Text) r.Bytes[f.Offset] = static_cast<uint8_t>(f.Room);
  for (const auto& f : fields) {
    if (f.Type == Kind::Text) {
      // Built from a pointer and a length, so a zero byte in the pattern does not end the text
      // early.
      std::string want(reinterpret_cast<const char*>(&r.Bytes[f.Offset + 1]), f.Room);
      EXPECT_EQ(f.GetText(r), want) << f.Name;
    } else {
      EXPECT_EQ(f.GetNumber(r), LittleEndian(&r.Bytes[f.Offset], f.Type)) << f.Name;
    }
  }
}

// Each field written over a patterned image lands on its own bytes, little-endian; every
// byte of no field keeps the pattern.
template <typename Record>
void ExpectEveryFieldEncodes(const std::vector<Field<Record>>& fields) {
  Record r;
  for (size_t i = 0; i < Record::Size; ++i) r.Bytes[i] = Pattern(i, 11);
  // Wider than a byte, so that -1 cannot be mistaken for a value a field might hold.
  std::vector<int> want(Record::Size, -1);  // -1: the pattern stays
  for (const auto& f : fields) {
    if (f.Type == Kind::Text) {
      std::string text;
      // Seed 200 against the background's 11 makes every written character differ from the byte it
      // replaces, so one that was not written shows.
      for (size_t k = 0; k < f.Room; ++k) text += static_cast<char>(Pattern(f.Offset + 1 + k, 200));
      f.SetText(r, text);
      // The text fills its room exactly, so the length byte must equal Room.
      want[f.Offset] = static_cast<int>(f.Room);
      for (size_t k = 0; k < f.Room; ++k) want[f.Offset + 1 + k] = static_cast<uint8_t>(text[k]);
    } else {
      uint8_t bytes[4];
      for (size_t k = 0; k < f.Width(); ++k) bytes[k] = Pattern(f.Offset + k, 200);
      // The wanted bytes come first and the number is made from them. Gold at 109 gets 89 AE D3
      // F8, which is -120344951, and its setter must lay down those four bytes again.
      f.SetNumber(r, LittleEndian(bytes, f.Type));
      for (size_t k = 0; k < f.Width(); ++k) want[f.Offset + k] = bytes[k];
    }
  }
  // Compared only after all fields are set, so a setter that strays into a gap is caught as well
  // as one that misses its own bytes.
  for (size_t i = 0; i < Record::Size; ++i) {
    int expected = want[i] < 0 ? Pattern(i, 11) : want[i];
    EXPECT_EQ(r.Bytes[i], expected) << "byte " << i << (want[i] < 0 ? " (no field)" : "");
  }
  // And each reads back what was written.
  for (const auto& f : fields) {
    if (f.Type == Kind::Text) {
      EXPECT_EQ(f.GetText(r).size(), f.Room) << f.Name;
    } else {
      EXPECT_EQ(f.GetNumber(r), LittleEndian(&r.Bytes[f.Offset], f.Type)) << f.Name;
    }
  }
}

TEST(RecordFields, PlayerRecordEveryFieldAtItsOffsetAndWidth) {
  // The sizes are literals on purpose of comparison: tested against Record::Size alone, a changed
  // record would agree with itself.
  EXPECT_EQ(PlayerRecord::Size, 236u);
  EXPECT_EQ(sizeof(PlayerRecord{}.Bytes), 236u);
  // The table is checked first, since the two checks after it take its offsets and widths as
  // given.
  ExpectOwnTableIsWhole(PlayerFields(), 236, 27);
  ExpectEveryFieldDecodes(PlayerFields());
  ExpectEveryFieldEncodes(PlayerFields());
}

TEST(RecordFields, DuskmoorRecordEveryFieldAtItsOffsetAndWidth) {
  EXPECT_EQ(DuskmoorRecord::Size, 186u);
  EXPECT_EQ(sizeof(DuskmoorRecord{}.Bytes), 186u);
  ExpectOwnTableIsWhole(DuskmoorFields(), 186, 31);
  ExpectEveryFieldDecodes(DuskmoorFields());
  ExpectEveryFieldEncodes(DuskmoorFields());
}

}  // namespace
