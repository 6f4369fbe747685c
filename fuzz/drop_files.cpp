// Every drop-file reader fed any file: the first input byte picks the format (and whether
// the file is written in lower case), the rest is the file. For PCBoard the second byte
// times four is the size of PCBOARD.SYS and USERS gets what follows. A reader either fills
// CallerInfo within its bounds or gives back one of its stop texts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/caller.h"
#include "door/console.h"
#include "door/dropfiles.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Format {
  const char* type;
  const char* file;
  const char* second;  // PCBoard's USERS
};
const Format kFormats[] = {
    {"GAP", "DOOR.SYS", nullptr},        {"DOOR32", "DOOR32.SYS", nullptr},
    {"PCB", "PCBOARD.SYS", "USERS"},     {"SF", "SFDOORS.DAT", nullptr},
    {"RBBS", "DORINFO1.DEF", nullptr},   {"WC", "CALLINFO.BBS", nullptr},
    {"TRIBBS", "TRIBBS.SYS", nullptr},   {"WWIV", "CHAIN.TXT", nullptr},
};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Format& f = kFormats[data[0] % 8];
  const bool lower = (data[0] & 0x80) != 0;
  ++data, --size;

  const std::string dir = fuzz::ScratchDir();
  for (const Format& g : kFormats) {
    for (const char* name : {g.file, g.second}) {
      if (name == nullptr) continue;
      unlink((dir + name).c_str());
      unlink((dir + Lower(name)).c_str());
    }
  }
  auto nameOf = [&](const char* n) { return dir + (lower ? Lower(n) : std::string(n)); };
  if (f.second != nullptr) {
    size_t split = 0;
    if (size > 0) {
      split = data[0] * size_t{4};  // PCBOARD.SYS is read as its first 128 bytes
      ++data, --size;
      if (split > size) split = size;
    }
    fuzz::WriteFile(nameOf(f.file), data, split);
    fuzz::WriteFile(nameOf(f.second), data + split, size - split);
  } else {
    fuzz::WriteFile(nameOf(f.file), data, size);
  }

  CallerInfo = CallerInfoRecord{};
  Door.AnsiMode = true;
  DropFileLine line;
  const std::string stop = ReadDropFile(f.type, dir, &line);
  if (stop.empty()) {
    // Each text field is one line of at most 255 characters; DORINFO1.DEF joins two.
    if (CallerInfo.UserName.size() > 255 * 2 + 1) std::abort();
    // A text reader takes whole lines; PCBOARD.SYS is a block of fixed fields of any bytes.
    if (f.second == nullptr && CallerInfo.UserName.find('\n') != std::string::npos) std::abort();
    if (line.FromDoor32 != (std::string(f.type) == "DOOR32")) std::abort();
  } else if (!StartsWith(stop, "ERROR: ") && !StartsWith(stop, "ERROR opening file:  ") &&
             !StartsWith(stop, "ERROR reading from file: ")) {
    std::fprintf(stderr, "unexpected stop text: %s\n", stop.c_str());
    std::abort();
  }
  return 0;
}
