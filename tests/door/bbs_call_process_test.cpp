// A call as the BBSes tried make it, each case a dmdoor process started as a BBS starts it
// in a demo realm: the files earlier calls leave behind (the host game's info file of the
// node's last caller, an hour-old drop file of another type beside this call's, a drop file
// without a node), how a visit's end is logged, and how start-up stops and endings reach the
// caller's screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/caller_walk.h"
#include "tests/support/exec_door.h"
#include "tests/support/fd_read.h"
#include "tests/support/proc_view.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fdread::Clock;
using fdread::MsSince;
using fdread::ReadUntil;
using procview::WithoutCsi;

// The demo realm's players (real name, alias) that the cases play.
constexpr const char* kSysop = "Grimwald";      // DEMO SYSOP
constexpr const char* kMirela = "Lady Mirela";  // MIRELA STONE
constexpr const char* kToby = "Sir Toby";       // TOBY WREN

std::string DoorSys(const std::string& name, int node, const std::string& line14 = "SECRET",
                    const std::string& minutes = "60") {
  return NumberedLines(20, {{1, "COM1:"}, {2, "57600"}, {4, std::to_string(node)}, {10, name}, {14, line14},
                            {15, "20"}, {19, minutes}, {20, "GR"}},
                       "\r\n");
}

std::string Door32Sys(const std::string& name, int node, const std::string& emulation = "1") {
  return NumberedLines(11, {{1, "0"}, {2, "-1"}, {3, "38400"}, {6, name}, {8, "20"}, {9, "60"}, {10, emulation},
                            {11, std::to_string(node)}},
                       "\n");
}

// As WWIV writes it: no node anywhere, the seconds with a decimal part.
std::string ChainTxt(const std::string& name) {
  return NumberedLines(21, {{3, name}, {11, "20"}, {14, "1"}, {16, "     3600.00"}, {20, "38400"}, {21, "1"}}, "\n");
}

// The host game's info file for a caller, with minutes left on line 5.
std::string InfoFile(const std::string& first, const std::string& last, const std::string& minutes = "30") {
  return NumberedLines(14, {{4, "FAIRY YES"}, {5, minutes}, {7, first}, {8, last}}, "\r\n");
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// A file's last change set back by seconds.
void Age(const std::string& path, int seconds) {
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[0].tv_sec -= seconds;
  times[1].tv_sec -= seconds;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

int64_t ModifiedNs(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return -1;
  return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

class BbsCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    const char* bin = std::getenv("DM_BINARY_DIR");
    if (!bin) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    bin_ = bin;
    door_ = bin_ + "/dmdoor";
    ASSERT_EQ(std::system((bin_ + "/mkrealm " + realm.Path() + " >/dev/null").c_str()), 0);
    // Every case enters as often as it needs to in one day.
    std::string config = realm.Read("duskmoor.1");
    const size_t at = config.find("3         ; MaxTimesPerDay");
    ASSERT_NE(at, std::string::npos);
    config.replace(at, 3, "999");
    realm.Write("duskmoor.1", config);
    realm.Write("gap.cfg", "GAP\r\nnode1/\r\nnot used\r\nnot used\r\n0\r\n");
    realm.Write("wwiv.cfg", "WWIV\r\nnode1/\r\nnot used\r\nnot used\r\n0\r\n");
    fs::create_directories(realm.Dir() + "drop/1");
    fs::create_directories(realm.Dir() + "drop/2");
  }

  struct Door {
    pid_t Pid = -1;
    int To = -1, From = -1, Err = -1;
    std::string Seen, ErrText;
  };

  // dmdoor in the realm on pipes, in a session of its own, as a BBS's stdio door.
  Door Start(const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    Door d;
    d.Pid = fork();
    if (d.Pid == 0) {
      setsid();
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      if (chdir(realm.Path().c_str()) != 0) _exit(127);
      child::ExecDoor(door_, {}, args);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    d.To = in[1];
    d.From = out[0];
    d.Err = err[0];
    return d;
  }

  static void Send(const Door& d, const std::string& keys) {
    ASSERT_EQ(write(d.To, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // From the title to the main menu, answering the Enters and a Lost & Found bag on the way;
  // false when the menu never comes (the caller was turned away).
  static bool ToTheMenu(Door& d) {
    size_t from = 0;
    auto start = Clock::now();
    while (MsSince(start) < 15000) {
      ReadUntil(d.From, &d.Seen, "\x01never", 100);
      if (d.Seen.find("You are not playing", from) != std::string::npos) return false;
      const caller_walk::Step step = caller_walk::Next(d.Seen, from, {"Your Choice"});
      if (step.Found == 0) return true;
      if (!step.Keys.empty()) Send(d, step.Keys);
      from = step.Mark;
    }
    return false;
  }

  // Waits for the door to end; its exit code, or -1 (killed) when it does not.
  static int Finish(Door& d) {
    ReadUntil(d.From, &d.Seen, "\x01never", 200);
    ReadUntil(d.Err, &d.ErrText, "\x01never", 50);
    auto start = Clock::now();
    int status = 0;
    while (waitpid(d.Pid, &status, WNOHANG) != d.Pid) {
      if (MsSince(start) > 20000) {
        kill(d.Pid, SIGKILL);
        waitpid(d.Pid, &status, 0);
        return -1;
      }
      ReadUntil(d.From, &d.Seen, "\x01never", 20);
    }
    // What is left, up to the end of each (the door has gone: they end at once).
    ReadUntil(d.From, &d.Seen, "\x01never", 2000);
    ReadUntil(d.Err, &d.ErrText, "\x01never", 2000);
    for (int fd : {d.To, d.From, d.Err}) close(fd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Leaves with X from the menu and waits for the end.
  static void LeaveWithX(Door& d) {
    Send(d, "X");
    EXPECT_TRUE(ReadUntil(d.From, &d.Seen, "Thank-You For Using Duskmoor")) << d.Seen;
    EXPECT_EQ(Finish(d), 0);
  }

  // dmdoor in the realm on a pseudo-terminal of its own (a BBS's pty: stdin, stdout and
  // stderr); *master is the caller's end.
  Door StartOnPty(const std::vector<std::string>& args) {
    Door d;
    int master = -1;
    d.Pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (d.Pid == 0) {
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      if (chdir(realm.Path().c_str()) != 0) _exit(127);
      child::ExecDoor(door_, {}, args);
    }
    d.To = d.From = master;
    d.Err = open("/dev/null", O_RDONLY);
    return d;
  }

  // Waits for the door to end, reading its pty until then; its exit code.
  static int FinishOnPty(Door& d) {
    ReadUntil(d.From, &d.Seen, "\x01never", 30000);  // until the door has gone
    int status = 0;
    waitpid(d.Pid, &status, 0);
    close(d.From);
    close(d.Err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // dmdoor --check with args; its exit status and report.
  int Check(std::vector<std::string> args, std::string* out) {
    args.insert(args.begin(), "--check");
    Door d = Start(args);
    close(d.To);
    d.To = -1;
    ReadUntil(d.From, out, "\x01never", 5000);
    d.Seen = *out;
    return Finish(d);
  }

  TempDir realm;
  std::string bin_, door_;
};

// ENiGMA½ node 2 after Toby Wren's call, WWIV's CHAIN.TXT that every instance reads as node
// 1, Envy's node 1 after Mirela Stone: the info file names the node's last caller, and this
// caller must play his own character (or be turned away), never that one. The file is left
// as the host game wrote it, and the log says once why it was passed over.
TEST_F(BbsCallTest, AnInfoFileNamingAnotherCallerIsNeitherPlayedNorWrittenBack) {
  struct Case {
    const char* Label;
    const char* DropName;  // in drop/<node>/
    std::string Drop;
    std::string Config;
    int Node;
    std::string Caller;
    std::string Info;       // lord/info.<Node>
    const char* Plays;      // the alias at the menu prompt; nullptr: turned away
    const char* NotPlays;
  };
  const Case cases[] = {
      {"ENiGMA node 2, a caller who is no player", "DOOR.SYS", DoorSys("Zed Stranger", 2), "gap.cfg", 2,
       "Zed Stranger", InfoFile("TOBY", "WREN"), nullptr, kToby},
      {"WWIV CHAIN.TXT, the sysop's info file", "chain.txt", ChainTxt("Mirela Stone"), "wwiv.cfg", 1, "Mirela Stone",
       InfoFile("DEMO", "SYSOP"), kMirela, kSysop},
      {"Envy node 1, the last caller's info file", "door.sys", DoorSys("Toby Wren", 1), "gap.cfg", 1, "Toby Wren",
       InfoFile("MIRELA", "STONE"), kToby, kMirela},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::string folder = "drop/" + std::to_string(c.Node) + "/";
    realm.Write(folder + c.DropName, c.Drop);
    const std::string info = "lord/info." + std::to_string(c.Node);
    realm.Write(info, c.Info);
    realm.Write("duskmoor.log", "");
    Door d = Start({"--stdio", "--dropfile", folder + c.DropName, c.Config});
    const bool atMenu = ToTheMenu(d);
    EXPECT_EQ(atMenu, c.Plays != nullptr) << WithoutCsi(d.Seen);
    if (atMenu) {
      if (c.Plays) {
        EXPECT_NE(WithoutCsi(d.Seen).find(std::string("Your Choice ") + c.Plays + " :"), std::string::npos)
            << WithoutCsi(d.Seen);
      }
      LeaveWithX(d);
    } else {
      Send(d, "\r");
      EXPECT_EQ(Finish(d), 0);
    }
    EXPECT_EQ(WithoutCsi(d.Seen).find(c.NotPlays), std::string::npos) << WithoutCsi(d.Seen);
    EXPECT_EQ(realm.Read(info), c.Info) << "written back";
    fs::remove(realm.Dir() + folder + c.DropName);
    fs::remove(realm.Dir() + info);

    const std::string log = realm.Read("duskmoor.log");
    const std::string node = " Duskmoor on Node " + std::to_string(c.Node) + " on ";
    EXPECT_EQ(Count(log, "*** " + realm.Dir() + info + " names "), 1u) << log;
    EXPECT_NE(log.find(", not this caller " + c.Caller + ": left from another call, not used, on "),
              std::string::npos)
        << log;
    if (atMenu) {
      // Who the log says played is who played.
      EXPECT_NE(log.find("  " + c.Caller + " entered" + node), std::string::npos) << log;
      EXPECT_NE(log.find("  " + c.Caller + " exited" + node), std::string::npos) << log;
      EXPECT_EQ(Count(log, " Duskmoor on Node "), 2u) << log;
    }
  }
}

// The info file of this very caller is the host game's hand-over: used (its minutes), and
// written back on X. Names compare without regard to letter case.
TEST_F(BbsCallTest, TheCallersOwnInfoFileIsUsedAndWrittenBack) {
  realm.Write("drop/1/DOOR.SYS", DoorSys("Toby Wren", 1));
  realm.Write("lord/info.1", InfoFile("TOBY", "WREN", "33"));
  Age(realm.Dir() + "lord/info.1", 3600);
  const int64_t before = ModifiedNs(realm.Dir() + "lord/info.1");
  Door d = Start({"--stdio", "--dropfile", "drop/1/DOOR.SYS", "gap.cfg"});
  ASSERT_TRUE(ToTheMenu(d)) << WithoutCsi(d.Seen);
  const std::string screen = WithoutCsi(d.Seen);
  EXPECT_NE(screen.find("Your Choice Sir Toby :"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Time Left: 33 min(s)."), std::string::npos) << screen;
  LeaveWithX(d);
  EXPECT_GT(ModifiedNs(realm.Dir() + "lord/info.1"), before) << "written back on X";
  EXPECT_EQ(realm.Read("duskmoor.log").find("not used"), std::string::npos);
}

// CHAIN.TXT has no node: --node gives it, so the instance uses its own info file and the
// log names its node, while another node's info file stays untouched.
TEST_F(BbsCallTest, NodeOptionGivesTheNodeAChainTxtLacks) {
  realm.Write("drop/2/chain.txt", ChainTxt("Mirela Stone"));
  realm.Write("lord/info.1", InfoFile("DEMO", "SYSOP"));
  realm.Write("lord/info.2", InfoFile("MIRELA", "STONE", "44"));
  Age(realm.Dir() + "lord/info.2", 3600);
  const int64_t before = ModifiedNs(realm.Dir() + "lord/info.2");
  Door d = Start({"--stdio", "--node", "2", "--dropfile", "drop/2/chain.txt", "wwiv.cfg"});
  ASSERT_TRUE(ToTheMenu(d)) << WithoutCsi(d.Seen);
  EXPECT_NE(WithoutCsi(d.Seen).find("Time Left: 44 min(s)."), std::string::npos) << WithoutCsi(d.Seen);
  LeaveWithX(d);
  EXPECT_EQ(realm.Read("lord/info.1"), InfoFile("DEMO", "SYSOP"));
  EXPECT_GT(ModifiedNs(realm.Dir() + "lord/info.2"), before) << "written back on X";
  const std::string log = realm.Read("duskmoor.log");
  EXPECT_NE(log.find("  Mirela Stone entered Duskmoor on Node 2 on "), std::string::npos) << log;
  EXPECT_EQ(log.find("Node 1"), std::string::npos) << log;

  // The check says which node it takes, and what a CHAIN.TXT without --node would mean.
  std::string out;
  EXPECT_EQ(Check({"--stdio", "--node", "2", "--dropfile", "drop/2/chain.txt", "wwiv.cfg"}, &out), 0) << out;
  EXPECT_NE(out.find("\nok    node: 2 (--node)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("names the caller 'MIRELA STONE'"), std::string::npos) << out;
  out.clear();
  EXPECT_EQ(Check({"--stdio", "--dropfile", "drop/2/chain.txt", "wwiv.cfg"}, &out), 0) << out;
  EXPECT_NE(out.find("\nwarn  node: CHAIN.TXT gives no node, so the door takes node 1; on a BBS with more nodes "
                     "give --node N\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nwarn  info file: lord/info.1 names 'DEMO SYSOP', not the caller "
                     "'Mirela Stone': left from another call"),
            std::string::npos)
      << out;

  for (const char* bad : {"0", "x", "40000"}) {
    Door s = Start({"--stdio", "--node", bad, "wwiv.cfg"});
    EXPECT_EQ(Finish(s), 0) << bad;
    EXPECT_NE(s.Seen.find(std::string("ERROR: Option '--node' needs a node number from 1 to 32767, not '") + bad +
                          "'!"),
              std::string::npos)
        << s.Seen;
  }
}

// Synchronet leaves the DOOR.SYS of an earlier call beside this call's DOOR32.SYS: the door
// set up for DOOR.SYS stops and says which type to read, --check fails with the same words,
// and drop files written together by one call (Envy writes four) are read as they are.
TEST_F(BbsCallTest, ADropFileOlderThanAnotherBesideItStopsStartUp) {
  const std::string stop =
      "ERROR: DROP/1/DOOR.SYS is older than DROP/1/DOOR32.SYS, so it is left from an earlier call: for "
      "DOOR32.SYS set line 1 of 'gap.cfg' to DOOR32!";
  realm.Write("drop/1/DOOR.SYS", DoorSys("Demo Sysop", 1));
  realm.Write("drop/1/DOOR32.SYS", Door32Sys("Toby Wren", 1));
  Age(realm.Dir() + "drop/1/DOOR.SYS", 3600);

  Door d = Start({"--stdio", "--dropfile", "drop/1/", "gap.cfg"});
  EXPECT_EQ(Finish(d), 0);
  EXPECT_EQ(d.Seen, "\a\a\xfe " + stop + "\r\n");
  EXPECT_EQ(d.Seen.find(kSysop), std::string::npos);
  const std::string log = realm.Read("duskmoor.log");
  EXPECT_NE(log.find(": " + stop + " (" + realm.Dir() + "drop/1/DOOR.SYS was written 3600 seconds before " +
                     realm.Dir() + "drop/1/DOOR32.SYS)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("entered"), std::string::npos) << log;

  std::string out;
  EXPECT_EQ(Check({"--stdio", "--dropfile", "drop/1/", "gap.cfg"}, &out), 1) << out;
  EXPECT_NE(out.find("\nFAIL  drop file: " + stop.substr(7) + " ("), std::string::npos) << out;

  // The newer file, read as the stop says, plays this call's caller.
  realm.Write("door32.cfg", "DOOR32\r\nnode1/\r\nnot used\r\nnot used\r\n0\r\n");
  Door ok = Start({"--stdio", "--dropfile", "drop/1/", "door32.cfg"});
  ASSERT_TRUE(ToTheMenu(ok)) << WithoutCsi(ok.Seen);
  EXPECT_NE(WithoutCsi(ok.Seen).find("Your Choice Sir Toby :"), std::string::npos);
  LeaveWithX(ok);

  // Files one call writes together are seconds apart: no stop. Nor from another node's
  // DORINFOn.DEF in a folder the nodes share.
  realm.Write("drop/1/DOOR32.SYS", Door32Sys("Toby Wren", 1));
  realm.Write("drop/1/DOOR.SYS", DoorSys("Toby Wren", 1));
  realm.Write("drop/1/DORINFO2.DEF", "new\r\n");
  Age(realm.Dir() + "drop/1/DOOR.SYS", 10);
  Age(realm.Dir() + "drop/1/DOOR32.SYS", 10);
  Age(realm.Dir() + "drop/1/DOOR.SYS", 3);
  out.clear();
  EXPECT_EQ(Check({"--stdio", "--dropfile", "drop/1/", "gap.cfg"}, &out), 0) << out;
  EXPECT_EQ(out.find("older than"), std::string::npos) << out;
}

// Maximus writes DOOR32.SYS line 10 as a word, and a password's raw MD5 on DOOR.SYS line 14,
// where a CR byte now and then is no line end.
TEST_F(BbsCallTest, DropFilesAsMaximusWritesThemAreRead) {
  realm.Write("door32.cfg", "DOOR32\r\nnode1/\r\nnot used\r\nnot used\r\n0\r\n");
  for (const char* word : {"ANSI", "ASCII", "ansi"}) {
    SCOPED_TRACE(word);
    realm.Write("drop/2/DOOR32.SYS", Door32Sys("Toby Wren", 2, word));
    Door d = Start({"--stdio", "--dropfile", "drop/2/DOOR32.SYS", "door32.cfg"});
    ASSERT_TRUE(ToTheMenu(d)) << d.Seen;
    LeaveWithX(d);
    // The bright colours of the town's roles come only with ANSI.
    const bool colour = d.Seen.find("\x1b[0;1;32;40m") != std::string::npos;
    EXPECT_EQ(colour, std::string(word) != "ASCII");
  }
  // A lone CR, and one right before the CR LF, inside the MD5 of line 14.
  for (const std::string& md5 : {std::string("\x8f\x13\r\xa7\x01\x99", 6), std::string("\x10\x20\r\x30\r", 5)}) {
    realm.Write("drop/2/DOOR.SYS", DoorSys("Toby Wren", 2, md5, "45"));
    Door d = Start({"--stdio", "--dropfile", "drop/2/DOOR.SYS", "gap.cfg"});
    ASSERT_TRUE(ToTheMenu(d)) << d.Seen;
    EXPECT_NE(WithoutCsi(d.Seen).find("Time Left: 45 min(s)."), std::string::npos) << WithoutCsi(d.Seen);
    LeaveWithX(d);
    EXPECT_NE(realm.Read("duskmoor.log").find("  Toby Wren entered Duskmoor on Node 2 on "), std::string::npos);
  }
}

// A visit that ends without X leaves a line in the form of the exited line saying how it
// ended, so a caller who dropped is not taken for one still inside; X leaves none. (The
// guard's own endings, time used up and idle minutes, are run on the test clock in the
// town's tests.)
TEST_F(BbsCallTest, EveryEndingOfAVisitLeavesOneLine) {
  struct Case {
    const char* Label;
    int Signal;           // sent at the menu; 0: the pipes are closed
    bool CloseLine;
    std::string Want;     // after "  Toby Wren ", "" for X
  };
  const Case cases[] = {
      {"X", 0, false, ""},
      {"hang-up, the line closed", 0, true, "left Duskmoor on Node 1 on "},
      {"SIGHUP", SIGHUP, false, "left Duskmoor on Node 1 on "},
      {"SIGTERM", SIGTERM, false, "left Duskmoor on Node 1 on "},
  };
  const char* const why[] = {"", "(carrier lost)", "(hung up)", "(terminated)"};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    realm.Write("duskmoor.log", "");
    realm.Write("drop/1/DOOR.SYS", DoorSys("Toby Wren", 1));
    Door d = Start({"--stdio", "--dropfile", "drop/1/DOOR.SYS", "gap.cfg"});
    ASSERT_TRUE(ToTheMenu(d)) << WithoutCsi(d.Seen);
    if (c.Want.empty()) {
      LeaveWithX(d);
    } else if (c.CloseLine) {
      close(d.To);
      d.To = -1;
      EXPECT_EQ(Finish(d), 0);
    } else {
      kill(d.Pid, c.Signal);
      EXPECT_EQ(Finish(d), 0);
    }
    const std::string log = realm.Read("duskmoor.log");
    EXPECT_EQ(Count(log, "  Toby Wren entered Duskmoor on Node 1 on "), 1u) << log;
    if (c.Want.empty()) {
      EXPECT_EQ(Count(log, "  Toby Wren exited Duskmoor on Node 1 on "), 1u) << log;
      EXPECT_EQ(log.find(" left "), std::string::npos) << log;
    } else {
      EXPECT_EQ(Count(log, "  Toby Wren " + c.Want), 1u) << log;
      EXPECT_NE(log.find(std::string(" ") + why[i] + "\r\n"), std::string::npos) << log;
      EXPECT_EQ(log.find(" exited "), std::string::npos) << log;
    }
    ++i;
  }
}

// ENiGMA½'s DOOR32.SYS for a door on its pty (comm type 2, handle -1) and Synchronet's for
// Standard I/O (comm type 0), started without --stdio: the pty is the caller's, and the stop
// must reach him as the COM1 stop does, in code page 437 with nothing else drawn, and stay
// long enough to be read before the BBS's next screen (2 s; spawn to exit can only be longer).
TEST_F(BbsCallTest, StopsOnALineThatMayBeTheCallersReadAsTheCom1StopDoes) {
  struct Case {
    const char* Label;
    std::string Config;
    const char* File;
    std::string Drop;
    std::string Stop;
  };
  realm.Write("door32.cfg", "DOOR32\r\ndrop/1/\r\nnot used\r\nnot used\r\n0\r\n");
  realm.Write("gap1.cfg", "GAP\r\ndrop/1/\r\nnot used\r\nnot used\r\n0\r\n");
  const Case cases[] = {
      {"DOOR.SYS on COM1", "gap1.cfg", "DOOR.SYS", DoorSys("Toby Wren", 1),
       "ERROR: The drop file puts the caller on serial port COM1; start the door with --stdio (the BBS's standard "
       "input and output), --socket FD, --connect HOST:PORT or --device PATH!"},
      {"ENiGMA's DOOR32.SYS, comm type 2 and handle -1", "door32.cfg", "door32.sys",
       NumberedLines(11, {{1, "2"}, {2, "-1"}, {3, "57600"}, {6, "Toby Wren"}, {8, "20"}, {9, "546"}, {10, "1"},
                          {11, "1"}},
                     "\n"),
       "ERROR: DOOR32.SYS names socket handle -1, which is not an open socket! Use --stdio or --socket."},
      {"Synchronet's DOOR32.SYS, comm type 0", "door32.cfg", "DOOR32.SYS", Door32Sys("Toby Wren", 1),
       "ERROR: DOOR32.SYS comm type 0 does not tell where the caller is (BBSes write it for a caller on their "
       "pseudo-terminal); start the door with --stdio, --socket FD or --connect HOST:PORT, or /L for a local "
       "logon!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    for (const auto& e : fs::directory_iterator(realm.Dir() + "drop/1")) fs::remove(e.path());
    realm.Write(std::string("drop/1/") + c.File, c.Drop);
    const auto spawned = Clock::now();
    Door d = StartOnPty({c.Config});
    EXPECT_EQ(FinishOnPty(d), 0);
    EXPECT_GE(MsSince(spawned), 1900) << "the stop was not kept on the caller's screen";
    EXPECT_EQ(WithoutCsi(d.Seen), "\a\a\xfe " + c.Stop + "\r\n") << d.Seen;
    EXPECT_EQ(d.Seen.find("\xe2\x96\xa0"), std::string::npos) << d.Seen;
  }
}

// WWIV stops relaying a door's output when it exits: an ending's last screen is kept as the
// farewell is (half a second), here the Enter after the turned-away screen.
TEST_F(BbsCallTest, TheTurnedAwayScreenIsKeptAfterItsEnter) {
  realm.Write("drop/1/DOOR.SYS", DoorSys("Zed Stranger", 1));
  Door d = Start({"--stdio", "--dropfile", "drop/1/DOOR.SYS", "gap.cfg"});
  EXPECT_FALSE(ToTheMenu(d));
  ASSERT_NE(WithoutCsi(d.Seen).find("You are not playing Legend Of The Red Dragon!"), std::string::npos);
  const auto sent = Clock::now();
  Send(d, "\r");
  EXPECT_EQ(Finish(d), 0);
  EXPECT_GE(MsSince(sent), 450) << "the door let the line go at once";
}

// WWIV's default exec mode runs the door with a standard input that gives EIO at once (here
// a pseudo-terminal whose other end is gone, which reads as EIO or as end of input): the door
// stops with the reason on standard error and in the log, before the visit is counted.
TEST_F(BbsCallTest, ACallersLineThatCannotBeReadStopsStartUpBeforeTheVisit) {
  realm.Write("drop/1/DOOR.SYS", DoorSys("Toby Wren", 1));
  int master = -1, slave = -1, err[2];
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  close(master);
  ASSERT_EQ(pipe(err), 0);
  Door d;
  d.Pid = fork();
  if (d.Pid == 0) {
    setsid();
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(err[1], 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (chdir(realm.Path().c_str()) != 0) _exit(127);
    child::ExecDoor(door_, {}, {"--stdio", "--dropfile", "drop/1/DOOR.SYS", "gap.cfg"});
  }
  close(slave);
  close(err[1]);
  d.From = open("/dev/null", O_RDONLY);
  d.Err = err[0];
  EXPECT_EQ(Finish(d), 0);
  const std::string stop = "ERROR: The caller's line cannot be read (";
  EXPECT_EQ(d.ErrText.rfind("* " + stop, 0), 0u) << d.ErrText;
  EXPECT_TRUE(d.ErrText.find("Input/output error)!\r\n") != std::string::npos ||
              d.ErrText.find("end of input)!\r\n") != std::string::npos)
      << d.ErrText;
  const std::string log = realm.Read("duskmoor.log");
  EXPECT_NE(log.find(": " + stop), std::string::npos) << log;
  EXPECT_EQ(log.find("entered"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(realm.Dir() + "duskmoor.dat")) << "the visit was counted";
}

// The BBS's Enter after a menu choice can reach the door a moment after it starts (185 ms on
// Maximus): it is the BBS's, and must not pass the first screen that asks for a key. The key
// is sent as soon as the door has taken its pty into raw mode, the moment its line opens.
TEST_F(BbsCallTest, AKeyInTheFirstMomentAfterStartIsTheBbss) {
  realm.Write("drop/1/DOOR.SYS", DoorSys("Toby Wren", 1));
  Door d = StartOnPty({"--stdio", "--dropfile", "drop/1/DOOR.SYS", "gap.cfg"});
  for (termios t{}; tcgetattr(d.From, &t) == 0 && (t.c_lflag & ICANON);) usleep(500);
  Send(d, "\r");
  // The arrival screen waits for its own Enter; this X answers it, and the menu follows. Had
  // the early Enter passed the arrival screen, X would leave the town from the menu.
  ASSERT_TRUE(ReadUntil(d.From, &d.Seen, "Times On Today: ")) << WithoutCsi(d.Seen);
  ASSERT_TRUE(ReadUntil(d.From, &d.Seen, "<Enter>")) << WithoutCsi(d.Seen);
  const size_t arrival = d.Seen.size();
  Send(d, "X");
  auto start = Clock::now();
  while (d.Seen.find("Your Choice", arrival) == std::string::npos && d.Seen.find("y/N?", arrival) == std::string::npos &&
         d.Seen.find("Thank-You", arrival) == std::string::npos && MsSince(start) < 15000)
    ReadUntil(d.From, &d.Seen, "\x01never", 50);
  EXPECT_EQ(d.Seen.find("Thank-You", arrival), std::string::npos) << WithoutCsi(d.Seen.substr(arrival));
  if (d.Seen.find("y/N?", arrival) != std::string::npos) Send(d, "N");
  ASSERT_TRUE(ReadUntil(d.From, &d.Seen, "Your Choice")) << WithoutCsi(d.Seen.substr(arrival));
  Send(d, "X");
  EXPECT_TRUE(ReadUntil(d.From, &d.Seen, "Thank-You For Using Duskmoor")) << WithoutCsi(d.Seen.substr(arrival));
  EXPECT_EQ(FinishOnPty(d), 0);
}

// The prompts that read a key: the menu's, and a Lost & Found bag's that a menu pass brings
// now and then (any key but Y and N passes it over).
size_t PromptsIn(const std::string& s, size_t from, size_t to = std::string::npos) {
  size_t n = 0;
  const std::string part = s.substr(from, to == std::string::npos ? std::string::npos : to - from);
  for (const char* p : {"Your Choice ", "y/N? : "}) n += Count(part, p);
  return n;
}

// A caller's escape sequence is one key: each unknown one is passed over once (one new
// prompt), and no byte inside one acts as a key of its own: the X of ESC O X does not leave
// the town. The status screen, asked for after them, shows that every key before it was
// answered with exactly one prompt.
TEST_F(BbsCallTest, AnEscapeSequenceIsOneKey) {
  realm.Write("drop/1/DOOR.SYS", DoorSys("Toby Wren", 1));
  Door d = Start({"--stdio", "--dropfile", "drop/1/DOOR.SYS", "gap.cfg"});
  ASSERT_TRUE(ToTheMenu(d)) << WithoutCsi(d.Seen);
  const size_t menuAt = d.Seen.size();
  // ESC O X, Alt+D, F9, Home (two ways), F10, the Linux console's F1, Alt+X.
  const std::vector<std::string> keys = {"\x1bOX", "\x1b" "d", "\x1b[20~", "\x1b[1~",   "\x1bOH",
                                         "\x1b[21~", "\x1b[[A", "\x1b" "X"};
  for (const std::string& k : keys) {
    const size_t want = PromptsIn(d.Seen, menuAt) + 1;
    Send(d, k);
    auto start = Clock::now();
    while (PromptsIn(d.Seen, menuAt) < want && d.Seen.find("Thank-You", menuAt) == std::string::npos &&
           MsSince(start) < 15000)
      ReadUntil(d.From, &d.Seen, "\x01never", 50);
    ASSERT_EQ(d.Seen.find("Thank-You", menuAt), std::string::npos) << "left the town on " << WithoutCsi(k);
  }
  size_t answered = keys.size();
  // At a bag's prompt, N first: the status screen is asked for at the menu.
  while (d.Seen.rfind("y/N? : ") != std::string::npos &&
         (d.Seen.rfind("Your Choice ") == std::string::npos || d.Seen.rfind("y/N? : ") > d.Seen.rfind("Your Choice "))) {
    const size_t want = PromptsIn(d.Seen, menuAt) + 1;
    Send(d, "N");
    ++answered;
    // Read on until the new prompt is there (an earlier "Your Choice" is no answer).
    const auto sent = Clock::now();
    while (PromptsIn(d.Seen, menuAt) < want) {
      ASSERT_LT(MsSince(sent), fdread::kHangMs) << WithoutCsi(d.Seen.substr(menuAt));
      ReadUntil(d.From, &d.Seen, "\x01never", 100);
    }
  }
  Send(d, "V");
  ASSERT_TRUE(ReadUntil(d.From, &d.Seen, "Mirror, mirror on the wall")) << WithoutCsi(d.Seen.substr(menuAt));
  EXPECT_EQ(PromptsIn(d.Seen, menuAt, d.Seen.find("Mirror, mirror on the wall", menuAt)), answered)
      << WithoutCsi(d.Seen.substr(menuAt));
  Send(d, "\r");
  ASSERT_TRUE(ReadUntil(d.From, &d.Seen, "Your Choice", 15000));
  for (int tries = 0; tries < 5 && d.Seen.find("Thank-You", menuAt) == std::string::npos; ++tries) {
    const bool atBag = d.Seen.rfind("y/N? : ") != std::string::npos && d.Seen.rfind("y/N? : ") > d.Seen.rfind("Your Choice ");
    Send(d, atBag ? "N" : "X");
    ReadUntil(d.From, &d.Seen, atBag ? "Your Choice" : "Thank-You", 15000);
  }
  EXPECT_NE(d.Seen.find("Thank-You", menuAt), std::string::npos);
  EXPECT_EQ(Finish(d), 0);
}

}  // namespace
