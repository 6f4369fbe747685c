#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/keydecoder.h"
#include "tests/support/terminal_view.h"

namespace {

using namespace terminal_view;

TEST(Cp437, TheDoorsGlyphsAreThePcsGlyphs) {
  ASSERT_EQ(PcGlyphs().size(), 256u);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(CodePoints(std::string(host::Cp437ToUtf8(static_cast<uint8_t>(b)))), std::vector<uint32_t>{PcGlyphs()[b]})
        << "byte " << b;
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  EXPECT_EQ(host::Cp437ToUtf8(0xCD), "\xe2\x95\x90");  // double horizontal line
  EXPECT_EQ(host::Cp437ToUtf8(0xFE), "\xe2\x96\xa0");  // small filled square
  EXPECT_EQ(host::Cp437ToUtf8(0x01), "\xe2\x98\xba");  // smiling face
  EXPECT_EQ(host::Cp437ToUtf8('A'), "A");
  EXPECT_EQ(host::Cp437ToUtf8(0), " ");
  // Distinct glyphs for 1..254 (control bytes included): typing each gives the byte back.
  for (int b = 1; b < 255; ++b) {
    host::KeyDecoder d;
    for (unsigned char ch : host::Cp437ToUtf8(static_cast<uint8_t>(b))) d.Feed(ch);
    ASSERT_TRUE(d.KeyWaiting()) << b;
    EXPECT_EQ(d.TakeKey(), b) << b;
  }
}

}  // namespace
