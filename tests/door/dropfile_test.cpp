/*
 * Checks that ReadDropFile turns each supported BBS drop file into the same caller record, and
 * that the helpers for paths, numbers and the door's configuration file keep their rules. A read
 * reports in several places: the returned text, empty on success and otherwise the stop message,
 * the globals CallerInfo and Door.AnsiMode, and an optional DropFileLine. Because the globals
 * outlive a read, the fixture and the table loops reset CallerInfo where a left-over value could
 * pass for a field that was read. Inputs are built in memory, written to a temporary directory,
 * read back and compared with literal values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "door/caller.h"
#include "door/console.h"
#include "door/dropfiles.h"
#include "tests/support/temp_dir.h"

using dropfile::TrimBlanks;
using dropfile::UpperCase;

namespace {

// What a successful read must leave behind. AnsiMode is compared with Door, the other fields with
// CallerInfo. The speed needs 32 bits, since 57600 and 115200 do not fit in an int16_t.
struct Expect {
  std::string UserName;
  int32_t ConnectSpeed;
  int16_t ComPort;
  int16_t NodeNumber;
  int16_t SecurityLevel;
  int16_t TimeLimit;
  bool AnsiMode;
};

// One drop file to write and the caller it must produce. Label is printed with a failed
// comparison, which is the only way to tell the samples apart inside one test.
struct SampleCase {
  std::string Label;
  const char* Type;      // configuration line 1, upper-cased
  const char* FileName;  // as the BBS wrote it (any case)
  std::string Bytes;
  Expect Want;
};

// The samples use both line endings, so a carriage return left on a field would show up in a name
// or break a number.
const char* kCrLf = "\r\n";
const char* kLf = "\n";

// PCBOARD.SYS: 128 bytes at fixed offsets.
std::string PcboardSys(char graphics, const std::string& speed5, int16_t userRecord, const std::string& name25,
                       int16_t minutes, uint8_t node, char port) {
  // Blanks are the filler, so bytes that no argument covers hold neither a digit nor a NUL.
  std::string b(128, ' ');
  // Cuts or pads to the exact field width. A shorter text would make replace shrink the record and
  // move every later offset.
  auto fit = [](std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
  };
  b[11] = graphics;
  b.replace(18, 5, fit(speed5, 5));
  // The record number is stored low byte first: record 2 becomes the bytes 2 and 0.
  b[23] = static_cast<char>(userRecord & 0xFF);
  b[24] = static_cast<char>((userRecord >> 8) & 0xFF);
  b.replace(84, 25, fit(name25, 25));
  // Also low byte first: 40 minutes become the bytes 40 and 0.
  b[109] = static_cast<char>(minutes & 0xFF);
  b[110] = static_cast<char>((minutes >> 8) & 0xFF);
  // The node is a raw byte, so node 3 is the value 3, while the port below is a character such as
  // '1'.
  b[111] = static_cast<char>(node);
  b[125] = port;
  return b;
}

// Builds records of 400 bytes and puts one security level at offset 107 of the chosen record.
// Records count from 1, so record 2 has its byte at 1 * 400 + 107 = 507. The filler 'u' has the
// value 117, so a read from a wrong place gives 117 and not the expected level. securityOfRecord
// must lie between 1 and records, or the index falls outside the string.
std::string UsersFile(int records, int securityOfRecord, uint8_t security) {
  std::string u(static_cast<size_t>(records) * 400, 'u');
  u[static_cast<size_t>(securityOfRecord - 1) * 400 + 107] = static_cast<char>(security);
  return u;
}

// The samples for the formats made of text lines. Each pair given to NumberedLines is a line
// number, counted from 1, and its text. The expected values follow in the order of Expect: name,
// speed, port, node, security, minutes, ANSI.
std::vector<SampleCase> Samples() {
  std::vector<SampleCase> v;
  v.push_back({"DOOR.SYS from a DOS BBS", "GAP", "DOOR.SYS",
               NumberedLines(52, {{1, "COM2:"}, {2, "19200"}, {4, "3"}, {10, "John Doe"}, {15, "110"},
                                  {19, "45"}, {20, "GR"}}, kCrLf),
               {"John Doe", 19200, 2, 3, 110, 45, true}});
  v.push_back({"DOOR.SYS local call: COM0: and the speed line not read", "GAP", "door.sys",
               NumberedLines(20, {{1, "COM0:"}, {2, "57600"}, {4, "1"}, {10, "Sysop"}, {15, "255"},
                                  {19, "60"}, {20, "NG"}}, kLf),
               {"Sysop", 0, 0, 1, 255, 60, false}});
  v.push_back({"DOOR.SYS as WWIV writes it: COM1 without the colon", "GAP", "door.sys",
               NumberedLines(31, {{1, "COM1"}, {2, "38400"}, {4, "2"}, {10, "Wanda"}, {15, "30"},
                                  {19, "20"}, {20, "GR"}}, kLf),
               {"Wanda", 38400, 1, 2, 30, 20, true}});
  v.push_back({"DOOR.SYS stdio door under ENiGMA: COM1: at 57600", "GAP", "DOOR.SYS",
               NumberedLines(52, {{1, "COM1:"}, {2, "57600"}, {4, "4"}, {10, "Eddie"}, {15, "10"},
                                  {19, "90"}, {20, "GR"}}, kCrLf),
               {"Eddie", 57600, 1, 4, 10, 90, true}});
  // An empty line 4: the node comes from line 5, and every later field shifts by one line.
  v.push_back({"DOOR.SYS with an empty line before a number", "GAP", "DOOR.SYS",
               NumberedLines(21, {{1, "COM1:"}, {2, "2400"}, {4, ""}, {5, "7"}, {11, "Shifted Name"},
                                  {16, "12"}, {20, "33"}, {21, "GR"}}, kCrLf),
               {"Shifted Name", 2400, 1, 7, 12, 33, true}});
  v.push_back({"DOOR.SYS graphics test is exact: gr is not GR", "GAP", "DOOR.SYS",
               NumberedLines(20, {{1, "COM1:"}, {2, "2400"}, {4, "1"}, {10, "Low Case"}, {15, "5"},
                                  {19, "10"}, {20, "gr"}}, kCrLf),
               {"Low Case", 2400, 1, 1, 5, 10, false}});
  v.push_back({"DORINFO1.DEF with 2400 BAUD,N,8,1", "RBBS", "DORINFO1.DEF",
               NumberedLines(12, {{4, "COM1"}, {5, "2400 BAUD,N,8,1"}, {7, "JOHN"}, {8, "DOE"}, {10, "1"},
                                  {11, "50"}, {12, "30"}}, kCrLf),
               {"JOHN DOE", 2400, 1, 1, 50, 30, true}});
  v.push_back({"DORINFO1.DEF as ENiGMA writes it: bare speed, name twice, 13 lines", "RBBS", "DORINFO1.DEF",
               NumberedLines(13, {{4, "COM1"}, {5, "57600"}, {7, "Nightowl"}, {8, "Nightowl"}, {10, "0"},
                                  {11, "20"}, {12, "120"}, {13, "-1"}}, kLf),
               {"Nightowl Nightowl", 57600, 1, 1, 20, 120, false}});
  // 200 letters, one blank and 54 letters make 255, so 146 letters of the second line are dropped
  // and the read still succeeds.
  v.push_back({"DORINFO1.DEF with two long name lines: the joined name keeps 255 characters", "RBBS",
               "DORINFO1.DEF",
               NumberedLines(12, {{4, "COM1"}, {5, "2400"}, {7, std::string(200, 'F')}, {8, std::string(200, 'L')},
                                  {10, "1"}, {11, "50"}, {12, "30"}}, kCrLf),
               {std::string(200, 'F') + " " + std::string(54, 'L'), 2400, 1, 1, 50, 30, true}});
  // Graphics: some writers give 2 for ANSI; any value but 0 is ANSI, and a word is none.
  for (const auto& [graphics, ansi] : std::vector<std::pair<std::string, bool>>{
           {"2", true}, {"3", true}, {" 1 ", true}, {"0", false}, {"", false}, {"GR", false}}) {
    // Blanks around the number are ignored. An empty text or a word does not stop the read here,
    // unlike a word on the speed line, which does.
    v.push_back({"DORINFO1.DEF graphics line 10 reading '" + graphics + "'", "RBBS", "DORINFO1.DEF",
                 NumberedLines(12, {{4, "COM1"}, {5, "9600"}, {7, "Gray"}, {8, "Green"}, {10, graphics},
                                    {11, "10"}, {12, "40"}}, kCrLf),
                 {"Gray Green", 9600, 1, 1, 10, 40, ansi}});
  }
  v.push_back({"CALLINFO.BBS speed code 3 is 9600", "WC", "CALLINFO.BBS",
               NumberedLines(40, {{1, "Jane Roe"}, {2, "3"}, {4, "20"}, {5, "90"}, {6, "COLOR"},
                                  {29, "COM2"}, {35, "4"}}, kCrLf),
               {"Jane Roe", 9600, 2, 4, 20, 90, true}});
  v.push_back({"CALLINFO.BBS from WWIV: 31 lines, so the node reads 0; code 5 is local", "WC", "callinfo.bbs",
               NumberedLines(31, {{1, "Local Lou"}, {2, "5"}, {4, "100"}, {5, "15"}, {6, "MONO"},
                                  {29, "COM0"}}, kLf),
               {"Local Lou", 0, 0, 0, 100, 15, false}});
  v.push_back({"SFDOORS.DAT", "SF", "SFDOORS.DAT",
               NumberedLines(24, {{2, "Bob"}, {5, "14400"}, {6, "1"}, {7, "25"}, {10, "TRUE"}, {11, "99"},
                                  {24, "2"}}, kCrLf),
               {"Bob", 14400, 1, 2, 99, 25, true}});
  // The limit is in seconds and is divided by 60 without rounding: 119 / 60 gives 1, and the other
  // 59 seconds are lost. No line of this sample carries a node number.
  v.push_back({"CHAIN.TXT with 119 seconds: one minute, node stays 1", "WWIV", "chain.txt",
               NumberedLines(21, {{3, "Alice"}, {11, "255"}, {14, "1"}, {16, "119"}, {20, "9600"}, {21, "1"}},
                             kLf),
               {"Alice", 9600, 1, 1, 255, 1, true}});
  // WWIV pads the seconds and gives them a decimal part; the whole part counts.
  v.push_back({"CHAIN.TXT as WWIV writes it: 600.00 seconds are ten minutes", "WWIV", "chain.txt",
               NumberedLines(21, {{3, "Walt"}, {11, "30"}, {14, "1"}, {16, "     600.00"}, {20, "38400"}, {21, "1"}},
                             kLf),
               {"Walt", 38400, 1, 1, 30, 10, true}});
  // The decimal part goes first, then 15195 / 60 gives 253 with 15 seconds left over.
  v.push_back({"CHAIN.TXT with 15195.99 seconds: 253 minutes, never rounded up", "WWIV", "chain.txt",
               NumberedLines(21, {{3, "Walt"}, {11, "30"}, {14, "1"}, {16, "   15195.99"}, {20, "38400"}, {21, "1"}},
                             kLf),
               {"Walt", 38400, 1, 1, 30, 253, true}});
  // A point with nothing behind it is accepted and 120 / 60 gives 2. A point with nothing before
  // it, as in ".5", is a read failure.
  v.push_back({"CHAIN.TXT seconds ending in a bare point", "WWIV", "chain.txt",
               NumberedLines(21, {{3, "Walt"}, {11, "30"}, {14, "1"}, {16, "120."}, {20, "38400"}, {21, "1"}}, kLf),
               {"Walt", 38400, 1, 1, 30, 2, true}});
  v.push_back({"TRIBBS.SYS", "TRIBBS", "TriBBS.Sys",
               NumberedLines(13, {{2, "Carl"}, {4, "10"}, {6, "Y"}, {7, "33"}, {11, "5"}, {12, "2"},
                                  {13, "38400"}}, kCrLf),
               {"Carl", 38400, 2, 5, 10, 33, true}});
  v.push_back({"DOOR32.SYS telnet, real name on line 6", "DOOR32", "door32.sys",
               NumberedLines(11, {{1, "2"}, {2, "5"}, {3, "115200"}, {4, "Some BBS"}, {5, "17"},
                                  {6, "Real Name"}, {7, "Handle"}, {8, "100"}, {9, "55"}, {10, "1"}, {11, "6"}},
                             kLf),
               {"Real Name", 115200, 0, 6, 100, 55, true}});
  v.push_back({"DOOR32.SYS local with emulation 0", "DOOR32", "DOOR32.SYS",
               NumberedLines(11, {{1, "0"}, {2, "0"}, {3, "38400"}, {6, "Loco"}, {8, "5"}, {9, "10"}, {10, "0"},
                                  {11, "1"}}, kCrLf),
               {"Loco", 0, 0, 1, 5, 10, false}});
  v.push_back({"DOOR32.SYS emulation 3 counts as ANSI", "DOOR32", "DOOR32.SYS",
               NumberedLines(11, {{1, "2"}, {2, "-1"}, {3, "0"}, {6, "Rich"}, {8, "5"}, {9, "10"}, {10, "3"},
                                  {11, "2"}}, kCrLf),
               {"Rich", 0, 0, 2, 5, 10, true}});
  return v;
}

// Gives each test a fresh caller record and its own temporary directory.
class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CallerInfo = CallerInfoRecord{};
    // Starts as true, so a test that finds false afterwards knows that the read set it.
    Door.AnsiMode = true;
  }
  TempDir dir;
};

// Compares the result of the last read with the expected caller. EXPECT rather than ASSERT lets
// one run show every field that differs.
void ExpectCaller(const Expect& w, const std::string& label) {
  EXPECT_EQ(CallerInfo.UserName, w.UserName) << label;
  EXPECT_EQ(CallerInfo.ConnectSpeed, w.ConnectSpeed) << label;
  EXPECT_EQ(CallerInfo.ComPort, w.ComPort) << label;
  EXPECT_EQ(CallerInfo.NodeNumber, w.NodeNumber) << label;
  EXPECT_EQ(CallerInfo.SecurityLevel, w.SecurityLevel) << label;
  EXPECT_EQ(CallerInfo.TimeLimit, w.TimeLimit) << label;
  EXPECT_EQ(Door.AnsiMode, w.AnsiMode) << label;
}

TEST_F(DropFileTest, EachFormatFillsCallerInfoFromItsFieldPositions) {
  for (const SampleCase& c : Samples()) {
    // A directory for each sample. Several samples share a name or differ only in its case, such
    // as DOOR.SYS and door.sys, and side by side the reader could pick up the wrong one.
    TempDir d;
    d.Write(c.FileName, c.Bytes);
    CallerInfo = CallerInfoRecord{};
    Door.AnsiMode = !c.Want.AnsiMode;  // the reader must set it either way
    // Made anew for each sample, so FromDoor32 cannot carry over from an earlier one.
    DropFileLine line;
    EXPECT_EQ(ReadDropFile(c.Type, d.Dir(), &line), "") << c.Label;
    ExpectCaller(c.Want, c.Label);
    EXPECT_EQ(line.FromDoor32, std::string(c.Type) == "DOOR32") << c.Label;
  }
}

TEST_F(DropFileTest, Door32GivesTheLineTypeAndHandle) {
  dir.Write("door32.sys", NumberedLines(11, {{1, "2"}, {2, "7"}, {3, "57600"}, {6, "N"}, {8, "1"}, {9, "1"},
                                             {10, "1"}, {11, "1"}}, kLf));
  DropFileLine line;
  // ASSERT, because the fields of line mean nothing after a failed read.
  ASSERT_EQ(ReadDropFile("DOOR32", dir.Dir(), &line), "");
  EXPECT_TRUE(line.FromDoor32);
  EXPECT_EQ(line.CommType, 2);
  EXPECT_EQ(line.Handle, 7);
}

// This format needs two files: pcboard.sys names the user record, and the security level comes
// from that record in USERS. In the first case record 2 of 3 holds 77. The name must lose its
// padding, whether blanks or NULs, and a speed that is the word Local reads as 0. The reader also
// has to accept a null DropFileLine.
TEST_F(DropFileTest, PcboardPairFillsCallerInfo) {
  struct Case {
    const char* Label;
    std::string Sys;
    std::string Users;
    Expect Want;
  } cases[] = {
      {"blank-padded name, speed 9600, record 2", PcboardSys('Y', " 9600", 2, "Peter Board              ", 40, 3, '1'),
       UsersFile(3, 2, 77), {"Peter Board", 9600, 1, 3, 77, 40, true}},
      {"NUL-padded name and the word Local for the speed",
       PcboardSys('N', "Local", 1, std::string("Nully") + std::string(20, '\0'), 25, 1, '0'), UsersFile(1, 1, 12),
       {"Nully", 0, 0, 1, 12, 25, false}},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write("pcboard.sys", c.Sys);
    d.Write("USERS", c.Users);
    CallerInfo = CallerInfoRecord{};
    EXPECT_EQ(ReadDropFile("PCB", d.Dir(), nullptr), "") << c.Label;
    ExpectCaller(c.Want, c.Label);
  }
}

TEST_F(DropFileTest, MissingFileStopsWithItsNotFoundText) {
  // Dir() ends in a separator, so a file name can be appended to it directly. The stop texts show
  // the whole path in upper case.
  const std::string up = UpperCase(dir.Dir());
  struct Case {
    const char* Type;
    std::string Want;
  } cases[] = {
      {"GAP", "ERROR: " + up + "DOOR.SYS not found!"},
      {"RBBS", "ERROR: " + up + "DORINFO1.DEF not found!"},
      {"WC", "ERROR: " + up + "CALLINFO.BBS not found!"},
      {"SF", "ERROR: " + up + "SFDOORS.DAT not found!"},
      {"WWIV", "ERROR: " + up + "CHAIN.TXT not found!"},
      {"TRIBBS", "ERROR: " + up + "TRIBBS.SYS not found!"},
      {"DOOR32", "ERROR: " + up + "DOOR32.SYS not found!"},
      {"PCB", "ERROR: " + up + "PCBOARD.SYS not found!"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadDropFile(c.Type, dir.Dir(), nullptr), c.Want) << c.Type;
  // The directory appears upper-cased even though it is not.
  EXPECT_NE(up, dir.Dir());
}

// The fourth argument of ReadDropFile replaces the format's own file name, both for the read and
// in the stop texts.
TEST_F(DropFileTest, AFileNameGivenIsReadUnderThatNameAndNamedInTheStops) {
  const std::string up = UpperCase(dir.Dir());
  dir.Write("DORINFO2.DEF", NumberedLines(12, {{4, "COM1"}, {5, "2400"}, {7, "Node"}, {8, "Two"}, {10, "2"},
                                               {11, "5"}, {12, "30"}}, kCrLf));
  // The format's own name is there too, with another caller: it must not be the one read.
  dir.Write("DORINFO1.DEF", NumberedLines(12, {{4, "COM1"}, {5, "2400"}, {7, "Node"}, {8, "One"}}, kCrLf));
  // A speed that is no number, to see that the read failure also names the given file.
  dir.Write("bad.def", NumberedLines(12, {{4, "COM1"}, {5, "fast"}}, kCrLf));
  dir.Write("pcb2.sys", PcboardSys('Y', " 2400", 1, "Pc Two", 30, 2, '0'));
  dir.Write("USERS", UsersFile(1, 1, 70));
  dir.Write("chain2.txt", NumberedLines(21, {{16, "six"}}, kLf));
  // The stop texts keep the wording of their format: the read failure for RBBS ends with the file
  // name, the one for WWIV adds an exclamation mark.
  struct Case {
    const char* Type;
    const char* Name;
    std::string Want;  // the stop text; empty: read
    const char* UserName;
  } cases[] = {
      {"RBBS", "DORINFO2.DEF", "", "Node Two"},
      {"RBBS", "dorinfo2.def", "", "Node Two"},  // found without regard to case
      {"RBBS", "DORINFO3.DEF", "ERROR: " + up + "DORINFO3.DEF not found!", nullptr},
      {"RBBS", "bad.def", "ERROR reading from file: " + up + "BAD.DEF", nullptr},
      {"WWIV", "chain2.txt", "ERROR reading from file: " + up + "CHAIN2.TXT!", nullptr},
      {"GAP", "door2.sys", "ERROR: " + up + "DOOR2.SYS not found!", nullptr},
      {"PCB", "pcb2.sys", "", "Pc Two"},  // USERS beside it
      {"PCB", "pcb3.sys", "ERROR: " + up + "PCB3.SYS not found!", nullptr},
  };
  for (const Case& c : cases) {
    CallerInfo = CallerInfoRecord{};
    EXPECT_EQ(ReadDropFile(c.Type, dir.Dir(), nullptr, c.Name), c.Want) << c.Name;
    // UserName is null for the cases that must stop, where nothing is claimed about the caller
    // record.
    if (c.UserName) {
      EXPECT_EQ(CallerInfo.UserName, c.UserName) << c.Name;
    }
  }
}

// A BBS writes one DORINFOn.DEF per node and gives the node nowhere else.
TEST_F(DropFileTest, DorinfoFileNamedForANodeGivesThatNode) {
  // The same content under every name, so a difference in the node can come only from the name.
  const std::string bytes =
      NumberedLines(12, {{4, "COM1"}, {5, "2400"}, {7, "Node"}, {8, "Caller"}, {11, "10"}, {12, "30"}}, kCrLf);
  // Only DORINFO, a positive number and .DEF, in any case, give a node. A missing number, a
  // letter, 0, a minus sign, another extension, something in front, or 99999, which is too large
  // for an int16_t, leave the node at 1.
  struct Case {
    const char* Name;  // empty: the format's own name
    int16_t Node;
  } cases[] = {
      {"", 1},           {"DORINFO1.DEF", 1}, {"DORINFO2.DEF", 2},    {"dorinfo12.def", 12},
      {"DorInfo7.Def", 7}, {"DORINFO.DEF", 1}, {"DORINFOX.DEF", 1},   {"DORINFO0.DEF", 1},
      {"DORINFO-3.DEF", 1}, {"DORINFO2.TXT", 1}, {"MYDORINFO2.DEF", 1}, {"DORINFO99999.DEF", 1},
  };
  for (const Case& c : cases) {
    // With an empty name the reader falls back to DORINFO1.DEF, so that is where the content has
    // to be.
    dir.Write(*c.Name ? c.Name : "DORINFO1.DEF", bytes);
    CallerInfo = CallerInfoRecord{};
    // Set outright, so that an expected 1 means the reader left the node alone or set it to 1, not
    // that the record happened to start that way.
    CallerInfo.NodeNumber = 1;
    EXPECT_EQ(ReadDropFile("RBBS", dir.Dir(), nullptr, c.Name), "") << c.Name;
    EXPECT_EQ(CallerInfo.NodeNumber, c.Node) << c.Name;
  }
  // Another format's file under such a name is no DORINFO file.
  dir.Write("DORINFO3.DEF", NumberedLines(20, {{1, "COM1:"}, {2, "2400"}, {4, "5"}, {15, "10"}, {19, "30"}}, kCrLf));
  CallerInfo = CallerInfoRecord{};
  EXPECT_EQ(ReadDropFile("GAP", dir.Dir(), nullptr, "DORINFO3.DEF"), "");
  EXPECT_EQ(CallerInfo.NodeNumber, 5);
}

// Text where a number belongs ends the read with a stop text, where a line that is missing or
// empty does not.
TEST_F(DropFileTest, NonNumericFieldStopsWithTheReadFailureText) {
  const std::string up = UpperCase(dir.Dir());
  // The wording differs by format and is compared exactly: GAP says "Could not read from file",
  // and GAP and RBBS have no exclamation mark at the end. In the TRIBBS case "1O" ends in the
  // letter O, so a leading digit alone does not make a number.
  struct Case {
    const char* Type;
    const char* FileName;
    std::string Bytes;
    std::string Want;
  } cases[] = {
      {"GAP", "DOOR.SYS", NumberedLines(20, {{1, "COM1:"}, {2, "2400"}, {4, "x3"}}, kCrLf),
       "ERROR: Could not read from file: " + up + "DOOR.SYS"},
      {"RBBS", "DORINFO1.DEF", NumberedLines(12, {{4, "COM1"}, {5, "fast"}}, kCrLf),
       "ERROR reading from file: " + up + "DORINFO1.DEF"},
      {"WC", "CALLINFO.BBS", NumberedLines(35, {{4, "high"}}, kCrLf), "ERROR reading from file: " + up + "CALLINFO.BBS!"},
      {"SF", "SFDOORS.DAT", NumberedLines(24, {{5, "9600baud"}}, kCrLf), "ERROR reading from file: " + up + "SFDOORS.DAT!"},
      {"WWIV", "CHAIN.TXT", NumberedLines(21, {{11, "10"}, {16, "ten"}, {20, "9600"}}, kCrLf),
       "ERROR reading from file: " + up + "CHAIN.TXT!"},
      // Only a whole part and a decimal part make seconds: not two points, nor a sign after it.
      {"WWIV", "CHAIN.TXT", NumberedLines(21, {{11, "10"}, {16, "600.0.0"}, {20, "9600"}}, kCrLf),
       "ERROR reading from file: " + up + "CHAIN.TXT!"},
      {"WWIV", "CHAIN.TXT", NumberedLines(21, {{11, "10"}, {16, ".5"}, {20, "9600"}}, kCrLf),
       "ERROR reading from file: " + up + "CHAIN.TXT!"},
      {"WWIV", "CHAIN.TXT", NumberedLines(21, {{11, "10"}, {16, "600.-5"}, {20, "9600"}}, kCrLf),
       "ERROR reading from file: " + up + "CHAIN.TXT!"},
      {"TRIBBS", "TRIBBS.SYS", NumberedLines(13, {{4, "1O"}}, kCrLf), "ERROR reading from file: " + up + "TRIBBS.SYS!"},
      {"DOOR32", "DOOR32.SYS", NumberedLines(11, {{1, "telnet"}}, kCrLf), "ERROR reading from file: " + up + "DOOR32.SYS!"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write(c.FileName, c.Bytes);
    const std::string dup = UpperCase(d.Dir());
    std::string want = c.Want;
    // The table was built with the fixture's directory, but each case writes into its own, so that
    // part of the text is swapped. Each Want must contain up, since replace throws when find
    // returns npos.
    want.replace(want.find(up), up.size(), dup);
    EXPECT_EQ(ReadDropFile(c.Type, d.Dir(), nullptr), want) << c.Type;
  }
}

TEST_F(DropFileTest, ExhaustedFileGivesZeroAndEmptyTextWithoutFailing) {
  dir.Write("TRIBBS.SYS", "1\r\nShorty\r\n");
  // A value other than 0 beforehand, so the 0 expected below shows that the missing line was
  // stored as 0 and not skipped.
  CallerInfo.ConnectSpeed = 1234;
  EXPECT_EQ(ReadDropFile("TRIBBS", dir.Dir(), nullptr), "");
  EXPECT_EQ(CallerInfo.UserName, "Shorty");
  EXPECT_EQ(CallerInfo.SecurityLevel, 0);
  EXPECT_EQ(CallerInfo.TimeLimit, 0);
  EXPECT_EQ(CallerInfo.NodeNumber, 0);
  EXPECT_EQ(CallerInfo.ConnectSpeed, 0);
  EXPECT_FALSE(Door.AnsiMode);
}

TEST_F(DropFileTest, UnreadableDropFileStopsWithTheReadFailureText) {
  // A directory where the file should be opens but cannot be read.
  ASSERT_EQ(mkdir((dir.Dir() + "DOOR.SYS").c_str(), 0755), 0);
  // A file that opens but cannot be read gets the read failure text, not the one for a missing
  // file.
  EXPECT_EQ(ReadDropFile("GAP", dir.Dir(), nullptr), "ERROR: Could not read from file: " + UpperCase(dir.Dir()) + "DOOR.SYS");
}

TEST_F(DropFileTest, PcboardStops) {
  const std::string up = UpperCase(dir.Dir());
  // Each case falls just outside a limit. 127 bytes are one too few for PCBOARD.SYS. Record 3 of a
  // file with 2 would begin at byte 800, where the file ends. Record 0 does not exist, as records
  // count from 1. With 799 bytes the security byte of record 2, at 507, is still there, yet the
  // read must fail because the record is not whole.
  struct Case {
    const char* Label;
    std::string Sys;  // empty: not written
    std::string Users;
    bool WriteUsers;
    std::string Want;
  } cases[] = {
      {"USERS missing", PcboardSys('Y', " 2400", 1, "A", 1, 1, '1'), "", false, "ERROR: " + up + "USERS not found!"},
      {"PCBOARD.SYS shorter than 128 bytes", std::string(127, ' '), UsersFile(1, 1, 1), true,
       "ERROR reading from file: " + up + "PCBOARD.SYS!"},
      {"user record past the end", PcboardSys('Y', " 2400", 3, "A", 1, 1, '1'), UsersFile(2, 1, 1), true,
       "ERROR reading from file: " + up + "USERS!"},
      {"user record 0", PcboardSys('Y', " 2400", 0, "A", 1, 1, '1'), UsersFile(2, 1, 1), true,
       "ERROR reading from file: " + up + "USERS!"},
      {"last record cut short", PcboardSys('Y', " 2400", 2, "A", 1, 1, '1'), UsersFile(2, 1, 1).substr(0, 799), true,
       "ERROR reading from file: " + up + "USERS!"},
  };
  for (const Case& c : cases) {
    TempDir d;
    const std::string dup = UpperCase(d.Dir());
    d.Write("PCBOARD.SYS", c.Sys);
    // Written in lower case, while the stop text still says USERS.
    if (c.WriteUsers) d.Write("users", c.Users);
    std::string want = c.Want;
    want.replace(want.find(up), up.size(), dup);
    EXPECT_EQ(ReadDropFile("PCB", d.Dir(), nullptr), want) << c.Label;
  }
}

// A directory written with backslashes gets a backslash, one written with slashes gets a slash,
// and a separator already there is not doubled. An empty directory gives "/".
TEST(DropFileHelpers, SeparatorFollowsTheWayTheDirectoryIsWritten) {
  EXPECT_EQ(WithSeparator("C:\\BBS"), "C:\\BBS\\");
  EXPECT_EQ(WithSeparator("C:\\BBS\\"), "C:\\BBS\\");
  EXPECT_EQ(WithSeparator("/bbs/node1"), "/bbs/node1/");
  EXPECT_EQ(WithSeparator("/bbs/node1/"), "/bbs/node1/");
  EXPECT_EQ(WithSeparator(""), "/");
}

TEST(DropFileHelpers, BackslashDirectoriesAreFoundOnThisSystem) {
  TempDir d;
  std::filesystem::create_directory(d.Dir() + "node1");
  d.Write("node1/door.sys", "x");
  // The backslashes turn into slashes, and the file name comes back as it is on disk, door.sys,
  // not as it was asked for.
  EXPECT_EQ(DropFilePath(d.Path() + "\\node1\\", "DOOR.SYS"), d.Dir() + "node1/door.sys");
}

// ParseDecimal takes an optional sign and then digits to the end of the text, with at least one
// digit. It does not trim, so " 1" is refused and a caller that allows blanks has to remove them
// first. It also refuses "600.00", so the seconds in CHAIN.TXT need their decimal part handled
// separately.
TEST(DropFileHelpers, DecimalNumbersOnly) {
  struct Case {
    const char* Text;
    bool Ok;
    int64_t Value;
  } cases[] = {{"2400", true, 2400}, {"-1", true, -1}, {"+5", true, 5}, {"", false, 0},
               {"-", false, 0},      {"12a", false, 0}, {" 1", false, 0}, {"600.00", false, 0},
               {"$1F", false, 0}};
  for (const Case& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(ParseDecimal(c.Text, &v), c.Ok) << c.Text;
    // The value is checked only on success; what v holds after a refusal is left open.
    if (c.Ok) {
      EXPECT_EQ(v, c.Value) << c.Text;
    }
  }
  // Only the plain letters a to z change; the ä must pass through untouched.
  EXPECT_EQ(UpperCase("gap ä1"), "GAP ä1");
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("   "), "");
}

TEST_F(DropFileTest, TimeLimitTooLargeForSixteenBitsIsTheLargestThereIs) {
  dir.Write("DOOR.SYS", NumberedLines(20, {{1, "COM0:"}, {4, "1"}, {10, "N"}, {15, "1"}, {19, "99999"}}, kCrLf));
  ASSERT_EQ(ReadDropFile("GAP", dir.Dir(), nullptr), "");
  // The limit stops at the largest int16_t. Plain narrowing would turn 99999 into 99999 - 131072 =
  // -31073, a caller with no time left.
  EXPECT_EQ(CallerInfo.TimeLimit, 32767);
}

TEST_F(DropFileTest, ConfigFileIsReadByLine) {
  struct Case {
    const char* Label;
    std::string Bytes;
    ConfigRead Want;
    std::string Type, Dir;
    int32_t Locked;
  } cases[] = {
      {"CR LF", "GAP\r\n/bbs/node1\r\nunused\r\nunused\r\n19200\r\n", ConfigRead::Ok, "GAP", "/bbs/node1", 19200},
      {"LF and a lower-case type", "gap\n\nx\ny\n0\n", ConfigRead::Ok, "gap", "", 0},
      {"line 5 not a number", "GAP\r\n/bbs\r\n\r\n\r\nfast\r\n", ConfigRead::Malformed, "GAP", "/bbs", 0},
      {"only two lines: the speed reads 0", "WWIV\n/w\n", ConfigRead::Ok, "WWIV", "/w", 0},
  };
  for (const Case& c : cases) {
    std::string p = dir.Write("door.cfg", c.Bytes);
    DoorConfigFile cfg;
    EXPECT_EQ(ReadDoorConfigFile(p, &cfg), c.Want) << c.Label;
    EXPECT_EQ(cfg.BbsType, c.Type) << c.Label;
    EXPECT_EQ(cfg.DropFileDir, c.Dir) << c.Label;
    // With a malformed speed the type and directory are still filled in and checked above, but the
    // speed itself is not looked at.
    if (c.Want == ConfigRead::Ok) {
      EXPECT_EQ(cfg.LockedSpeed, c.Locked) << c.Label;
    }
  }
  DoorConfigFile cfg;
  // A file that cannot be opened has its own result, so a caller can tell it from one with a bad
  // line.
  EXPECT_EQ(ReadDoorConfigFile(dir.Dir() + "missing.cfg", &cfg), ConfigRead::OpenFailed);
}

}  // namespace
