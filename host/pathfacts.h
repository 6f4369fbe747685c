// What a set-up check says about a file, looked up without opening it: looking must change
// nothing a running node could feel (no descriptor on the realm, no lock, no new file).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The path as it is on disk (links and "." resolved); as given when it leads nowhere.
std::string RealPath(const std::string& path);

// The user's name from /etc/passwd, else "user N". Not getpwuid: in a static program that
// loads the system's name-service libraries at run time, which need not match ours.
std::string OwnerName(uint32_t uid);

struct PathFacts {
  bool Exists = false;     // something is at the name, a dangling link included
  bool IsLink = false;     // the last name is a symbolic link
  bool Reached = false;    // what the name leads to could be looked at
  bool IsRegular = false;  // a plain file
  bool IsFolder = false;
  bool IsCharDevice = false;  // a serial line, a terminal
  uint32_t Owner = 0;
  bool OwnedByOther = false;  // by another user than this process runs as
  bool Readable = false;      // by this process's user
  bool Writable = false;
  int Error = 0;       // errno of the failed look, when Reached is false
  int WriteError = 0;  // why it is not writable, when it is not
  int64_t ModifiedNs = 0;  // last written, in nanoseconds since 1970 (64-bit everywhere)
};
PathFacts LookAt(const std::string& path);
// Only what one stat(2) of the name, links followed, tells: Reached, IsRegular, IsFolder,
// IsCharDevice, Owner and ModifiedNs as LookAt gives them (or Error); the rest is left unset.
PathFacts StatAt(const std::string& path);

// The names in a folder ("." and ".." left out); empty when it cannot be listed.
std::vector<std::string> FolderNames(const std::string& folder);

// Whether this user may make a new file in the folder.
bool MayCreateIn(const std::string& folder);

// chdir(2); false with errno set.
bool ChangeFolder(const std::string& path);

}  // namespace host
