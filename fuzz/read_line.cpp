// DoorReadLine fed any bytes by a caller who hangs up at the end: every line it returns is
// what the keys make of it (an escape sequence is one ESC, Enter ends the line, backspace or
// DEL takes back one character, at most 255 characters are kept), and the run ends through
// the hang-up, never a hang.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/caller.h"
#include "door/console.h"
#include "door/exit.h"
#include "fuzz/fuzz_support.h"
#include "host/wait.h"
#include "tests/support/doubles.h"
#include "host/seams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static host::TestWaiter waiter;
  host::Seam.Sleeper = &waiter;
  DoorConsoleReset();
  CallerInfo = CallerInfoRecord{};
  fuzz::ScriptLink link(data, size);
  fuzz::HangUpGuard guard(link);
  Door.Link = &link;
  Door.Guard = &guard;
  Door.ForceRemote = true;  // the caller's keys count, as on any remote call

  // The keys the bytes make: an escape sequence is one ESC (ESC [ parameters and a final
  // byte, ESC [ [ and one byte, ESC O and one byte, ESC and one printable byte); a control
  // byte inside one ends it and is a key of its own.
  auto printable = [](uint8_t b) { return b >= 0x20 && b <= 0x7e; };
  std::vector<uint8_t> keys;
  for (size_t i = 0; i < size;) {
    const uint8_t k = data[i++];
    keys.push_back(k);
    if (k != 27) continue;
    auto next = [&]() -> int { return i < size && printable(data[i]) ? data[i++] : -1; };
    const int b = next();
    if (b == 'O') {
      next();
    } else if (b == '[') {
      for (int n = 0; n < 16; ++n) {
        const int p = next();
        if (p < 0 || (p >= 0x40 && !(n == 0 && p == '['))) break;
        if (p == '[') {
          next();
          break;
        }
      }
    }
  }
  // What the keys should make.
  std::vector<std::string> expected;
  std::string line;
  for (uint8_t k : keys) {
    if (k == 8 || k == 127) {
      if (!line.empty()) line.pop_back();
    } else if (k == 13) {
      expected.push_back(line);
      line.clear();
    } else if (line.size() < 255) {
      line += static_cast<char>(k);
    }
  }

  std::vector<std::string> got;
  bool ended = false;
  try {
    for (;;) got.push_back(DoorReadLine());
  } catch (const ProgramEnd&) {
    ended = true;
  }
  if (!ended || !link.Exhausted()) std::abort();
  if (got != expected) std::abort();
  // Every key read was echoed or answered; nothing more than a few bytes per key.
  if (link.Sent() > 64 * (size + 1)) std::abort();
  Door.Link = nullptr;
  DoorConsoleReset();
  host::Seam.Sleeper = nullptr;
  return 0;
}
