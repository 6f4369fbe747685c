// dmedit: the sysop's offline editor for duskmoor.dat. It finds players by all or part of
// their logon name, edits one record at a time on a full-screen form, and packs the file,
// dropping the records marked for deletion.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "editor/editfile.h"
#include "editor/screen.h"
#include "records/records.h"

namespace editor {

// How a run ended, for the program and for tests.
enum class RunEnd {
  Quit,           // empty search text
  Farewell,       // search pass done (and the pack, if one was asked for and done)
  FileMissing,    // no duskmoor.dat at start
  FileFailed,     // duskmoor.dat could not be opened
  NodeRunning,    // a node runs the door: the file was not touched
  LinkRefused,    // duskmoor.dat is a link the ownership rule does not follow
  PackMissing,    // duskmoor.dat vanished before the pack
  PackFailed,     // the pack failed; the old file stands
  KeyboardGone,   // the terminal went away mid-run
};

struct EditorSetup {
  std::string Directory = ".";
  FileOps* Ops = nullptr;  // null: the real system calls
};

RunEnd RunEditor(Console& console, const EditorSetup& setup = {});

// A number as the sysop types it: leading blanks, an optional sign, decimal digits or "$"
// and hexadecimal digits, nothing after. nullopt for anything else.
std::optional<int64_t> ParseNumber(const std::string& text);

}  // namespace editor
