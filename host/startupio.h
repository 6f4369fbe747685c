// What the door asks of the system besides its lines and files: the folder it works in, the
// help text on standard output, a descriptor let go.
#pragma once
#include <string>

namespace host {

// Makes path the current folder; false with the system's reason in *why.
bool EnterFolder(const std::string& path, std::string* why);
// The current folder; empty when the system cannot say.
std::string CurrentFolder();
// A folder is at path (a link to one counts).
bool IsFolder(const std::string& path);
// Writes all of text to fd, waiting as long as it takes; false when a write fails.
bool WriteAll(int fd, const std::string& text);

}  // namespace host
