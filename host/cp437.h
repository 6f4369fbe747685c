// Code page 437, the PC's character set, as the glyphs a UTF-8 terminal draws.
#pragma once
#include <cstdint>
#include <string_view>

namespace host {

// Code page 437 glyph as UTF-8. Control bytes show as their PC glyphs (1 = smiling face ...);
// 0 and 255 show as a blank.
std::string_view Cp437ToUtf8(uint8_t c);
// The code page 437 byte for a Unicode code point, or -1 when the page has no such glyph.
int UnicodeToCp437(uint32_t codePoint);

}  // namespace host
