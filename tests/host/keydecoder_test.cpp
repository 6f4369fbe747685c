/*
 * Feeds raw terminal bytes to a host::KeyDecoder and compares the codes it hands out with the PC
 * key codes expected. Decode builds a fresh decoder for each check, so a half-read sequence cannot
 * leak from one row into the next. The table holds what the bytes alone decide; the second test
 * holds what depends on a pause after them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keydecoder.h"

namespace {

// All bytes go in before the first key is taken, so the decoder has to queue: "x\x1b[21~y" comes
// back as four numbers, 'x', 0, 0x44, 'y'. The pause, if asked for, is signalled once, after the
// last byte.
std::vector<int> Decode(const std::string& bytes, bool timeoutAfter = false) {
  host::KeyDecoder d;
  // Through unsigned char, the byte 0xC3 is 195, not the -61 a signed char would give.
  for (unsigned char b : bytes) d.Feed(b);
  if (timeoutAfter) d.Timeout();
  std::vector<int> keys;
  while (d.KeyWaiting()) keys.push_back(d.TakeKey());
  return keys;
}

struct KeyCase {
  const char* name;
  // A string with its own length, since some rows hold a NUL; those pass the length explicitly, as
  // a bare literal would end at the NUL.
  std::string bytes;
  // An extended key takes two entries, 0 and then its code; an empty list means the bytes yield no
  // key.
  std::vector<int> keys;
};

TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
  // Some literals are split after an escape because \x takes every hex digit that follows: "\x1bd"
  // would be one oversized character, not ESC and 'd'.
  const KeyCase cases[] = {
      {"F1 (SS3)", "\x1bOP", {0, 0x3B}},
      {"F4 (SS3)", "\x1bOS", {0, 0x3E}},
      {"F1 (Linux console)", "\x1b[[A", {0, 0x3B}},
      {"F5 (Linux console)", "\x1b[[E", {0, 0x3F}},
      {"F5", "\x1b[15~", {0, 0x3F}},
      {"F6", "\x1b[17~", {0, 0x40}},
      {"F7", "\x1b[18~", {0, 0x41}},
      {"F8", "\x1b[19~", {0, 0x42}},
      {"F9", "\x1b[20~", {0, 0x43}},
      {"F10", "\x1b[21~", {0, 0x44}},
      {"F11", "\x1b[23~", {0, 0x85}},
      {"F12", "\x1b[24~", {0, 0x86}},
      {"Shift+F6", "\x1b[17;2~", {0, 0x59}},
      {"Ctrl+F1", "\x1b[1;5P", {0, 0x5E}},
      {"Alt+F10", "\x1b[21;3~", {0, 0x71}},
      {"Home (CSI H)", "\x1b[H", {0, 0x47}},
      {"Home (SS3 H)", "\x1bOH", {0, 0x47}},
      {"Home (1~)", "\x1b[1~", {0, 0x47}},
      {"Home (7~)", "\x1b[7~", {0, 0x47}},
      {"End (CSI F)", "\x1b[F", {0, 0x4F}},
      {"End (4~)", "\x1b[4~", {0, 0x4F}},
      {"Up", "\x1b[A", {0, 0x48}},
      {"Down (application mode)", "\x1bOB", {0, 0x50}},
      {"Right", "\x1b[C", {0, 0x4D}},
      {"Left", "\x1b[D", {0, 0x4B}},
      {"Ctrl+Up", "\x1b[1;5A", {0, 0x48}},
      {"Delete", "\x1b[3~", {0, 0x53}},
      {"Page Down", "\x1b[6~", {0, 0x51}},
      {"Alt+D", "\x1b" "d", {0, 0x20}},
      {"Alt+Shift+D", "\x1b" "D", {0, 0x20}},
      {"Alt+Q", "\x1bq", {0, 0x10}},
      {"Alt+M", "\x1bm", {0, 0x32}},
      {"Alt+1", "\x1b" "1", {0, 0x78}},
      {"plain text", "aZ9 ", {'a', 'Z', '9', ' '}},
      {"Enter and Ctrl keys", "\r\x03", {13, 3}},
      {"terminal Backspace", "\x7f", {8}},
      {"two keys in one read", "x\x1b[21~y", {'x', 0, 0x44, 'y'}},
      {"ESC then a sequence", "\x1b\x1b[17~", {27, 0, 0x40}},
      {"unknown sequence dropped", "\x1b[99~k", {'k'}},
      {"bracketed paste mark dropped", "\x1b[200~", {}},
      {"UTF-8 e acute", "\xc3\xa9", {0x82}},
      {"UTF-8 double line", "\xe2\x95\x90", {0xCD}},
      {"UTF-8 without a code page 437 glyph", "\xe2\x82\xac" "a", {'a'}},
      {"stray continuation byte", "\x80" "b", {'b'}},
      // A NUL typed (Ctrl-Space, Ctrl-@) is no key, and never the start of an extended one.
      {"NUL then C is C, not F9", std::string("\0C", 2), {'C'}},
      {"NUL then D is D, not F10", std::string("\0D", 2), {'D'}},
      {"NUL then a blank is a blank, not Alt+D", std::string("\0 ", 2), {' '}},
      {"NUL alone", std::string("\0", 1), {}},
      {"NUL between the keys of a sequence", std::string("\x1b[2\0" "0~", 6), {0, 0x43}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, LoneEscapeIsTheEscapeKeyOnlyAfterThePause) {
  // Without the pause, ESC may still be the start of a sequence, so nothing is handed out yet.
  EXPECT_EQ(Decode("\x1b"), std::vector<int>{});
  EXPECT_EQ(Decode("\x1b", true), std::vector<int>{27});
  // An unfinished sequence is not a key at all.
  EXPECT_EQ(Decode("\x1b[1", true), std::vector<int>{});
}

}  // namespace
