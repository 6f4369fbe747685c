// The add-on's configuration file duskmoor.1 and the host game's per-node info file.
#pragma once
#include <string>
#include <vector>

#include "game/realm.h"

// Settings from the lines of duskmoor.1. Line 1 is not used, line 2 is the host game's
// directory, lines 3 to 32 each give one number as their first word (anything else, or a
// missing line, gives 0). The file is read strictly line by line: an empty line gives 0 for
// its own setting and does not pull the following values forward.
RealmSettings ParseRealmConfig(const std::vector<std::string>& lines);
// The host game's directory as a plain prefix: "\" read as "/", trailing blanks dropped,
// and a "/" added when it does not end in one (an empty directory stays empty).
std::string DirectoryPrefix(const std::string& dir);

// HostGameDir + "info." + node number.
std::string InfoFilePath();
// Reads the info file into Realm.InfoLines (each cut to 50 characters, the file itself kept
// whole in Realm.InfoFileText) and sets Realm.InfoFilePresent. A file that exists but cannot be read counts as absent, so it is
// never written back empty over the host game's own.
void ReadInfoFile();
// The caller the info file names: lines 7 and 8 joined by a blank, exactly as written.
std::string InfoFileCaller();
// The host game leaves its info file behind after the call it was made for. It is this
// call's when it names the drop file's caller (letter case and runs of blanks aside).
bool InfoFileIsThisCallers();
// Forgets the info file read, as if there were none: it is neither used nor written back.
void ForgetInfoFile();
// Writes the info file back as it was read, with the lines of Realm.InfoLines[1..14] that
// the door changed put in; false when it could not be written.
bool WriteInfoFile();
