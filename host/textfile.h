// Text files as the DOS programs kept them: lines ended by CR LF when we write them, either
// CR LF or bare LF when we read. Names are found without regard to case, as DOS did. Every
// open goes through host/fileopen.h: the files written here must be regular files under
// their own name, the files read are bounded.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/fileopen.h"

namespace host {

// The path of an existing entry whose name matches the last component of `path` without
// regard to case (the directory part is taken as given). Returns `path` itself when
// something is at exactly that name or when nothing matches.
std::string FindCaseBlind(const std::string& path);
// The same for every component of the path, the directories leading to the file too.
// Components that match nothing, and everything after them, are kept as given.
std::string FindCaseBlindPath(const std::string& path);
// ReadTextFile of FindCaseBlind(path), taking its look before the open from the search's, and
// NotFound without an open when nothing is at the name under any case.
ReadResult ReadTextFileCaseBlind(const std::string& path, NameRule rule, const TextLimits& limits, std::string* data);

// Logs are made readable by the BBS's user and group only (the umask may take more away):
// they name callers, and no one else has reason to read them.
constexpr mode_t kLogFileMode = 0660;

// Appends one line and CR LF; false when the file cannot be opened or written. Without
// `create` a missing file is not made: the line is dropped. A file it makes has kLogFileMode.
bool AppendLine(const std::string& path, const std::string& line, bool create = true);
// AppendLine for a file that gets line after line through a run (the door's log): the
// descriptor is kept from one line to the next, so a line costs a look at the name and a
// write. The kept descriptor is written only while the name is still that same file, a
// regular file under this one name (what the open would accept); anything else there (the
// log rotated or removed, another file or a link put in its place, a second name) and the
// name is opened afresh, as AppendLine opens it. A file found under another case is never
// kept. One file is kept at a time.
bool AppendLineKeptOpen(const std::string& path, const std::string& line, bool create = true);
// Closes the descriptor AppendLineKeptOpen keeps, if any.
void CloseKeptLineFile();

struct TextLines {
  std::vector<std::string> Lines;  // without their ends
  std::string LineEnd;             // that of the first line, as LineEndOf gives it
};
// The lines of the file; nullopt when it cannot be opened or read, or goes beyond `limits`.
std::optional<TextLines> ReadTextLines(const std::string& path, NameRule rule,
                                       const TextLimits& limits = kSmallTextLimits);
std::optional<std::vector<std::string>> ReadLines(const std::string& path, NameRule rule = NameRule::MayBeLink,
                                                  const TextLimits& limits = kSmallTextLimits);
// Writes the lines, each with CR LF, replacing the file; false on any failure.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines);
// The same with the given line end after each line.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines, const std::string& lineEnd);
// "\n" when the file's first line ends in a bare LF, otherwise "\r\n" (also for a file
// that is missing, cannot be read or has no line end at all).
std::string LineEndOf(const std::string& path);
// `name` in the folder of the file that a symbolic link at `path` leads to (every link on the
// way followed), or `name` as given when `path` is no symbolic link or leads nowhere.
std::string BesideLinkedFile(const std::string& path, const std::string& name);
// Size in bytes, or -1 when the file does not exist.
int64_t FileSize(const std::string& path);
// True when anything is at the name: a file, a link (even one leading nowhere), a FIFO.
bool FileExists(const std::string& path);
// Creates an empty file, or empties an existing one.
bool TruncateFile(const std::string& path);
// Creates an empty file (kLogFileMode) when nothing is at the name; an existing one is left
// as it is.
bool CreateIfMissing(const std::string& path);
// Empties the file when it holds more than `bytes`; true when it was emptied.
bool EmptyIfLarger(const std::string& path, int64_t bytes);

}  // namespace host
