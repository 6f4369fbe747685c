// The BBS drop files: seven formats of DOS-era BBSes plus DOOR32.SYS. Each reader fills
// CallerInfo and Door.AnsiMode, or gives back the start-up stop text that ends the program.
// Names are found without regard to letter case; lines may end in CR LF or bare LF.
#pragma once
#include <cstdint>
#include <string>

#include "records/text.h"

namespace dropfile {
using ::UpperCase;
std::string TrimBlanks(const std::string& text);  // leading and trailing blanks
}  // namespace dropfile
// A decimal number with an optional sign and nothing else; false for anything else.
bool ParseDecimal(const std::string& text, int64_t* value);
// The directory with a separator appended unless it ends in one: a backslash when the text
// is written with backslashes, else a slash. An empty text becomes the root.
std::string WithSeparator(const std::string& dir);
// Where the named file of dir is on this system: backslashes read as slashes, the name
// matched without regard to case.
std::string DropFilePath(const std::string& dir, const std::string& name);
// True when the path is not empty and the file can be opened.
bool DropFileExists(const std::string& path);

// What DOOR32.SYS says about the line; the other formats leave it as it is.
struct DropFileLine {
  bool FromDoor32 = false;
  int32_t CommType = 0;  // 0 local, 1 serial, 2 telnet
  int32_t Handle = -1;
};

// The node n of a file named DORINFOn.DEF (any letter case); 0 for any other name.
int DorinfoNode(const std::string& fileName);
// True for the BBS types there is a reader for (upper case, the whole text).
bool KnownBbsType(const std::string& upperType);
// Runs the reader of upperType on dir (which ends in a separator). Empty on success, else
// the stop text (without the leading mark). A fileName that is not empty is read instead of
// the format's own name (DORINFO2.DEF on node 2) and stands for it in the stop texts.
// On a stop, *cause (when given) names the file as it is on disk and why.
std::string ReadDropFile(const std::string& upperType, const std::string& dir, DropFileLine* line,
                         const std::string& fileName = "", std::string* cause = nullptr);

// The format's own file name for a BBS type ("DOOR.SYS" for GAP); "" for an unknown type.
const char* DropFileName(const std::string& upperType);
// The BBS type whose drop file has this name, in any letter case (GAP for door.sys, RBBS for
// any DORINFOn.DEF); "" for a name that is no drop file.
std::string DropFileType(const std::string& fileName);
// Where the drop file of upperType (or fileName, when not empty) in dir is on this system.
std::string DropFileReadPath(const std::string& upperType, const std::string& dir, const std::string& fileName);
// BBSes that write only the drop file a door asks for leave the others of earlier calls in
// the node's folder. The stop when the drop file at path was written clearly before another
// drop file beside it (the newest is named): it is then left from an earlier call, and the
// sysop is told which BBS type on line 1 of configName reads this call's file. "" when no
// other is newer; *cause (when given) tells how much older.
std::string StaleDropFileStop(const std::string& path, const std::string& configName, std::string* cause = nullptr);
// How much later another drop file must be written to count as a later call's: files one
// call writes together are seconds apart at most.
constexpr int64_t kStaleDropFileSeconds = 60;

// The door configuration file: line 1 BbsType, line 2 DropFileDir (as written), lines 3 and
// 4 not used, line 5 LockedSpeed (0 = the caller's speed).
struct DoorConfigFile {
  std::string BbsType;
  std::string DropFileDir;
  int32_t LockedSpeed = 0;
};
enum class ConfigRead { Ok, OpenFailed, Malformed };
ConfigRead ReadDoorConfigFile(const std::string& path, DoorConfigFile* config);
