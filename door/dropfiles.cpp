#include "door/dropfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "door/caller.h"
#include "door/console.h"
#include "host/fdio.h"
#include "host/fileopen.h"
#include "host/filewhy.h"
#include "host/pathfacts.h"
#include "host/textfile.h"

namespace dropfile {

std::string TrimBlanks(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

}  // namespace dropfile

using dropfile::TrimBlanks;

bool ParseDecimal(const std::string& text, int64_t* value) {
  auto n = ReadWrittenNumber(text, {});
  if (!n) return false;
  *value = n->Value();
  return true;
}

std::string WithSeparator(const std::string& dir) {
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir;
  bool dos = dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos;
  return dir + (dos ? '\\' : '/');
}

std::string DropFilePath(const std::string& dir, const std::string& name) {
  std::string path = dir + name;
  std::replace(path.begin(), path.end(), '\\', '/');
  // DOS names: the folders leading to the file are found without regard to case as well.
  return host::FindCaseBlindPath(path);
}

bool DropFileExists(const std::string& path) {
  if (path.empty()) return false;
  host::OpenFailure why = host::OpenFailure::None;
  int fd = host::OpenFile(path, O_RDONLY, 0, host::NameRule::MayBeLink, &why);
  if (fd >= 0) close(fd);
  // A FIFO or a device at the name is there, but is no file: it cannot be read.
  return fd >= 0 || why == host::OpenFailure::NotAFile;
}

namespace {

int16_t ClampInt16(int32_t v) {
  // A drop file giving more minutes than fit is taken as the most there can be, not wrapped
  // round to a negative time limit.
  return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// Reads a text drop file field by field, as a DOS program's text reads did.
class DropReader {
 public:
  explicit DropReader(std::string data) : d_(std::move(data)) {
    // A DOS end-of-file mark ends the text.
    size_t eof = d_.find('\x1a');
    if (eof != std::string::npos) d_.resize(eof);
  }
  bool Failed() const { return failed_; }
  // The first field that failed, for the sysop.
  const std::string& Failure() const { return failure_; }

  // The whole line, at most 255 characters; an exhausted file gives an empty text. Only LF
  // ends a line, with the CRs right before it: a CR inside a line is one of its bytes (a
  // password's raw MD5 holds one now and then).
  std::string Text() {
    size_t end = d_.find('\n', pos_);
    if (end == std::string::npos) end = d_.size();
    size_t last = end;
    while (last > pos_ && d_[last - 1] == '\r') --last;
    std::string s = d_.substr(pos_, std::min<size_t>(last - pos_, 255));
    pos_ = end < d_.size() ? end + 1 : end;
    return s;
  }
  void Skip() { Text(); }

  // Skips blanks and line ends, takes the next word (at most 32 bytes) as a signed decimal
  // number and skips the rest of its line. An exhausted file gives 0.
  int32_t Number() {
    std::string word;
    if (!Word(&word)) return 0;
    return WordAsNumber(word);
  }

  // DOOR32.SYS's emulation: a number, or the word some BBSes write for it.
  int32_t Emulation() {
    std::string word;
    if (!Word(&word)) return 0;
    static const char* const kWords[] = {"ASCII", "ANSI", "AVATAR", "RIP"};
    for (int32_t i = 0; i < 4; ++i)
      if (UpperCase(word) == kWords[i]) return i;
    return WordAsNumber(word);
  }

  // A number of seconds: WWIV writes a decimal part ("     600.00"), of which the whole part
  // counts.
  int32_t Seconds() {
    while (pos_ < d_.size() && static_cast<uint8_t>(d_[pos_]) <= 0x20) ++pos_;
    size_t end = pos_;
    while (end < d_.size() && static_cast<uint8_t>(d_[end]) > 0x20) ++end;
    const std::string word = d_.substr(pos_, end - pos_);
    size_t dot = word.find('.');
    int64_t whole = 0, fraction = 0;
    if (dot == std::string::npos || dot == 0 || !ParseDecimal(word.substr(0, dot), &whole) ||
        (dot + 1 < word.size() && (word[dot + 1] == '+' || word[dot + 1] == '-' ||
                                   !ParseDecimal(word.substr(dot + 1), &fraction))))
      return Number();
    Skip();
    if (whole < INT32_MIN || whole > INT32_MAX) {
      failed_ = true;
      return 0;
    }
    return static_cast<int32_t>(whole);
  }

  // The fourth character of the line as a digit (the 1 of COM1:); anything else gives 0.
  int16_t PortText() {
    std::string s = Text();
    if (s.size() < 4 || s[3] < '0' || s[3] > '9') return 0;
    return static_cast<int16_t>(s[3] - '0');
  }

  // Skips blanks and line ends and takes the next word (at most 32 bytes), then skips the
  // rest of its line; false when the file is exhausted.
  bool Word(std::string* word) {
    while (pos_ < d_.size() && static_cast<uint8_t>(d_[pos_]) <= 0x20) ++pos_;
    if (pos_ >= d_.size()) return false;
    while (pos_ < d_.size() && static_cast<uint8_t>(d_[pos_]) > 0x20 && word->size() < 32) *word += d_[pos_++];
    Skip();
    return true;
  }

  int32_t WordAsNumber(const std::string& word) {
    int64_t v = 0;
    if (!ParseDecimal(word, &v) || v < INT32_MIN || v > INT32_MAX) {
      if (!failed_) failure_ = "line " + std::to_string(line_) + " is not a whole number: '" + word + "'";
      failed_ = true;
      return 0;
    }
    return static_cast<int32_t>(v);
  }

  // Skips forward so the next field read is line n (lines counted from 1).
  void To(int n) {
    while (line_ + 1 < n) {
      Skip();
      ++line_;
    }
    ++line_;  // the field about to be read
  }

 private:
  std::string d_;
  size_t pos_ = 0;
  int line_ = 0;  // lines taken so far
  bool failed_ = false;
  std::string failure_;
};

struct TextFormat {
  const char* Keyword;
  const char* FileName;
  const char* ReadFailurePrefix;
  const char* ReadFailureText;
  void (*Read)(DropReader& r, DropFileLine* line);
};

void ReadDoorSys(DropReader& r, DropFileLine*) {
  r.To(1);
  CallerInfo.ComPort = r.PortText();
  r.To(2);
  if (CallerInfo.ComPort != 0)
    CallerInfo.ConnectSpeed = r.Number();
  else {
    CallerInfo.ConnectSpeed = 0;
    r.Skip();
  }
  r.To(4);
  CallerInfo.NodeNumber = ClampInt16(r.Number());
  r.To(10);
  CallerInfo.UserName = r.Text();
  r.To(15);
  CallerInfo.SecurityLevel = ClampInt16(r.Number());
  r.To(19);
  CallerInfo.TimeLimit = ClampInt16(r.Number());
  r.To(20);
  Door.AnsiMode = r.Text() == "GR";
}

void ReadDorinfo(DropReader& r, DropFileLine*) {
  r.To(4);
  CallerInfo.ComPort = r.PortText();
  r.To(5);
  CallerInfo.ConnectSpeed = r.Number();
  r.To(7);
  std::string first = r.Text();
  r.To(8);
  // Texts hold at most 255 characters, the joined name too.
  CallerInfo.UserName = (first + " " + r.Text()).substr(0, 255);
  r.To(10);
  // 1 on most writers, 2 on others; any graphics value but 0 is ANSI. Not a number: none.
  int64_t graphics = 0;
  Door.AnsiMode = ParseDecimal(TrimBlanks(r.Text()), &graphics) && graphics != 0;
  r.To(11);
  CallerInfo.SecurityLevel = ClampInt16(r.Number());
  r.To(12);
  CallerInfo.TimeLimit = ClampInt16(r.Number());
}

void ReadCallinfo(DropReader& r, DropFileLine*) {
  r.To(1);
  CallerInfo.UserName = r.Text();
  r.To(2);
  int64_t code = 0;
  if (!ParseDecimal(TrimBlanks(r.Text()), &code)) code = 0;
  switch (code) {
    case 0: CallerInfo.ConnectSpeed = 2400; break;
    case 1: CallerInfo.ConnectSpeed = 300; break;
    case 2: CallerInfo.ConnectSpeed = 1200; break;
    case 3: CallerInfo.ConnectSpeed = 9600; break;
    case 4: CallerInfo.ConnectSpeed = 19200; break;
    case 5: CallerInfo.ConnectSpeed = 0; break;
    default: break;  // unknown codes leave the speed as it was
  }
  r.To(4);
  CallerInfo.SecurityLevel = ClampInt16(r.Number());
  r.To(5);
  CallerInfo.TimeLimit = ClampInt16(r.Number());
  r.To(6);
  Door.AnsiMode = r.Text() == "COLOR";
  r.To(29);
  CallerInfo.ComPort = r.PortText();
  r.To(35);
  CallerInfo.NodeNumber = ClampInt16(r.Number());
}

void ReadSfdoors(DropReader& r, DropFileLine*) {
  r.To(2);
  CallerInfo.UserName = r.Text();
  r.To(5);
  CallerInfo.ConnectSpeed = r.Number();
  r.To(6);
  CallerInfo.ComPort = ClampInt16(r.Number());
  r.To(7);
  CallerInfo.TimeLimit = ClampInt16(r.Number());
  r.To(10);
  Door.AnsiMode = r.Text() == "TRUE";
  r.To(11);
  CallerInfo.SecurityLevel = ClampInt16(r.Number());
  r.To(24);
  CallerInfo.NodeNumber = ClampInt16(r.Number());
}

void ReadChain(DropReader& r, DropFileLine*) {
  r.To(3);
  CallerInfo.UserName = r.Text();
  r.To(11);
  CallerInfo.SecurityLevel = ClampInt16(r.Number());
  r.To(14);
  Door.AnsiMode = r.Text() == "1";
  r.To(16);
  CallerInfo.TimeLimit = ClampInt16(r.Seconds() / 60);
  r.To(20);
  CallerInfo.ConnectSpeed = r.Number();
  r.To(21);
  CallerInfo.ComPort = ClampInt16(r.Number());
}

void ReadTribbs(DropReader& r, DropFileLine*) {
  r.To(2);
  CallerInfo.UserName = r.Text();
  r.To(4);
  CallerInfo.SecurityLevel = ClampInt16(r.Number());
  r.To(6);
  Door.AnsiMode = r.Text() == "Y";
  r.To(7);
  CallerInfo.TimeLimit = ClampInt16(r.Number());
  r.To(11);
  CallerInfo.NodeNumber = ClampInt16(r.Number());
  r.To(12);
  CallerInfo.ComPort = ClampInt16(r.Number());
  r.To(13);
  CallerInfo.ConnectSpeed = r.Number();
}

void ReadDoor32(DropReader& r, DropFileLine* line) {
  r.To(1);
  int32_t comm = r.Number();
  r.To(2);
  int32_t handle = r.Number();
  r.To(3);
  int32_t speed = r.Number();
  r.To(6);
  CallerInfo.UserName = r.Text();  // the real name: the host game matches real names
  r.To(8);
  CallerInfo.SecurityLevel = ClampInt16(r.Number());
  r.To(9);
  CallerInfo.TimeLimit = ClampInt16(r.Number());
  r.To(10);
  Door.AnsiMode = r.Emulation() != 0;  // 1 ANSI; 2 to 4 are richer and include it
  r.To(11);
  CallerInfo.NodeNumber = ClampInt16(r.Number());
  // There is no port number in this format: the line is the handle of the comm type.
  CallerInfo.ComPort = 0;
  CallerInfo.ConnectSpeed = comm == 0 ? 0 : speed;
  if (line) {
    line->FromDoor32 = true;
    line->CommType = comm;
    line->Handle = handle;
  }
}

const TextFormat kTextFormats[] = {
    {"GAP", "DOOR.SYS", "ERROR: Could not read from file: ", "DOOR.SYS", ReadDoorSys},
    {"RBBS", "DORINFO1.DEF", "ERROR reading from file: ", "DORINFO1.DEF", ReadDorinfo},
    {"WC", "CALLINFO.BBS", "ERROR reading from file: ", "CALLINFO.BBS!", ReadCallinfo},
    {"SF", "SFDOORS.DAT", "ERROR reading from file: ", "SFDOORS.DAT!", ReadSfdoors},
    {"WWIV", "CHAIN.TXT", "ERROR reading from file: ", "CHAIN.TXT!", ReadChain},
    {"TRIBBS", "TRIBBS.SYS", "ERROR reading from file: ", "TRIBBS.SYS!", ReadTribbs},
    {"DOOR32", "DOOR32.SYS", "ERROR reading from file: ", "DOOR32.SYS!", ReadDoor32},
};

// A stop text naming the file as the command line gave it: the format's own name replaced.
std::string Renamed(const std::string& text, const char* ownName, const std::string& name) {
  std::string s = text;
  size_t at = s.find(ownName);
  if (!name.empty() && at != std::string::npos) s.replace(at, std::strlen(ownName), name);
  return s;
}

// What the sysop reads beside a stop on path: the path and the system's reason, looked at now.
void NoteCause(std::string* cause, const std::string& path, const std::string& failure = "") {
  if (!cause) return;
  std::string why = failure.empty() ? host::WhyNotReadable(path, host::NameRule::MayBeLink) : failure;
  *cause = host::FileCause(path, why.empty() ? "could not be read" : why);
}

std::string ReadTextDropFile(const TextFormat& f, const std::string& dir, DropFileLine* line,
                             const std::string& givenName, std::string* cause) {
  const std::string upperDir = UpperCase(dir);
  const std::string name = givenName.empty() ? f.FileName : givenName;
  const std::string shown = UpperCase(name);
  const std::string readFailure = Renamed(f.ReadFailureText, f.FileName, shown);
  std::string path = DropFilePath(dir, name);
  if (!DropFileExists(path)) {
    NoteCause(cause, path);
    return "ERROR: " + upperDir + shown + " not found!";
  }
  std::string data;
  switch (host::ReadWholeFile(path, &data)) {
    case host::FileReadResult::OpenFailed:
      NoteCause(cause, path);
      return "ERROR opening file:  " + upperDir + shown + "!";
    case host::FileReadResult::ReadFailed:
      NoteCause(cause, path);
      return f.ReadFailurePrefix + upperDir + readFailure;
    case host::FileReadResult::Ok: break;
  }
  DropReader r(std::move(data));
  f.Read(r, line);
  if (r.Failed()) {
    NoteCause(cause, path, r.Failure());
    return f.ReadFailurePrefix + upperDir + readFailure;
  }
  // A BBS writes DORINFOn.DEF for node n: the name is the only place the node is given.
  if (std::strcmp(f.Keyword, "RBBS") == 0) {
    int node = DorinfoNode(name);
    if (node > 0) CallerInfo.NodeNumber = static_cast<int16_t>(node);
  }
  return "";
}

int16_t Int16At(const std::string& b, size_t offset) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[offset]) | (static_cast<uint8_t>(b[offset + 1]) << 8));
}

// A fixed-width text field; some writers pad with NULs instead of blanks.
std::string FieldAt(const std::string& b, size_t offset, size_t width) {
  std::string s = b.substr(offset, width);
  size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return TrimBlanks(s);
}

std::string ReadPcboard(const std::string& dir, const std::string& givenName, std::string* cause) {
  const std::string upperDir = UpperCase(dir);
  // USERS is always found beside PCBOARD.SYS.
  const std::string sysName = givenName.empty() ? "PCBOARD.SYS" : UpperCase(givenName);
  std::string sysPath = DropFilePath(dir, givenName.empty() ? "PCBOARD.SYS" : givenName);
  if (!DropFileExists(sysPath)) return NoteCause(cause, sysPath), "ERROR: " + upperDir + sysName + " not found!";
  std::string usersPath = DropFilePath(dir, "USERS");
  if (!DropFileExists(usersPath)) return NoteCause(cause, usersPath), "ERROR: " + upperDir + "USERS not found!";

  // Only the block and the one record needed are read: USERS holds every user of the BBS.
  std::string sys;
  host::ReadResult got = host::ReadFilePart(sysPath, host::NameRule::MayBeLink, 0, 128, &sys);
  if (host::IsOpenFailure(got) && got != host::ReadResult::NotAFile)
    return NoteCause(cause, sysPath), "ERROR opening file:  " + upperDir + sysName + "!";
  if (got != host::ReadResult::Ok)
    return NoteCause(cause, sysPath, got == host::ReadResult::ReadFailed ? "shorter than 128 bytes" : ""),
           "ERROR reading from file: " + upperDir + sysName + "!";

  constexpr size_t kUserRecordSize = 400;
  int32_t record = Int16At(sys, 23);
  std::string user;
  // A record number below 1 still opens USERS; it fails in the read.
  const bool valid = record >= 1;
  got = host::ReadFilePart(usersPath, host::NameRule::MayBeLink, valid ? int64_t{record - 1} * kUserRecordSize : 0,
                           valid ? kUserRecordSize : 0, &user);
  if (!valid && got == host::ReadResult::Ok) got = host::ReadResult::ReadFailed;
  if (host::IsOpenFailure(got) && got != host::ReadResult::NotAFile)
    return NoteCause(cause, usersPath), "ERROR opening file:  " + upperDir + "USERS!";
  if (got != host::ReadResult::Ok)
    return NoteCause(cause, usersPath,
                     got == host::ReadResult::ReadFailed ? "no user record " + std::to_string(record) : ""),
           "ERROR reading from file: " + upperDir + "USERS!";

  Door.AnsiMode = sys[11] == 'Y';
  int64_t speed = 0;
  if (!ParseDecimal(FieldAt(sys, 18, 5), &speed)) speed = 0;  // "Local" and other words
  CallerInfo.ConnectSpeed = static_cast<int32_t>(speed);
  CallerInfo.UserName = FieldAt(sys, 84, 25);
  CallerInfo.TimeLimit = Int16At(sys, 109);
  CallerInfo.NodeNumber = static_cast<uint8_t>(sys[111]);
  CallerInfo.ComPort = static_cast<int16_t>(static_cast<uint8_t>(sys[125]) - 48);
  CallerInfo.SecurityLevel = static_cast<uint8_t>(user[107]);
  return "";
}

}  // namespace

int DorinfoNode(const std::string& fileName) {
  const std::string n = UpperCase(fileName);
  if (n.size() < 12 || n.compare(0, 7, "DORINFO") != 0 || n.compare(n.size() - 4, 4, ".DEF") != 0) return 0;
  const std::string digits = n.substr(7, n.size() - 11);
  int64_t v = 0;
  if (digits.empty() || digits[0] == '+' || digits[0] == '-' || !ParseDecimal(digits, &v) || v < 1 || v > INT16_MAX)
    return 0;
  return static_cast<int>(v);
}

namespace {
struct TypeFile {
  const char* Type;
  const char* File;
};
constexpr TypeFile kTypeFiles[] = {{"GAP", "DOOR.SYS"},       {"PCB", "PCBOARD.SYS"},   {"SF", "SFDOORS.DAT"},
                                   {"RBBS", "DORINFO1.DEF"},  {"WC", "CALLINFO.BBS"},   {"TRIBBS", "TRIBBS.SYS"},
                                   {"WWIV", "CHAIN.TXT"},     {"DOOR32", "DOOR32.SYS"}};
}  // namespace

const char* DropFileName(const std::string& upperType) {
  for (const TypeFile& f : kTypeFiles)
    if (upperType == f.Type) return f.File;
  return "";
}

std::string DropFileType(const std::string& fileName) {
  if (DorinfoNode(fileName) > 0) return "RBBS";
  const std::string upper = UpperCase(fileName);
  for (const TypeFile& f : kTypeFiles)
    if (upper == f.File) return f.Type;
  return "";
}

std::string DropFileReadPath(const std::string& upperType, const std::string& dir, const std::string& fileName) {
  return DropFilePath(dir, fileName.empty() ? DropFileName(upperType) : fileName);
}

std::string StaleDropFileStop(const std::string& path, const std::string& configName, std::string* cause) {
  const host::PathFacts ours = host::LookAt(path);
  if (!ours.Reached) return "";
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string ourName = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string newest;
  int64_t newestNs = ours.ModifiedNs + kStaleDropFileSeconds * 1000000000;
  for (const std::string& name : host::FolderNames(folder)) {
    if (name == ourName || DropFileType(name).empty()) continue;
    // DORINFOn.DEF is node n's: in a folder shared by the nodes, another node's is no sign.
    const int node = DorinfoNode(name);
    if (node > 0 && node != std::max(DorinfoNode(ourName), 1)) continue;
    const host::PathFacts other = host::LookAt(folder + name);
    if (!other.IsRegular || other.ModifiedNs <= newestNs) continue;
    newest = name;
    newestNs = other.ModifiedNs;
  }
  if (newest.empty()) return "";
  if (cause)
    *cause = host::RealPath(path) + " was written " + std::to_string((newestNs - ours.ModifiedNs) / 1000000000) +
             " seconds before " + host::RealPath(folder + newest);
  const std::string dir = UpperCase(folder);
  return "ERROR: " + dir + UpperCase(ourName) + " is older than " + dir + UpperCase(newest) +
         ", so it is left from an earlier call: for " + UpperCase(newest) + " set line 1 of '" + configName +
         "' to " + DropFileType(newest) + "!";
}

bool KnownBbsType(const std::string& upperType) {
  if (upperType == "PCB") return true;
  for (const TextFormat& f : kTextFormats)
    if (upperType == f.Keyword) return true;
  return false;
}

std::string ReadDropFile(const std::string& upperType, const std::string& dir, DropFileLine* line,
                         const std::string& fileName, std::string* cause) {
  if (upperType == "PCB") return ReadPcboard(dir, fileName, cause);
  for (const TextFormat& f : kTextFormats)
    if (upperType == f.Keyword) return ReadTextDropFile(f, dir, line, fileName, cause);
  return "Error in configuration--invalid BBS type '" + upperType + "'!";
}

ConfigRead ReadDoorConfigFile(const std::string& path, DoorConfigFile* config) {
  std::string data;
  switch (host::ReadWholeFile(host::FindCaseBlind(path), &data)) {
    case host::FileReadResult::OpenFailed: return ConfigRead::OpenFailed;
    case host::FileReadResult::ReadFailed: return ConfigRead::Malformed;  // no file, or far too long for one
    case host::FileReadResult::Ok: break;
  }
  DropReader r(std::move(data));
  r.To(1);
  config->BbsType = r.Text();
  r.To(2);
  config->DropFileDir = r.Text();
  r.To(5);
  config->LockedSpeed = r.Number();
  return r.Failed() ? ConfigRead::Malformed : ConfigRead::Ok;
}
