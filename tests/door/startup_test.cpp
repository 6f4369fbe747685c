/*
 * Runs a door program's start-up step by step: link options are taken off the command line, the
 * configuration and drop file are read into CallerInfo and DoorConfig, and the link to the caller
 * is opened. The link tests keep that order: TakeLinkOptions, ReadDoorConfig, OpenCallerLink, then
 * CloseCallerLink. Results land in global state (CallerInfo, DoorConfig, Door, IrqOverride), so
 * loops that run several start-ups call ResetStartupState at the top of the pass. A failing step
 * throws ProgramEnd, which StopOf turns into the stop text to compare. Sockets, a pseudo terminal
 * and a modem double play the caller's end, so tests can check the bytes on the wire.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "door/caller.h"
#include "door/console.h"
#include "door/exit.h"
#include "door/guard.h"
#include "door/link.h"
#include "door/startup.h"
#include "host/clock.h"
#include "host/wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/door_fixture.h"
#include "tests/support/modem_port.h"
#include "tests/support/doubles.h"
#include "host/seams.h"

namespace {

// The pointers lead into the strings of args, so args must outlive the result and must not be
// changed or resized meanwhile. Unlike a real argv there is no closing null pointer: the reader
// has to go by the count.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> v;
  for (std::string& a : args) v.push_back(a.data());
  return v;
}

// Takes args by value to own writable strings. The program name goes in before Argv runs, because
// an insertion moves the strings and would leave the pointers dangling. {"door.cfg"} thus arrives
// as argc 2, with "dmdoor" at index 0.
StartupOptions Options(std::vector<std::string> args) {
  args.insert(args.begin(), "dmdoor");
  std::vector<char*> v = Argv(args);
  return TakeLinkOptions(static_cast<int>(v.size()), v.data());
}

// Gives a test a reset start-up state, a scratch folder and writers for the configuration and drop
// files.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStartupState();
    CallerInfo = CallerInfoRecord{};  // a fresh start: no caller known yet
    // LocalCallOpensNoLink compares against this address to prove that no link was put in its
    // place.
    Door.Link = &null_link;
  }

  // Runs f and returns the start-up stop text it ended with ("" if it did not stop).
  template <typename F>
  std::string StopOf(F f) {
    // Only ProgramEnd counts as a stop; another exception passes through and fails the test. The
    // message is fetched only after a throw, so a pass that runs through cannot pick up the text
    // of an earlier stop.
    try {
      f();
    } catch (const ProgramEnd&) {
      return LastStartMessage();
    }
    return "";
  }
  std::string Config(const std::string& type, const std::string& dir, const std::string& locked = "0") {
    return tmp.Write("door.cfg", type + "\r\n" + dir + "\r\nx\r\ny\r\n" + locked + "\r\n");
  }
  void DoorSys(const std::string& port, const std::string& speed = "2400") {
    tmp.Write("DOOR.SYS", NumberedLines(20, {{1, port}, {2, speed}, {4, "2"}, {10, "Dora Door"}, {15, "20"},
                                             {19, "30"}, {20, "GR"}}, "\r\n"));
  }
  void Door32(const std::string& comm, const std::string& handle) {
    tmp.Write("door32.sys", NumberedLines(11, {{1, comm}, {2, handle}, {3, "38400"}, {6, "Thirty Two"}, {8, "9"},
                                               {9, "44"}, {10, "1"}, {11, "3"}}, "\n"));
  }

  DoorTestEnv env;
  NullLink null_link;
  TempDir tmp;
};

// Options may stand before or after the other arguments, and a value may follow as the next
// argument or after '='. Whatever is not a link option stays in Args in its old order: in
// "door.cfg --stdio 5" the 5 is left over, since --stdio takes no value. The rows for 0 and 999
// rely on neither descriptor being a socket in the test process.
TEST(StartupOptionsTest, LinkOptionsAreTakenOutFirst) {
  int sv[2];
  // A real socket is needed, because a number that is no open socket is turned down.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const std::string fd = std::to_string(sv[0]);
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Left;
    bool Stdio;
    // Stays -1 unless the descriptor passed the check. The row with both --stdio and --socket
    // still expects sv[0]: the clash sets Error but does not undo what was taken.
    int Socket;
    std::string Device;
    std::string Error;
  } cases[] = {
      {{"door.cfg"}, {"door.cfg"}, false, -1, "", ""},
      {{"--stdio", "door.cfg", "/L"}, {"door.cfg", "/L"}, true, -1, "", ""},
      {{"door.cfg", "--stdio", "5"}, {"door.cfg", "5"}, true, -1, "", ""},
      {{"--socket", fd, "door.cfg"}, {"door.cfg"}, false, sv[0], "", ""},
      {{"--socket=" + fd, "door.cfg"}, {"door.cfg"}, false, sv[0], "", ""},
      {{"--device", "/dev/ttyUSB0", "door.cfg"}, {"door.cfg"}, false, -1, "/dev/ttyUSB0", ""},
      {{"--device=/dev/ttyS1", "door.cfg"}, {"door.cfg"}, false, -1, "/dev/ttyS1", ""},
      {{"--bogus", "door.cfg"}, {"door.cfg"}, false, -1, "", "ERROR: Unknown option '--bogus'!"},
      {{"door.cfg", "--device"}, {"door.cfg"}, false, -1, "", "ERROR: Option '--device' needs a value!"},
      {{"--socket", "abc", "door.cfg"}, {"door.cfg"}, false, -1, "",
       "ERROR: Option '--socket' needs a descriptor number, not 'abc'!"},
      {{"--socket", "0", "door.cfg"}, {"door.cfg"}, false, -1, "",
       "ERROR: Descriptor 0 given with --socket is not an open socket!"},
      {{"--socket", "999", "door.cfg"}, {"door.cfg"}, false, -1, "",
       "ERROR: Descriptor 999 given with --socket is not an open socket!"},
      {{"--stdio", "--socket", fd, "door.cfg"}, {"door.cfg"}, true, sv[0], "",
       "ERROR: Options --stdio and --socket cannot be used together!"},
      {{"--stdio=yes", "door.cfg"}, {"door.cfg"}, false, -1, "", "ERROR: Unknown option '--stdio=yes'!"},
  };
  for (const Case& c : cases) {
    StartupOptions o = Options(c.Args);
    std::string label = c.Args[0] + " ...";
    EXPECT_EQ(o.Args, c.Left) << label;
    EXPECT_EQ(o.Stdio, c.Stdio) << label;
    EXPECT_EQ(o.SocketFd, c.Socket) << label;
    EXPECT_EQ(o.Device, c.Device) << label;
    EXPECT_EQ(o.Error, c.Error) << label;
  }
  close(sv[0]);
  close(sv[1]);
}

// The --connect rows accept a loopback address, "localhost" or an IPv6 address in brackets, and
// refuse another host name, a missing port and the ports 0 and 65536. A refused address leaves
// Connect empty, while one that merely clashes with --stdio is kept. An empty value ("--dir=")
// gets a different message from a missing one ("--dir" at the end).
TEST(StartupOptionsTest, FolderDropFileAndConnectOptions) {
  struct Case {
    std::vector<std::string> Args;
    std::string Dir, DropFile, Connect;
    bool Raw;
    std::string Error;
  } cases[] = {
      {{"--dir", "/bbs/doors/duskmoor", "door.cfg"}, "/bbs/doors/duskmoor", "", "", false, ""},
      {{"--dropfile=/bbs/drop/node2/DORINFO2.DEF", "door.cfg"}, "", "/bbs/drop/node2/DORINFO2.DEF", "", false, ""},
      {{"--dropfile", "/bbs/drop/node2/", "door.cfg"}, "", "/bbs/drop/node2/", "", false, ""},
      {{"--connect", "127.0.0.1:8888", "--raw", "door.cfg"}, "", "", "127.0.0.1:8888", true, ""},
      {{"--connect=localhost:23", "door.cfg"}, "", "", "localhost:23", false, ""},
      {{"--connect", "[::1]:2300", "door.cfg"}, "", "", "[::1]:2300", false, ""},
      {{"--raw", "door.cfg"}, "", "", "", true, ""},
      {{"--connect", "127.0.0.1", "door.cfg"}, "", "", "", false,
       "ERROR: Option '--connect' needs HOST:PORT, not '127.0.0.1'!"},
      {{"--connect", "127.0.0.1:0", "door.cfg"}, "", "", "", false,
       "ERROR: Option '--connect' needs HOST:PORT, not '127.0.0.1:0'!"},
      {{"--connect", "127.0.0.1:65536", "door.cfg"}, "", "", "", false,
       "ERROR: Option '--connect' needs HOST:PORT, not '127.0.0.1:65536'!"},
      {{"--connect", "bbs.example.org:23", "door.cfg"}, "", "", "", false,
       "ERROR: Option '--connect' needs HOST:PORT, not 'bbs.example.org:23'!"},
      {{"--connect", "127.0.0.1:23", "--stdio", "door.cfg"}, "", "", "127.0.0.1:23", false,
       "ERROR: Option --connect cannot be used with --stdio or --socket!"},
      {{"--raw=yes", "door.cfg"}, "", "", "", false, "ERROR: Unknown option '--raw=yes'!"},
      {{"door.cfg", "--dir"}, "", "", "", false, "ERROR: Option '--dir' needs a value!"},
      {{"--dir=", "door.cfg"}, "", "", "", false, "ERROR: Option '--dir' needs a folder!"},
      {{"--dropfile=", "door.cfg"}, "", "", "", false, "ERROR: Option '--dropfile' needs a path!"},
  };
  for (const Case& c : cases) {
    StartupOptions o = Options(c.Args);
    // Args[1] is read unchecked, so a new row needs at least two arguments.
    std::string label = c.Args[0] + " " + c.Args[1];
    // The expected rest is fixed here, so a new row must include door.cfg and no other plain
    // argument.
    EXPECT_EQ(o.Args, std::vector<std::string>{"door.cfg"}) << label;
    EXPECT_EQ(o.Dir, c.Dir) << label;
    EXPECT_EQ(o.DropFile, c.DropFile) << label;
    EXPECT_EQ(o.Connect, c.Connect) << label;
    EXPECT_EQ(o.Raw, c.Raw) << label;
    EXPECT_EQ(o.Error, c.Error) << label;
  }
}

// Later problems must not replace the first message: in the row "--node=0 --stdio=1" both
// arguments are wrong, and only the node number is reported. An option that wants a value takes
// the next argument even if it looks like an option, so in "--node --dir door.cfg" the text
// "--dir" is the bad node number and DirGiven stays false.
TEST(StartupOptionsTest, TheFirstProblemIsReportedAndWhatTheOptionsNamedIsKept) {
  struct Case {
    std::vector<std::string> Args;
    std::string Error;
    // True once --dir has been seen, even when its value is missing.
    bool DirGiven;
    // The number asked for, kept even when it is refused: 900000 stays here while SocketFd remains
    // -1.
    int SocketNamed;
    // 0 means that no valid node was given. The upper limit 32767 is the largest int16_t, so 32768
    // is the first number too high.
    int16_t Node;
  } cases[] = {
      {{"--bogus", "--device", "door.cfg", "--node"}, "ERROR: Unknown option '--bogus'!", false, -1, 0},
      {{"--node=0", "--stdio=1"}, "ERROR: Option '--node' needs a node number from 1 to 32767, not '0'!", false, -1, 0},
      {{"door.cfg", "--node", "7", "--dir"}, "ERROR: Option '--dir' needs a value!", true, -1, 7},
      // A descriptor far above any open one: named, but no socket.
      {{"--socket=900000", "--node=32768"}, "ERROR: Descriptor 900000 given with --socket is not an open socket!",
       false, 900000, 0},
      {{"--node", "--dir", "door.cfg"}, "ERROR: Option '--node' needs a node number from 1 to 32767, not '--dir'!",
       false, -1, 0},
  };
  for (const Case& c : cases) {
    const std::string label = testing::PrintToString(c.Args);
    StartupOptions o = Options(c.Args);
    EXPECT_EQ(o.Error, c.Error) << label;
    EXPECT_EQ(o.DirGiven, c.DirGiven) << label;
    EXPECT_EQ(o.SocketNamed, c.SocketNamed) << label;
    EXPECT_EQ(o.SocketFd, -1) << label;
    EXPECT_EQ(o.Node, c.Node) << label;
  }
}

// A path that is an existing folder or ends in a slash is taken as a folder and gives an empty
// name. Otherwise the split falls after the last slash, whether or not the file exists, and a bare
// file name gets "./" as its folder. The folder part comes back with its closing separator, so a
// name can be appended directly.
TEST(StartupOptionsTest, DropFilePathIsAFolderOrAFile) {
  TempDir d;
  std::filesystem::create_directory(d.Dir() + "node3");
  struct Case {
    std::string Path, Dir, Name;
  } cases[] = {
      {d.Dir() + "node3", d.Dir() + "node3/", ""},  // an existing folder, no separator
      {d.Dir() + "node3/", d.Dir() + "node3/", ""},
      {d.Dir() + "node3/DORINFO3.DEF", d.Dir() + "node3/", "DORINFO3.DEF"},
      {d.Dir() + "node9/door.sys", d.Dir() + "node9/", "door.sys"},  // missing: read, and not found
      {"drop/node1/DOOR.SYS", "drop/node1/", "DOOR.SYS"},
      {"DORINFO2.DEF", "./", "DORINFO2.DEF"},
  };
  for (const Case& c : cases) {
    // Starting from "unset" shows that both outputs are written, even where the name comes back
    // empty.
    std::string dir = "unset", name = "unset";
    SplitDropFilePath(c.Path, &dir, &name);
    EXPECT_EQ(dir, c.Dir) << c.Path;
    EXPECT_EQ(name, c.Name) << c.Path;
  }
}

// The folder holds two drop files, and the BBS type decides which is looked for when only a folder
// is given. RBBS then wants DORINFO1.DEF and stops, though DORINFO2.DEF is there; naming that file
// in full makes it readable. The stop text shows the path in upper case.
TEST_F(StartupTest, DropFileOnTheCommandLineWinsOverTheConfiguredFolder) {
  std::filesystem::create_directory(tmp.Dir() + "node2");
  tmp.Write("node2/DORINFO2.DEF", NumberedLines(12, {{4, "COM0"}, {5, "0"}, {7, "Second"}, {8, "Node"}, {10, "2"},
                                                     {11, "5"}, {12, "30"}}, "\r\n"));
  tmp.Write("node2/DOOR.SYS", NumberedLines(20, {{1, "COM0:"}, {4, "2"}, {10, "Dora Two"}, {15, "20"},
                                                 {19, "30"}, {20, "GR"}}, "\r\n"));
  struct Case {
    const char* Type;
    std::string DropFile;
    std::string Stop;  // empty: the caller below is read
    // Null in the rows that stop, where no caller is checked.
    const char* UserName;
  } cases[] = {
      {"RBBS", tmp.Dir() + "node2/DORINFO2.DEF", "", "Second Node"},
      {"GAP", tmp.Dir() + "node2", "", "Dora Two"},
      {"RBBS", tmp.Dir() + "node2", "ERROR: " + dropfile::UpperCase(tmp.Dir()) + "NODE2/DORINFO1.DEF not found!", nullptr},
      {"GAP", tmp.Dir() + "node7/", "ERROR: " + dropfile::UpperCase(tmp.Dir()) + "NODE7/DOOR.SYS not found!", nullptr},
  };
  for (const Case& c : cases) {
    ResetStartupState();
    // Without this, a name read in an earlier row could satisfy the check of a later one.
    CallerInfo = CallerInfoRecord{};
    // Line 2 names a folder that does not exist: only the command line can find the file.
    std::string cfg = Config(c.Type, tmp.Dir() + "nowhere");
    EXPECT_EQ(StopOf([&] { ReadDoorConfig(Options({"--dropfile", c.DropFile, cfg})); }), c.Stop) << c.DropFile;
    if (c.UserName) {
      EXPECT_EQ(CallerInfo.UserName, c.UserName) << c.DropFile;
    }
  }
}

// Single-digit parts are padded to two places: month 3, day 7 and the time 9, 5, 4 come out as
// 03-07 and 09:05:04. The 6 and the closing 0 of the DateTime do not show in the line.
TEST(StartupLog, TheStopLineCarriesDateTimeAndText) {
  host::TestClock clock(host::DateTime{2026, 3, 7, 6, 9, 5, 4, 0});
  host::Seam.TimeSource = &clock;
  EXPECT_EQ(StartStopLogLine("ERROR: X not found!"), "*** Start-up stopped on 2026-03-07 at 09:05:04: ERROR: X not found!");
  // The clock is a local object, so the seam must let go of it before the test returns.
  host::Seam.TimeSource = nullptr;
}

// The type is upper-cased but not trimmed: "maximus" is reported as 'MAXIMUS', and "GAP " with its
// blank is not taken for GAP.
TEST_F(StartupTest, ConfigurationStops) {
  struct Case {
    const char* Label;
    std::string Bytes;  // empty: no file
    std::string Want;
  } cases[] = {
      {"bad line 5", "GAP\r\n/x\r\n\r\n\r\nnine\r\n", "Error in configuration file 'CFGNAME'!"},
      {"GAP followed by a blank", "GAP \r\n" + tmp.Dir() + "\r\n\r\n\r\n0\r\n",
       "Error in configuration--invalid BBS type 'GAP '!"},
      {"unknown type, upper-cased", "maximus\r\n/x\r\n\r\n\r\n0\r\n", "Error in configuration--invalid BBS type 'MAXIMUS'!"},
      {"no configuration file", "", "ERROR: Unable to open file 'CFGNAME'!"},
  };
  for (const Case& c : cases) {
    ResetStartupState();
    std::string name = tmp.Dir() + "Case.Cfg";
    // The rows share one file name, so the file of the row before has to go or the row without a
    // file would find it.
    unlink(name.c_str());
    if (!c.Bytes.empty()) tmp.Write("Case.Cfg", c.Bytes);
    std::string want = c.Want;
    size_t at = want.find("CFGNAME");
    // 7 is the length of "CFGNAME". The real path goes in with its mixed case as it is, since this
    // message, unlike the one for a missing drop file, does not change the case.
    if (at != std::string::npos) want.replace(at, 7, name);
    EXPECT_EQ(StopOf([&] { ReadDoorConfig(Options({name})); }), want) << c.Label;
  }
  EXPECT_EQ(StopOf([&] { ReadDoorConfig(Options({})); }), "ERROR: Config file name not specified on command line!");
}

TEST_F(StartupTest, StopMessageGoesToTheLocalScreenWithTwoBellsAndTheMark) {
  // The count runs on over the life of the screen, so the two bells are measured as a difference.
  int bells = Door.Screen.BellCount;
  EXPECT_EQ(StopOf([&] { ReadDoorConfig(Options({})); }), "ERROR: Config file name not specified on command line!");
  // The byte 0xFE is the mark in front of start-up messages. The blank after it also ends the hex
  // escape; directly before the E of "ERROR" the escape would take in that letter as another
  // digit.
  EXPECT_TRUE(env.ScreenHas("\xfe ERROR: Config file name not specified on command line!"));
  EXPECT_EQ(Door.Screen.BellCount, bells + 2);
  EXPECT_EQ(env.link.Sent(), "");  // nothing reaches a caller from start-up
}

TEST_F(StartupTest, DoorSysInTheConfiguredDirectoryFillsCallerInfo) {
  DoorSys("COM2:", "19200");
  // The type is given in lower case and the folder without its closing separator, and both must
  // still work. The locked speed of 38400 is kept apart from the caller's 19200.
  std::string cfg = Config("gap", tmp.Path(), "38400");
  ReadDoorConfig(Options({cfg}));
  EXPECT_EQ(CallerInfo.UserName, "Dora Door");
  EXPECT_EQ(CallerInfo.ComPort, 2);
  EXPECT_EQ(CallerInfo.ConnectSpeed, 19200);
  EXPECT_EQ(DoorConfig.DropFileDir, tmp.Dir());  // separator appended
  EXPECT_EQ(DoorConfig.LockedSpeed, 38400);
  EXPECT_TRUE(env.ScreenHas("\xfe Serial port locked at: 38400"));
}

TEST_F(StartupTest, LocalLogonAsksUntilANameIsGivenAndIgnoresTheBbsType) {
  // On a normal start this type and this folder would each cause a stop.
  std::string cfg = Config("NOSUCH", "/nowhere");
  for (const char* flag : {"/L", "/l"}) {
    ResetStartupState();
    CallerInfo = CallerInfoRecord{};
    // The keys have to be queued before the read starts. Two empty answers come ahead of the name,
    // which makes three prompts in all.
    for (char k : std::string("\r\rSam Sysop\r")) env.keyboard.Push(static_cast<uint8_t>(k));
    ReadDoorConfig(Options({cfg, flag}));
    EXPECT_TRUE(LocalLogon);
    EXPECT_EQ(CallerInfo.UserName, "Sam Sysop");
    EXPECT_EQ(CallerInfo.ConnectSpeed, 0);
    EXPECT_EQ(CallerInfo.NodeNumber, 1);
    EXPECT_EQ(CallerInfo.TimeLimit, 60);
    EXPECT_TRUE(env.ScreenHas("\xfe Local Logon"));
    int prompts = 0;
    for (int r = 1; r <= 23; ++r)
      if (env.Row(r).find("\xfe Please enter your name:") != std::string::npos) ++prompts;
    EXPECT_EQ(prompts, 3) << flag << "\n" << env.ScreenText();
    EXPECT_NE(env.ScreenText().find("\xfe Please enter your name: Sam Sysop"), std::string::npos);
    TakeIrqOverride(Options({cfg, flag}));
    EXPECT_EQ(IrqOverride, 0);  // "/L" is never an IRQ
    // Wipes the prompts of the "/L" pass; otherwise the "/l" pass would count them along with its
    // own three.
    Door.Screen.ClearWindow(7);
  }
  EXPECT_EQ(env.link.Sent(), "");
}

// The range is 0 to 15, with 16 and -1 just outside it. Text that is no number does not stop:
// "ten" leaves the override at 0.
TEST_F(StartupTest, IrqOverrideIsCheckedAndKept) {
  struct Case {
    const char* Arg;
    int16_t Irq;
    bool Stops;
  } cases[] = {{"5", 5, false}, {"0", 0, false}, {"15", 15, false}, {"16", 0, true}, {"-1", 0, true}, {"ten", 0, false}};
  for (const Case& c : cases) {
    ResetStartupState();
    std::string stop = StopOf([&] { TakeIrqOverride(Options({"door.cfg", c.Arg})); });
    EXPECT_EQ(stop, c.Stops ? "ERROR: Invalid Nonstandard IRQ!" : "") << c.Arg;
    if (!c.Stops) {
      EXPECT_EQ(IrqOverride, c.Irq) << c.Arg;
    }
  }
}

TEST_F(StartupTest, SocketOptionWinsOverTheDropFile) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // A DOOR.SYS naming COM1 would open /dev/ttyS0, and a DOOR32.SYS handle of -1 would stop.
  for (bool door32 : {false, true}) {
    ResetStartupState();
    CallerInfo = CallerInfoRecord{};
    if (door32) {
      Door32("2", "-1");
    } else {
      DoorSys("COM1:", "0");
    }
    StartupOptions o = Options({"--socket", std::to_string(sv[0]), Config(door32 ? "DOOR32" : "GAP", tmp.Dir())});
    ReadDoorConfig(o);
    EXPECT_EQ(StopOf([&] { OpenCallerLink(o); }), "");
    EXPECT_TRUE(Door.ForceRemote);
    EXPECT_TRUE(RemoteMode());  // even with a local speed of 0 in the drop file
    EXPECT_EQ(Door.Link->Descriptor(), sv[0]);
    Door.Link->SendByte(0xFF);
    Door.Link->Flush();
    char got[2] = {};
    // The link got a single 255, so two bytes here prove that the telnet layer is active on a
    // socket given by option.
    EXPECT_EQ(recv(sv[1], got, 2, 0), 2);  // telnet: the 255 doubled
    EXPECT_EQ(std::string(got, 2), "\xff\xff");
    // The second pass hands over sv[0] again, so closing the link must leave the descriptor itself
    // open. The test closes both ends after the loop.
    CloseCallerLink();
  }
  close(sv[0]);
  close(sv[1]);
}

TEST_F(StartupTest, Door32SocketHandleBecomesTheLink) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  Door32("2", std::to_string(sv[0]));
  StartupOptions o = Options({Config("DOOR32", tmp.Dir())});
  ReadDoorConfig(o);
  OpenCallerLink(o);
  EXPECT_EQ(CallerInfo.UserName, "Thirty Two");
  EXPECT_EQ(Door.Link->Descriptor(), sv[0]);
  EXPECT_TRUE(RemoteMode());
  CloseCallerLink();
  close(sv[0]);
  close(sv[1]);
}

TEST_F(StartupTest, RawTakesTelnetOffEverySocketLink) {
  struct Case {
    bool Door32;  // the socket named by DOOR32.SYS, else by --socket
    bool Raw;
    std::string Wire;  // what one 255 becomes
  } cases[] = {{false, false, "\xff\xff"}, {false, true, "\xff"}, {true, false, "\xff\xff"}, {true, true, "\xff"}};
  for (const Case& c : cases) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ResetStartupState();
    std::vector<std::string> args;
    if (c.Raw) args.push_back("--raw");
    if (c.Door32) {
      Door32("2", std::to_string(sv[0]));
    } else {
      // COM0: alone would mean a local call without a link, so the link can only come from
      // --socket.
      DoorSys("COM0:");
      args.insert(args.end(), {"--socket", std::to_string(sv[0])});
    }
    args.push_back(Config(c.Door32 ? "DOOR32" : "GAP", tmp.Dir()));
    StartupOptions o = Options(args);
    ReadDoorConfig(o);
    OpenCallerLink(o);
    ASSERT_EQ(Door.Link->Descriptor(), sv[0]);
    Door.Link->SendByte(0xFF);
    Door.Link->Flush();
    // A 255 from the caller is a byte of its own only without telnet.
    ASSERT_EQ(send(sv[1], "\xff\xff", 2, 0), 2);
    // Four bytes leave room beyond the two expected, so surplus output would show up in the
    // comparison.
    std::string got(4, '\0');
    ssize_t n = recv(sv[1], got.data(), got.size(), 0);
    // A failed recv gives -1, which becomes an empty string and not a huge size.
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(got, c.Wire) << c.Door32 << c.Raw;
    int keys = 0;
    while (Door.Link->ByteReady()) {
      EXPECT_EQ(Door.Link->ReadByte(), 0xFF);
      ++keys;
    }
    // The caller sent two 255 bytes. Telnet reads the pair as one escaped 255, giving one key; a
    // raw link passes on both.
    EXPECT_EQ(keys, c.Raw ? 2 : 1) << c.Door32 << c.Raw;
    CloseCallerLink();
    close(sv[0]);
    close(sv[1]);
  }
}

TEST_F(StartupTest, Door32HandleThatIsNoSocketStops) {
  Door32("2", "-1");
  StartupOptions o = Options({Config("DOOR32", tmp.Dir())});
  // This runs outside StopOf, so a stop raised while reading the file would fail the test and not
  // be taken for the one from OpenCallerLink.
  ReadDoorConfig(o);
  EXPECT_EQ(StopOf([&] { OpenCallerLink(o); }),
            "ERROR: DOOR32.SYS names socket handle -1, which is not an open socket! Use --stdio or --socket.");
}

TEST_F(StartupTest, DropFilePortOpensTheNamedSerialDevice) {
  int master = -1, slave = -1;
  char name[256] = {};
  // The slave side acts as the serial device under the path in name, and what the door writes
  // there comes out at master.
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  DoorSys("COM2:", "9600");
  StartupOptions o = Options({"--device", name, Config("GAP", tmp.Dir())});
  ReadDoorConfig(o);
  OpenCallerLink(o);
  EXPECT_FALSE(Door.ForceRemote);  // a serial call is remote by its speed
  ASSERT_GE(Door.Link->Descriptor(), 0);
  Door.Link->SendByte('s');
  Door.Link->Flush();
  char c = 0;
  EXPECT_EQ(read(master, &c, 1), 1);
  EXPECT_EQ(c, 's');
  CloseCallerLink();
  close(master);
  close(slave);
}

// A locked speed other than 0 wins over the speed of the call: 2400 with 38400 locked sets the
// port to B38400. With "0" locked, the speed in the drop file decides.
TEST_F(StartupTest, SerialPortOfTheDropFileOpensTheDeviceNamedAtItsSpeed) {
  struct Case {
    const char* Port;
    const char* Speed;
    const char* Locked;
    speed_t Set;
  } cases[] = {{"COM1:", "2400", "0", B2400},
               {"COM2:", "9600", "0", B9600},
               {"COM3:", "14400", "0", B9600},  // no host rate for the divisor's 14400
               {"COM4:", "2400", "38400", B38400}};
  for (const Case& c : cases) {
    ResetStartupState();
    CallerInfo = CallerInfoRecord{};
    // It must exist before the link is opened, since it records the open and holds the port
    // settings. A new one in each pass keeps Opened() down to that pass's single device.
    ModemPort port;
    DoorSys(c.Port, c.Speed);
    const std::string device = std::string("/dev/ttyUSB-") + c.Port;
    StartupOptions o = Options({"--device", device, Config("GAP", tmp.Dir(), c.Locked)});
    ReadDoorConfig(o);
    EXPECT_EQ(StopOf([&] { OpenCallerLink(o); }), "") << c.Port;
    EXPECT_EQ(port.Opened(), std::vector<std::string>{device}) << c.Port;
    EXPECT_EQ(cfgetospeed(&port.Settings()), c.Set) << c.Port;
    EXPECT_TRUE(port.Lines() & TIOCM_DTR) << c.Port;
    ASSERT_GE(Door.Link->Descriptor(), 0) << c.Port;
    Door.Link->SendByte('s');
    Door.Link->Flush();
    char got = 0;
    EXPECT_EQ(read(port.Master(), &got, 1), 1) << c.Port;
    EXPECT_EQ(got, 's') << c.Port;
    CloseCallerLink();
    EXPECT_TRUE(port.Closed()) << c.Port;
    EXPECT_TRUE(port.Lines() & TIOCM_DTR) << c.Port;  // the BBS keeps the call
  }
  // DOOR32.SYS's serial comm type without a handle handed over takes the device named too.
  ResetStartupState();
  CallerInfo = CallerInfoRecord{};
  ModemPort port;
  Door32("1", "-1");
  StartupOptions o = Options({"--device", "/dev/ttyACM0", Config("DOOR32", tmp.Dir())});
  ReadDoorConfig(o);
  EXPECT_EQ(StopOf([&] { OpenCallerLink(o); }), "");
  EXPECT_EQ(port.Opened(), std::vector<std::string>{"/dev/ttyACM0"});
  EXPECT_EQ(cfgetospeed(&port.Settings()), static_cast<speed_t>(B38400));
  CloseCallerLink();
  EXPECT_TRUE(port.Lines() & TIOCM_DTR);
}

// A modem line is only ever the one --device names: without it no port is opened on a guess.
TEST_F(StartupTest, WithoutADeviceNamedNoSerialDeviceIsOpened) {
  // The stop goes to standard output too (the BBS's terminal, where the caller most likely is).
  const int savedOut = dup(1);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(savedOut, 0);
  ASSERT_GE(devNull, 0);
  // Standard output is swapped at descriptor level, so writes that go straight to descriptor 1 are
  // caught as well. savedOut keeps the old target for the way back.
  ASSERT_GE(dup2(devNull, 1), 0);
  for (const char* port : {"COM1:", "COM2:", "COM3:", "COM4:", "door32"}) {
    ResetStartupState();
    CallerInfo = CallerInfoRecord{};
    ModemPort modem;
    const bool door32 = std::string(port) == "door32";
    if (door32) {
      Door32("1", "-1");
    } else {
      DoorSys(port, "9600");
    }
    StartupOptions o = Options({Config(door32 ? "DOOR32" : "GAP", tmp.Dir())});
    ReadDoorConfig(o);
    // Only the fact of a stop is checked here, not its wording.
    EXPECT_NE(StopOf([&] { OpenCallerLink(o); }), "") << port;
    EXPECT_EQ(modem.Opened(), std::vector<std::string>{}) << port;
    // Called after a failed open too, so closing has to cope with a link that never came about.
    CloseCallerLink();
  }
  dup2(savedOut, 1);
  close(savedOut);
  close(devNull);
}

TEST_F(StartupTest, SerialDeviceThatCannotBeOpenedStops) {
  DoorSys("COM3:", "9600");
  StartupOptions o = Options({"--device", "/nonexistent/ttyX", Config("GAP", tmp.Dir())});
  ReadDoorConfig(o);
  std::string stop = StopOf([&] { OpenCallerLink(o); });
  // rfind with position 0 tests for a prefix. The text after the bracket is left open and only
  // printed on failure.
  EXPECT_EQ(stop.rfind("ERROR: Unable to open serial device '/nonexistent/ttyX' (", 0), 0u) << stop;
}

TEST_F(StartupTest, LocalCallOpensNoLink) {
  DoorSys("COM0:", "57600");
  StartupOptions o = Options({Config("GAP", tmp.Dir())});
  ReadDoorConfig(o);
  OpenCallerLink(o);
  EXPECT_EQ(Door.Link, &null_link);
  EXPECT_FALSE(RemoteMode());
}

}  // namespace

namespace {

// Notes what the caller's end of a socket has received by the time each pause begins.
class PeekingWaiter : public host::TestWaiter {
 public:
  explicit PeekingWaiter(int callerEnd) : fd_(callerEnd) {}
  void SleepMs(int ms) override {
    char buf[512];
    // MSG_DONTWAIT keeps a pause with nothing on the line from blocking the test. The bytes are
    // consumed, so an entry holds only what came in since the pause before.
    ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    received_.push_back(n > 0 ? std::string(buf, static_cast<size_t>(n)) : "");
    // The base class still has to see the pause, or SleptMs() would not add it up.
    host::TestWaiter::SleepMs(ms);
  }
  std::vector<std::string> received_;

 private:
  int fd_;
};

}  // namespace

// A BBS redraws its menu at once (or stops relaying at the door's exit): on a caller's line
// the stop stays for the caller to read, and is on the line before the pause begins. Not
// on a local logon, where the sysop has the console.
TEST_F(StartupTest, AStopOnACallersLineIsKeptReadableBeforeTheExit) {
  for (bool localLogon : {false, true}) {
    ResetStartupState();
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::vector<std::string> args{"--socket", std::to_string(sv[0]), "--raw", tmp.Dir() + "nothere.cfg"};
    if (localLogon) args.push_back("/L");
    StartupOptions o = Options(args);
    // The link named by the options is opened before the configuration is read, so a stop over a
    // missing configuration file can already reach the caller.
    OpenOptionLink(o);
    PeekingWaiter waiter(sv[1]);
    host::Seam.Sleeper = &waiter;
    EXPECT_EQ(StopOf([&] { ReadDoorConfig(o); }), "ERROR: Unable to open file '" + tmp.Dir() + "nothere.cfg'!");
    // Runs while the peeking waiter is still in place, so a pause made at the exit is recorded
    // too.
    DoorExit();
    // The waiter is local to this pass, so the fixture's own is put back before it goes out of
    // scope.
    host::Seam.Sleeper = &env.waiter;
    if (localLogon) {
      EXPECT_EQ(waiter.SleptMs(), 0);
    } else {
      EXPECT_EQ(waiter.SleptMs(), kStopLineHoldMs);
      // Asserted, not just expected, because the next line reads the first entry. One entry means
      // one pause, and the stop text must already be in it.
      ASSERT_EQ(waiter.received_.size(), 1u);
      EXPECT_NE(waiter.received_[0].find("ERROR: Unable to open file '"), std::string::npos) << waiter.received_[0];
    }
    close(sv[0]);
    close(sv[1]);
  }
}
