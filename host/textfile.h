// Text files as the DOS programs kept them: lines ended by CR LF when we write them, either
// CR LF or bare LF when we read. Names are found without regard to case, as DOS did.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The path of an existing file whose name matches the last component of `path` without
// regard to case (the directory part is taken as given). Returns `path` itself when it
// exists or when nothing matches.
std::string FindCaseBlind(const std::string& path);

// Appends one line and CR LF; false when the file cannot be opened or written. Without
// `create` a missing file is not made: the line is dropped.
bool AppendLine(const std::string& path, const std::string& line, bool create = true);
// All lines, without their ends; nullopt when the file cannot be opened.
std::optional<std::vector<std::string>> ReadLines(const std::string& path);
// Writes the lines, each with CR LF, replacing the file; false on any failure.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines);
// The same with the given line end after each line.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines, const std::string& lineEnd);
// "\n" when the file's first line ends in a bare LF, otherwise "\r\n" (also for a file
// that is missing or has no line end at all).
std::string LineEndOf(const std::string& path);
// Size in bytes, or -1 when the file does not exist.
int64_t FileSize(const std::string& path);
bool FileExists(const std::string& path);
// Creates an empty file, or empties an existing one.
bool TruncateFile(const std::string& path);

}  // namespace host
