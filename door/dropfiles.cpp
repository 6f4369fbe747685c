#include "door/dropfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <span>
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
  host::CloseDescriptor(fd);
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

// Where a text drop file keeps what the door takes from it: each row is the line (counted
// from 1, in rising order), what it holds and how that line is read.
enum class Holds {
  UserName,
  FirstName,  // the name is the first name, a blank and the last name
  LastName,
  ConnectSpeed,
  ComPort,
  NodeNumber,
  SecurityLevel,
  TimeLimit,
  Ansi,      // a Text line equal to AnsiWhen, or a number other than 0
  CommType,  // DOOR32.SYS's line, settled once the file is read
  Handle,
  LineSpeed,
};
enum class ReadAs {
  Text,
  Number,
  NumberUnlessLocal,  // the number, but 0 and the line skipped when the port read is 0
  PortOfText,         // "COM1:" gives 1
  SecondsAsMinutes,
  Emulation,
  GraphicsNumber,     // blanks around a decimal; not a number is 0
  SpeedCode,          // 0 2400, 1 300, 2 1200, 3 9600, 4 19200, 5 local; others change nothing
};
struct LineField {
  int Line;
  Holds Field;
  ReadAs How;
  const char* AnsiWhen = nullptr;
};

// What a file gives that is settled only once all of it is read.
struct Taken {
  std::string FirstName;
  int32_t CommType = 0;
  int32_t Handle = 0;
  int32_t LineSpeed = 0;
};

struct LineValue {
  std::string Text;
  int32_t Number = 0;
  bool Known = true;
};

LineValue ReadLine(DropReader& r, ReadAs how) {
  LineValue v;
  switch (how) {
    case ReadAs::Text: v.Text = r.Text(); break;
    case ReadAs::Number: v.Number = r.Number(); break;
    case ReadAs::NumberUnlessLocal:
      if (CallerInfo.ComPort != 0)
        v.Number = r.Number();
      else
        r.Skip();
      break;
    case ReadAs::PortOfText: v.Number = r.PortText(); break;
    case ReadAs::SecondsAsMinutes: v.Number = r.Seconds() / 60; break;
    case ReadAs::Emulation: v.Number = r.Emulation(); break;
    case ReadAs::GraphicsNumber: {
      int64_t graphics = 0;
      v.Number = ParseDecimal(TrimBlanks(r.Text()), &graphics) && graphics != 0;
      break;
    }
    case ReadAs::SpeedCode: {
      static constexpr int32_t kSpeeds[] = {2400, 300, 1200, 9600, 19200, 0};
      int64_t code = 0;
      if (!ParseDecimal(TrimBlanks(r.Text()), &code)) code = 0;
      v.Known = code >= 0 && code < 6;
      if (v.Known) v.Number = kSpeeds[code];
      break;
    }
  }
  return v;
}

void Keep(const LineField& f, const LineValue& v, Taken& taken) {
  switch (f.Field) {
    case Holds::UserName: CallerInfo.UserName = v.Text; break;
    case Holds::FirstName: taken.FirstName = v.Text; break;
    // Texts hold at most 255 characters, the joined name too.
    case Holds::LastName: CallerInfo.UserName = (taken.FirstName + " " + v.Text).substr(0, 255); break;
    case Holds::ConnectSpeed:
      if (v.Known) CallerInfo.ConnectSpeed = v.Number;
      break;
    case Holds::ComPort: CallerInfo.ComPort = ClampInt16(v.Number); break;
    case Holds::NodeNumber: CallerInfo.NodeNumber = ClampInt16(v.Number); break;
    case Holds::SecurityLevel: CallerInfo.SecurityLevel = ClampInt16(v.Number); break;
    case Holds::TimeLimit: CallerInfo.TimeLimit = ClampInt16(v.Number); break;
    case Holds::Ansi: Door.AnsiMode = f.AnsiWhen ? v.Text == f.AnsiWhen : v.Number != 0; break;
    case Holds::CommType: taken.CommType = v.Number; break;
    case Holds::Handle: taken.Handle = v.Number; break;
    case Holds::LineSpeed: taken.LineSpeed = v.Number; break;
  }
}

// clang-format off
constexpr LineField kDoorSys[] = {
    {.Line = 1, .Field = Holds::ComPort, .How = ReadAs::PortOfText},
    {.Line = 2, .Field = Holds::ConnectSpeed, .How = ReadAs::NumberUnlessLocal},
    {.Line = 4, .Field = Holds::NodeNumber, .How = ReadAs::Number},
    {.Line = 10, .Field = Holds::UserName, .How = ReadAs::Text},
    {.Line = 15, .Field = Holds::SecurityLevel, .How = ReadAs::Number},
    {.Line = 19, .Field = Holds::TimeLimit, .How = ReadAs::Number},
    {.Line = 20, .Field = Holds::Ansi, .How = ReadAs::Text, .AnsiWhen = "GR"},
};
constexpr LineField kDorinfo[] = {
    {.Line = 4, .Field = Holds::ComPort, .How = ReadAs::PortOfText},
    {.Line = 5, .Field = Holds::ConnectSpeed, .How = ReadAs::Number},
    {.Line = 7, .Field = Holds::FirstName, .How = ReadAs::Text},
    {.Line = 8, .Field = Holds::LastName, .How = ReadAs::Text},
    // 1 on most writers, 2 on others; any graphics value but 0 is ANSI.
    {.Line = 10, .Field = Holds::Ansi, .How = ReadAs::GraphicsNumber},
    {.Line = 11, .Field = Holds::SecurityLevel, .How = ReadAs::Number},
    {.Line = 12, .Field = Holds::TimeLimit, .How = ReadAs::Number},
};
constexpr LineField kCallinfo[] = {
    {.Line = 1, .Field = Holds::UserName, .How = ReadAs::Text},
    {.Line = 2, .Field = Holds::ConnectSpeed, .How = ReadAs::SpeedCode},
    {.Line = 4, .Field = Holds::SecurityLevel, .How = ReadAs::Number},
    {.Line = 5, .Field = Holds::TimeLimit, .How = ReadAs::Number},
    {.Line = 6, .Field = Holds::Ansi, .How = ReadAs::Text, .AnsiWhen = "COLOR"},
    {.Line = 29, .Field = Holds::ComPort, .How = ReadAs::PortOfText},
    {.Line = 35, .Field = Holds::NodeNumber, .How = ReadAs::Number},
};
constexpr LineField kSfdoors[] = {
    {.Line = 2, .Field = Holds::UserName, .How = ReadAs::Text},
    {.Line = 5, .Field = Holds::ConnectSpeed, .How = ReadAs::Number},
    {.Line = 6, .Field = Holds::ComPort, .How = ReadAs::Number},
    {.Line = 7, .Field = Holds::TimeLimit, .How = ReadAs::Number},
    {.Line = 10, .Field = Holds::Ansi, .How = ReadAs::Text, .AnsiWhen = "TRUE"},
    {.Line = 11, .Field = Holds::SecurityLevel, .How = ReadAs::Number},
    {.Line = 24, .Field = Holds::NodeNumber, .How = ReadAs::Number},
};
constexpr LineField kChain[] = {
    {.Line = 3, .Field = Holds::UserName, .How = ReadAs::Text},
    {.Line = 11, .Field = Holds::SecurityLevel, .How = ReadAs::Number},
    {.Line = 14, .Field = Holds::Ansi, .How = ReadAs::Text, .AnsiWhen = "1"},
    {.Line = 16, .Field = Holds::TimeLimit, .How = ReadAs::SecondsAsMinutes},
    {.Line = 20, .Field = Holds::ConnectSpeed, .How = ReadAs::Number},
    {.Line = 21, .Field = Holds::ComPort, .How = ReadAs::Number},
};
constexpr LineField kTribbs[] = {
    {.Line = 2, .Field = Holds::UserName, .How = ReadAs::Text},
    {.Line = 4, .Field = Holds::SecurityLevel, .How = ReadAs::Number},
    {.Line = 6, .Field = Holds::Ansi, .How = ReadAs::Text, .AnsiWhen = "Y"},
    {.Line = 7, .Field = Holds::TimeLimit, .How = ReadAs::Number},
    {.Line = 11, .Field = Holds::NodeNumber, .How = ReadAs::Number},
    {.Line = 12, .Field = Holds::ComPort, .How = ReadAs::Number},
    {.Line = 13, .Field = Holds::ConnectSpeed, .How = ReadAs::Number},
};
constexpr LineField kDoor32[] = {
    {.Line = 1, .Field = Holds::CommType, .How = ReadAs::Number},
    {.Line = 2, .Field = Holds::Handle, .How = ReadAs::Number},
    {.Line = 3, .Field = Holds::LineSpeed, .How = ReadAs::Number},
    {.Line = 6, .Field = Holds::UserName, .How = ReadAs::Text},  // the real name: the host game matches real names
    {.Line = 8, .Field = Holds::SecurityLevel, .How = ReadAs::Number},
    {.Line = 9, .Field = Holds::TimeLimit, .How = ReadAs::Number},
    // 1 ANSI; 2 to 4 are richer and include it
    {.Line = 10, .Field = Holds::Ansi, .How = ReadAs::Emulation},
    {.Line = 11, .Field = Holds::NodeNumber, .How = ReadAs::Number},
};
// clang-format on

void SettleDoor32(const Taken& taken, DropFileLine* line) {
  // There is no port number in this format: the line is the handle of the comm type.
  CallerInfo.ComPort = 0;
  CallerInfo.ConnectSpeed = taken.CommType == 0 ? 0 : taken.LineSpeed;
  if (line) {
    line->FromDoor32 = true;
    line->CommType = taken.CommType;
    line->Handle = taken.Handle;
  }
}

struct TextFormat {
  const char* Keyword;
  const char* FileName;
  const char* ReadFailurePrefix;
  const char* ReadFailureText;
  std::span<const LineField> Lines;
  void (*Settle)(const Taken& taken, DropFileLine* line) = nullptr;
};

const TextFormat kTextFormats[] = {
    {.Keyword = "GAP", .FileName = "DOOR.SYS", .ReadFailurePrefix = "ERROR: Could not read from file: ",
     .ReadFailureText = "DOOR.SYS", .Lines = kDoorSys},
    {.Keyword = "RBBS", .FileName = "DORINFO1.DEF", .ReadFailurePrefix = "ERROR reading from file: ",
     .ReadFailureText = "DORINFO1.DEF", .Lines = kDorinfo},
    {.Keyword = "WC", .FileName = "CALLINFO.BBS", .ReadFailurePrefix = "ERROR reading from file: ",
     .ReadFailureText = "CALLINFO.BBS!", .Lines = kCallinfo},
    {.Keyword = "SF", .FileName = "SFDOORS.DAT", .ReadFailurePrefix = "ERROR reading from file: ",
     .ReadFailureText = "SFDOORS.DAT!", .Lines = kSfdoors},
    {.Keyword = "WWIV", .FileName = "CHAIN.TXT", .ReadFailurePrefix = "ERROR reading from file: ",
     .ReadFailureText = "CHAIN.TXT!", .Lines = kChain},
    {.Keyword = "TRIBBS", .FileName = "TRIBBS.SYS", .ReadFailurePrefix = "ERROR reading from file: ",
     .ReadFailureText = "TRIBBS.SYS!", .Lines = kTribbs},
    {.Keyword = "DOOR32", .FileName = "DOOR32.SYS", .ReadFailurePrefix = "ERROR reading from file: ",
     .ReadFailureText = "DOOR32.SYS!", .Lines = kDoor32, .Settle = SettleDoor32},
};

void ReadLines(const TextFormat& f, DropReader& r, DropFileLine* line) {
  Taken taken;
  for (const LineField& field : f.Lines) {
    r.To(field.Line);
    Keep(field, ReadLine(r, field.How), taken);
  }
  if (f.Settle) f.Settle(taken, line);
}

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
  std::string data;
  // Read first: only a file that could not be opened is looked at again, to tell a missing
  // one from one that is there.
  switch (host::ReadWholeFile(path, &data)) {
    case host::FileReadResult::OpenFailed:
      NoteCause(cause, path);
      if (!DropFileExists(path)) return "ERROR: " + upperDir + shown + " not found!";
      return "ERROR opening file:  " + upperDir + shown + "!";
    case host::FileReadResult::ReadFailed:
      NoteCause(cause, path);
      return f.ReadFailurePrefix + upperDir + readFailure;
    case host::FileReadResult::Ok: break;
  }
  DropReader r(std::move(data));
  ReadLines(f, r, line);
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
constexpr TypeFile kTypeFiles[] = {
    {.Type = "GAP", .File = "DOOR.SYS"},
    {.Type = "PCB", .File = "PCBOARD.SYS"},
    {.Type = "SF", .File = "SFDOORS.DAT"},
    {.Type = "RBBS", .File = "DORINFO1.DEF"},
    {.Type = "WC", .File = "CALLINFO.BBS"},
    {.Type = "TRIBBS", .File = "TRIBBS.SYS"},
    {.Type = "WWIV", .File = "CHAIN.TXT"},
    {.Type = "DOOR32", .File = "DOOR32.SYS"},
};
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
  // Only whether each file is there and when it was written counts here: one stat each.
  const host::PathFacts ours = host::StatAt(path);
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
    const host::PathFacts other = host::StatAt(folder + name);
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
