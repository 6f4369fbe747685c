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
  NotAllSaved,    // search pass done, but a record edited on the form could not be saved
  FileMissing,    // no duskmoor.dat at start
  FileFailed,     // duskmoor.dat could not be opened
  ReadFailed,     // duskmoor.dat could not be read during the search
  NodeRunning,    // a node runs the door: the file was not touched
  LinkRefused,    // duskmoor.dat is a link the ownership rule does not follow
  PackMissing,    // duskmoor.dat vanished before the pack
  PackFailed,     // the pack failed; the old file stands
  Stopped,        // a signal or Ctrl-C ended the search or the pack part way
  KeyboardGone,   // the terminal went away mid-run (or a signal came at a prompt)
};

// The program's exit status for a run that ended so: 0 when it did what the sysop asked,
// 1 when something failed, 2 when it was stopped or lost its terminal before it was done.
int ExitCode(RunEnd end);
constexpr int kExitFailed = 1;
constexpr int kExitStopped = 2;

struct EditorSetup {
  std::string Directory = ".";
};

RunEnd RunEditor(Console& console, const EditorSetup& setup = {});

// A number as the sysop types it: leading blanks, an optional sign, decimal digits or "$"
// and hexadecimal digits, nothing after. nullopt for anything else.
std::optional<int64_t> ParseNumber(const std::string& text);

}  // namespace editor
