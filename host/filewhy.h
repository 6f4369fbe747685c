// Why a file could not be used, in words a sysop can act on: the path as it is on disk,
// made absolute (a BBS starts the door in a folder of its own choosing), and the system's
// reason for the failure.
#pragma once
#include <string>

#include "host/fileopen.h"

namespace host {

// The path from the root: relative paths are taken from the current folder.
std::string AbsolutePath(const std::string& path);
// The reason for an open or write of path that failed with err: the system's text
// (strerror) for it, or, when OpenFile refused what it found (EINVAL), what is at the name
// instead of a plain file of its own ("Is a directory", "Is a FIFO, not a file", ...).
std::string WhyFailed(const std::string& path, int err);
// Why path cannot be read as a small text file under rule, looked at now: the system's
// reason, or that it is larger than such a file can be. Empty when it can be read.
std::string WhyNotReadable(const std::string& path, NameRule rule, const TextLimits& limits = kSmallTextLimits);
// "PATH: REASON", with PATH absolute.
std::string FileCause(const std::string& path, const std::string& reason);

}  // namespace host
