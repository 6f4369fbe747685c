// Little-endian fields inside a fixed byte image. Records are kept as the bytes on disk, so
// whatever the host game stores in bytes we do not name passes through untouched.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Where a counted text lies in a record: its length byte, then `Room` bytes of room.
struct TextField {
  size_t Offset;
  size_t Room;
  // The text inside a record's bytes, read as GetText reads it but without a copy.
  std::string_view In(const uint8_t* record) const {
    size_t len = record[Offset];
    if (len > Room) len = Room;
    return std::string_view(reinterpret_cast<const char*>(record + Offset + 1), len);
  }
};

// A little-endian 32-bit number inside a record's bytes, for a pass over many records in
// place.
struct Int32Field {
  size_t Offset;
  int32_t In(const uint8_t* record) const {
    const uint8_t* b = record + Offset;
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
  }
  void Set(uint8_t* record, int32_t v) const {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) record[Offset + i] = static_cast<uint8_t>(u >> (8 * i));
  }
};

template <size_t N>
struct ByteImage {
  std::array<uint8_t, N> Bytes{};

  uint8_t GetU8(size_t off) const { return Bytes[off]; }
  void SetU8(size_t off, uint8_t v) { Bytes[off] = v; }
  int16_t GetI16(size_t off) const {
    return static_cast<int16_t>(static_cast<uint16_t>(Bytes[off] | (Bytes[off + 1] << 8)));
  }
  void SetI16(size_t off, int16_t v) {
    auto u = static_cast<uint16_t>(v);
    Bytes[off] = static_cast<uint8_t>(u);
    Bytes[off + 1] = static_cast<uint8_t>(u >> 8);
  }
  int32_t GetI32(size_t off) const {
    uint32_t u = static_cast<uint32_t>(Bytes[off]) | (static_cast<uint32_t>(Bytes[off + 1]) << 8) |
                 (static_cast<uint32_t>(Bytes[off + 2]) << 16) | (static_cast<uint32_t>(Bytes[off + 3]) << 24);
    return static_cast<int32_t>(u);
  }
  void SetI32(size_t off, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) Bytes[off + i] = static_cast<uint8_t>(u >> (8 * i));
  }
  // A counted string: one length byte, then room for `room` characters. A length byte larger
  // than the room (a damaged record) reads as the whole room.
  std::string GetText(size_t off, size_t room) const {
    size_t len = Bytes[off];
    if (len > room) len = room;
    return std::string(reinterpret_cast<const char*>(&Bytes[off + 1]), len);
  }
  // Longer texts are cut to the room; the bytes after the text are left as they were.
  void SetText(size_t off, size_t room, const std::string& s) {
    size_t len = s.size() < room ? s.size() : room;
    Bytes[off] = static_cast<uint8_t>(len);
    for (size_t i = 0; i < len; ++i) Bytes[off + 1 + i] = static_cast<uint8_t>(s[i]);
  }
};

#define DM_BYTE(name, off) \
  uint8_t name() const { return GetU8(off); } \
  void Set##name(uint8_t v) { SetU8(off, v); }
#define DM_INT16(name, off) \
  int16_t name() const { return GetI16(off); } \
  void Set##name(int16_t v) { SetI16(off, v); }
#define DM_INT32(name, off) \
  static constexpr Int32Field name##Field{off}; \
  int32_t name() const { return GetI32(off); } \
  void Set##name(int32_t v) { SetI32(off, v); }
#define DM_TEXT(name, off, room) \
  static constexpr TextField name##Field{off, room}; \
  std::string name() const { return GetText(off, room); } \
  void Set##name(const std::string& v) { SetText(off, room, v); }
