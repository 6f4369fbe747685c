// dmdoor --check on a demo realm: each broken set-up named by its line and a failing exit
// status, a right one passing, and nothing in the folder touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/exec_door.h"

namespace {

namespace fs = std::filesystem;

// Runs dmdoor --check in dir with args (stdin /dev/null); its exit status and standard output.
int RunDoor(const std::string& door, const std::string& dir, const std::vector<std::string>& args, std::string* out) {
  // Gives the door's exit status (0 to 255), -1 when it ended by a signal and -2 when no pipe
  // could be made. A 126 comes from the child itself, when it could not enter dir.
  int o[2];
  if (pipe(o) != 0) return -2;
  pid_t pid = fork();
  if (pid == 0) {
    // Done in the child, so the test program's own folder stays as it is. Relative names in args,
    // such as door.cfg, are then looked up in dir.
    if (chdir(dir.c_str()) != 0) _exit(126);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(o[1], 1);
    dup2(devnull, 2);
    // Handles the test program has open would otherwise pass to the door. The cases that name
    // descriptor 9 count on it being closed here, and the pipe's own two ends, already copied to
    // descriptor 1, go as well.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    child::ExecDoor(door, {"--check"}, args);
  }
  // The parent's copy of the write end has to go first: while it is open, read never reports the
  // end of the output and the loop below would wait for good.
  close(o[1]);
  char buf[4096];
  // Read to the end before waitpid, since a door with more to say than the pipe holds would block
  // in its write while the parent waited for its exit. The text is added to *out, so callers hand
  // in an empty string.
  for (ssize_t n; (n = read(o[0], buf, sizeof buf)) > 0;) out->append(buf, static_cast<size_t>(n));
  close(o[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DoorSys(const std::string& port, const std::string& name) {
  return NumberedLines(20, {{1, port}, {2, "38400"}, {4, "1"}, {10, name}, {15, "20"}, {19, "60"}, {20, "GR"}}, "\n");
}

// Gives each test a fresh demo realm made by mkrealm, with a DOOR.SYS that puts Demo Sysop on
// COM1. The programs are taken from the folder named in DM_BINARY_DIR.
class SetupCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("DM_BINARY_DIR");
    // A skip in SetUp leaves the test body out too, so no test goes on with an empty door path.
    // The ASSERT on mkrealm below has the same effect when the realm cannot be made.
    if (!bin) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    door = std::string(bin) + "/dmdoor";
    ASSERT_EQ(std::system((std::string(bin) + "/mkrealm " + realm.Path() + " >/dev/null").c_str()), 0);
    // As Synchronet writes it for a telnet caller.
    realm.Write("node1/DOOR.SYS", DoorSys("COM1:", "Demo Sysop"));
  }
  TempDir realm;
  std::string door;
};

// Works through a table: each case spoils its own copy of the realm, runs the check there and
// compares the exit status, one line of the report and the closing verdict. The case labelled
// "right" changes nothing, and so shows that the unspoiled realm passes.
TEST_F(SetupCheckTest, EachBrokenSetUpIsNamedAndFails) {
  struct Case {
    const char* Label;
    // Gets the copy, not the fixture's realm, so what one case breaks is whole again for the next.
    std::function<void(TempDir&)> Break;
    std::vector<std::string> Args;
    // May carry realm.Dir(), the path of the fixture's realm, since the copy does not exist yet
    // when the table is built; the loop below puts the copy's path in its place.
    std::string Line;  // a line of the report begins with this
    // A "warn" finding leaves this at 0 in this table; the cases expecting a "FAIL" line have 1.
    int Status;
  } cases[] = {
      {"right", [](TempDir&) {}, {"--stdio", "door.cfg"}, "The door would run.", 0},
      {"a serial drop file without a link option", [](TempDir&) {}, {"door.cfg"},
       "FAIL  caller's line: The drop file puts the caller on serial port COM1; start the door with --stdio", 1},
      {"a modem line that is not there", [](TempDir&) {}, {"--device", "/nonexistent/ttyS9", "door.cfg"},
       "FAIL  caller's line: --device /nonexistent/ttyS9: No such file or directory", 1},
      {"a modem line that is no device", [](TempDir&) {}, {"--device", "duskmoor.1", "door.cfg"},
       "FAIL  caller's line: --device duskmoor.1 is not a serial device", 1},
      {"DOOR32.SYS socket handle of a pseudo-terminal door",
       [](TempDir& r) { r.Write("node1/DOOR32.SYS", "2\n-1\n57600\nB\n1\nDemo Sysop\nS\n100\n60\n1\n1\n"); },
       {"door32.cfg"}, "FAIL  caller's line: DOOR32.SYS names socket handle -1, which is not an open socket", 1},
      // Synchronet's Socket I/O: the socket is there only during a call.
      {"DOOR32.SYS socket handle checked between calls",
       [](TempDir& r) { r.Write("node1/DOOR32.SYS", "2\n9\n57600\nB\n1\nDemo Sysop\nS\n100\n60\n1\n1\n"); },
       {"door32.cfg"}, "warn  caller's line: DOOR32.SYS socket handle 9 is not open here; the BBS opens it", 0},
      {"--socket checked between calls", [](TempDir&) {}, {"--socket", "9", "door.cfg"},
       "warn  caller's line: socket descriptor 9 (--socket) is not open here; the BBS opens it for each call", 0},
      // Maximus NG writes COM and the caller's descriptor: a line of his own, not a local call.
      {"a DOOR.SYS port beyond COM4 without a link option",
       [](TempDir& r) { r.Write("node1/DOOR.SYS", DoorSys("COM9:", "Demo Sysop")); }, {"door.cfg"},
       "FAIL  caller's line: The drop file puts the caller on serial port COM9; start the door with --stdio", 1},
      {"no console beside a caller's line unless asked for", [](TempDir&) {}, {"--socket", "9", "door.cfg"},
       "ok    console: none; the sysop's keys are off (--console gives them)", 0},
      {"a console asked for beside a socket", [](TempDir&) {}, {"--console", "--socket", "9", "door.cfg"},
       "warn  console: --console makes the terminal the door is started on the sysop's console", 0},
      {"a console asked for beside --stdio", [](TempDir&) {}, {"--console", "--stdio", "door.cfg"},
       "warn  console: --console makes the terminal the door is started on the sysop's console (his keys, F9, the "
       "Alt+D shell), and with --stdio that is the controlling terminal",
       0},
      {"--socket that is no number", [](TempDir&) {}, {"--socket", "nine", "door.cfg"},
       "FAIL  options: Option '--socket' needs a descriptor number, not 'nine'!", 1},
      {"DOOR32.SYS local as Synchronet and WWIV write it",
       [](TempDir& r) { r.Write("node1/DOOR32.SYS", "0\n-1\n57600\nB\n1\nDemo Sysop\nS\n100\n60\n1\n1\n"); },
       {"door32.cfg"}, "FAIL  caller's line: DOOR32.SYS comm type 0 does not tell where the caller is", 1},
      {"DOOR32.SYS local with --stdio",
       [](TempDir& r) { r.Write("node1/DOOR32.SYS", "0\n-1\n57600\nB\n1\nDemo Sysop\nS\n100\n60\n1\n1\n"); },
       {"--stdio", "door32.cfg"}, "ok    caller's line: standard input and output (--stdio)", 0},
      {"a local logon", [](TempDir&) {}, {"door.cfg", "/L"},
       "ok    configuration file: " + realm.Dir() + "door.cfg, a local logon (/L): the name is typed at the console", 0},
      {"DORINFO1.DEF read beside another node's file",
       [](TempDir& r) {
         // The same text goes into both files, so the number in the file name is all that tells
         // the nodes apart. The name is split over two lines here, first name on 7 and last name
         // on 8.
         const std::string f = NumberedLines(12, {{4, "COM1"}, {5, "57600"}, {7, "Demo"}, {8, "Sysop"}, {10, "1"},
                                                  {11, "20"}, {12, "60"}},
                                             "\r\n");
         r.Write("node1/DORINFO1.DEF", f);
         r.Write("node1/DORINFO2.DEF", f);
         r.Write("rbbs.cfg", "RBBS\nnode1/\nx\nx\n0\n");
       },
       {"--stdio", "rbbs.cfg"},
       "FAIL  drop file: DORINFO1.DEF is read as node 1 while DORINFO2.DEF for node 2 lies beside it", 1},
      {"CHAIN.TXT seconds with a decimal part",
       [](TempDir& r) {
         r.Write("node1/CHAIN.TXT",
                 NumberedLines(21, {{3, "Demo Sysop"}, {11, "20"}, {14, "1"}, {16, "     600.00"}, {20, "0"}, {21, "0"}},
                               "\n"));
         r.Write("wwiv.cfg", "WWIV\nnode1/\nx\nx\n0\n");
       },
       {"--stdio", "wwiv.cfg"},
       "ok    drop file: CHAIN.TXT line 16 gives seconds with a decimal part (600.00), of which the whole part counts",
       0},
      {"no drop file", [](TempDir& r) { fs::remove(r.Dir() + "node1/DOOR.SYS"); }, {"--stdio", "door.cfg"},
       "FAIL  drop file: ERROR: NODE1/DOOR.SYS not found!", 1},
      // The reason and the file as it is on disk, as the log has them.
      {"a drop file with a word for a number",
       [](TempDir& r) {
         // Written in small letters while the expected message names NODE1/DOOR.SYS in capitals
         // and then the real path, node1/door.sys. The case thus also shows that the drop file is
         // found whatever the case of its name.
         r.Write("node1/door.sys", NumberedLines(20, {{1, "COM1:"}, {2, "57600"}, {4, "1"}, {10, "Demo Sysop"},
                                                      {15, "20"}, {19, "sixty"}, {20, "GR"}},
                                                 "\r\n"));
         fs::remove(r.Dir() + "node1/DOOR.SYS");
       },
       {"--stdio", "door.cfg"},
       "FAIL  drop file: ERROR: Could not read from file: NODE1/DOOR.SYS (" + realm.Dir() +
           "node1/door.sys: line 19 is not a whole number: 'sixty')",
       1},
      {"DOOR32.SYS with an emulation word",
       [](TempDir& r) { r.Write("node1/DOOR32.SYS", "2\n9\n57600\nB\n1\nDemo Sysop\nS\n100\n60\nASCII\n1\n"); },
       {"--stdio", "door32.cfg"}, "ok    drop file: " + realm.Dir() + "node1/DOOR32.SYS, DOOR32.SYS format, node 1, "
       "caller 'Demo Sysop', 60 minutes left, no ANSI", 0},
      {"PLAYER.DAT a folder",
       [](TempDir& r) {
         // The file has to go first: create_directory throws when a plain file already has the
         // name.
         fs::remove(r.Dir() + "lord/PLAYER.DAT");
         fs::create_directory(r.Dir() + "lord/PLAYER.DAT");
       },
       {"--stdio", "door.cfg"}, "FAIL  PLAYER.DAT: lord/PLAYER.DAT is not a plain file that can be opened", 1},
      {"an unknown BBS type", [](TempDir& r) { r.Write("odd.cfg", "GAPX\nnode1/\nx\nx\n0\n"); }, {"--stdio", "odd.cfg"},
       "FAIL  configuration file: " + realm.Dir() + "odd.cfg: line 1, BBS type 'GAPX', is not known", 1},
      {"no configuration file", [](TempDir&) {}, {"--stdio", "none.cfg"}, "FAIL  configuration file: none.cfg cannot be opened",
       1},
      {"a door folder that is not there", [](TempDir&) {}, {"--stdio", "--dir", "/nonexistent/door", "door.cfg"},
       "FAIL  folder: /nonexistent/door: No such file or directory", 1},
      {"no duskmoor.1", [](TempDir& r) { fs::remove(r.Dir() + "duskmoor.1"); }, {"--stdio", "door.cfg"},
       "FAIL  duskmoor.1: not there or not readable in this folder", 1},
      {"duskmoor.1 naming a wrong host game folder",
       [](TempDir& r) {
         // Swaps the first "lord/" in the file, five characters, for a folder that does not exist.
         // Were the text not there, find would give npos and replace would throw, ending the test
         // instead of passing quietly.
         std::string c = r.Read("duskmoor.1");
         c.replace(c.find("lord/"), 5, "nowhere/");
         r.Write("duskmoor.1", c);
       },
       {"--stdio", "door.cfg"}, "FAIL  host game folder: 'nowhere/' (duskmoor.1 line 2) is not a folder", 1},
      {"an interest rate out of range",
       [](TempDir& r) {
         std::string c = r.Read("duskmoor.1");
         size_t at = c.find("5         ; InterestRate");
         // Writes "250" over "5" and the two blanks after it, three characters for three, so the
         // remark behind the value keeps its column. 250 lies above the upper limit of 100, which
         // earns a warning and not a failure.
         c.replace(at, 3, "250");
         r.Write("duskmoor.1", c);
       },
       {"--stdio", "door.cfg"}, "warn  duskmoor.1 line 17: InterestRate is 250 (daily percent: 0 to 100)", 0},
      {"no PLAYER.DAT", [](TempDir& r) { fs::remove(r.Dir() + "lord/PLAYER.DAT"); }, {"--stdio", "door.cfg"},
       "FAIL  PLAYER.DAT: lord/player.dat is not there", 1},
      {"a caller who is not playing", [](TempDir& r) { r.Write("node1/DOOR.SYS", DoorSys("COM1:", "Nobody Here")); },
       {"--stdio", "door.cfg"}, "FAIL  caller: no player 'NOBODY HERE' in PLAYER.DAT", 1},
      {"the info file names the caller",
       [](TempDir& r) {
         r.Write("lord/info.1", NumberedLines(14, {{4, "FAIRY NO"}, {5, "30"}, {7, "DEMO"}, {8, "SYSOP"}}, "\r\n"));
       },
       {"--stdio", "door.cfg"}, "ok    info file: lord/info.1 names the caller 'DEMO SYSOP'", 0},
      // Left from another call: that caller's character is not played by this one.
      {"the info file names another caller",
       [](TempDir& r) {
         // The expected text for this case spans two lines, so it also demands that the caller's
         // line follow straight after the warning: a stale info file does not keep the caller from
         // being found.
         r.Write("lord/info.1", NumberedLines(14, {{4, "FAIRY NO"}, {5, "30"}, {7, "MIRELA"}, {8, "STONE"}}, "\r\n"));
       },
       {"--stdio", "door.cfg"},
       "warn  info file: lord/info.1 names 'MIRELA STONE', not the caller 'Demo Sysop': left from another call, the "
       "door would neither use it nor write it back\nok    caller: 'DEMO SYSOP' is player record 0",
       0},
      {"an info file the door cannot read", [](TempDir& r) { fs::create_directory(r.Dir() + "lord/info.1"); },
       {"--stdio", "door.cfg"}, "FAIL  info file: lord/info.1 is there but cannot be read by this user", 1},
      {"duskmoor.dat a folder", [](TempDir& r) { fs::create_directory(r.Dir() + "duskmoor.dat"); },
       {"--stdio", "door.cfg"}, "FAIL  duskmoor.dat: not a plain file", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    TempDir r;
    // The "." after the folder copies what is in it, not the folder itself, into the copy, and -a
    // keeps modes and times.
    ASSERT_EQ(std::system(("cp -a " + realm.Dir() + ". " + r.Path()).c_str()), 0);
    c.Break(r);
    std::string out;
    EXPECT_EQ(RunDoor(door, r.Path(), c.Args, &out), c.Status) << out;
    std::string line = c.Line;
    // Paths in the report are this copy's.
    for (size_t at; (at = line.find(realm.Dir())) != std::string::npos;) line.replace(at, realm.Dir().size(), r.Dir());
    // The text must stand at the start of a line, either at the very top of the output or after a
    // newline, but the line may go on behind it. That lets a case leave off the tail of a long
    // message.
    EXPECT_TRUE(out.rfind(line, 0) == 0 || out.find("\n" + line) != std::string::npos) << out;
    // Whatever else it found, the last line gives the verdict the status gives.
    EXPECT_NE(out.find(c.Status == 0 ? "\nThe door would run.\n" : "\nThe door would not run as set up.\n"),
              std::string::npos)
        << out;
  }
}

// Lines 2 to 5 of the configuration file may be left out; the report says what the door
// takes from lines 2 and 5, and a line 2 that --dropfile replaces is not looked at.
TEST_F(SetupCheckTest, TheConfigurationLinesSayWhatTheDoorUses) {
  // These cases vary just the configuration file and the options, so they share the fixture's
  // realm and need no copies.
  struct Case {
    const char* Label;
    std::string Config;
    std::vector<std::string> Args;  // before the configuration file's name
    std::vector<std::string> Lines;
    int Status;
  } cases[] = {
      {"the BBS type alone, with --dropfile", "GAP\n", {"--stdio", "--dropfile", "node1/DOOR.SYS"},
       {"ok    configuration file: line 2 is not there, and not needed: --dropfile names the drop file",
        "ok    configuration file: line 5 is not there: the caller's speed from the drop file"},
       0},
      {"line 2 a folder that is not there, with --dropfile", "GAP\r\n/nowhere/\r\nx\r\nx\r\n0\r\n",
       {"--stdio", "--dropfile", "node1/"},
       {"ok    configuration file: line 2 ('/nowhere/') is not used: --dropfile names the drop file",
        "ok    configuration file: line 5 is 0: the caller's speed from the drop file"},
       0},
      {"line 2 a folder that is not there", "GAP\n/nowhere/\nx\nx\n0\n", {"--stdio"},
       {"ok    configuration file: line 2, the drop file's folder: '/nowhere/'",
        "FAIL  drop file: ERROR: /NOWHERE/DOOR.SYS not found! (/nowhere/DOOR.SYS: No such file or directory)"},
       1},
      {"the BBS type alone", "GAP", {"--stdio"},
       {"warn  configuration file: line 2, the drop file's folder, is not there: the drop file is looked for in the "
        "root folder /"},
       1},
      {"a locked speed", "GAP\nnode1/\n\n\n19200\n", {"--stdio"},
       {"ok    configuration file: line 2, the drop file's folder: 'node1/'",
        "ok    configuration file: line 5, the port locked at 19200 bits per second"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    // Each round writes the whole file anew, so nothing of the round before is carried over.
    realm.Write("short.cfg", c.Config);
    std::vector<std::string> args = c.Args;
    args.push_back("short.cfg");
    std::string out;
    EXPECT_EQ(RunDoor(door, realm.Path(), args, &out), c.Status) << out;
    // Newlines on both sides ask for the complete line, stricter than the prefix match of the test
    // above. A changed ending is a failure here.
    for (const std::string& line : c.Lines) EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << out;
  }
}

// A duskmoor.log that belongs to someone else draws a warning but no failure, as root can still
// read and write it.
TEST_F(SetupCheckTest, FilesOfAnotherUserAreNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  realm.Write("duskmoor.log", "an old line\r\n");
  ASSERT_EQ(chown((realm.Dir() + "duskmoor.log").c_str(), 65534, 65534), 0);
  std::string out;
  EXPECT_EQ(RunDoor(door, realm.Path(), {"--stdio", "door.cfg"}, &out), 0);
  // The owner's name comes between the two pieces looked for and is left out, because what user
  // 65534 is called depends on the system.
  EXPECT_NE(out.find("\nwarn  duskmoor.log: owner "), std::string::npos) << out;
  EXPECT_NE(out.find(" (another user), readable and writable\n"), std::string::npos) << out;
}

// Every file under dir: its bytes, modification time and mode.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // Keyed by path, so a file made or removed shows up as well as one altered. Folders are entered
  // too, by mode, time and size.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st{};
    // lstat describes a symbolic link itself and does not follow it, so a link swapped for a file
    // would show in the mode.
    lstat(e.path().c_str(), &st);
    // The time is taken to the nanosecond, so a file written again with the same bytes still
    // counts as changed. Access time is left out, because reading the files, as the check and this
    // function do, may move it.
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_size);
    // Contents are read from plain files alone; folders cannot be read this way, and opening a
    // pipe could wait for a writer.
    if (S_ISREG(st.st_mode)) {
      std::string bytes;
      FILE* f = fopen(e.path().c_str(), "rb");
      // ch is an int so that the byte 0xFF stays distinct from EOF. A file that cannot be opened
      // skips the loop and is recorded with no bytes.
      for (int ch; f && (ch = fgetc(f)) != EOF;) bytes += static_cast<char>(ch);
      if (f) fclose(f);
      what += " " + bytes;
    }
    files[e.path().string()] = what;
  }
  return files;
}

// Takes a snapshot, runs the check with five different argument lists and compares once at the
// end. A change made by any of the runs fails the test, though the comparison does not say which
// run made it.
TEST_F(SetupCheckTest, NothingInTheFoldersChanges) {
  // A realm that has been played: every file the door writes is there.
  realm.Write("duskmoor.log", "an old line\r\n");
  realm.Write("duskmoor.mnt", "2026-12-01\r\n");
  realm.Write("duskmoor.dat", std::string(186, '\0'));
  realm.Write("lord/info.1", NumberedLines(14, {{5, "30"}, {7, "DEMO"}, {8, "SYSOP"}}, "\r\n"));
  const auto before = Snapshot(realm.Path());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--stdio", "door.cfg"}, {"door.cfg"}, {"--stdio", "door32.cfg"}, {"door.cfg", "/L"}, {"--stdio", "none.cfg"}}) {
    std::string out;
    RunDoor(door, realm.Path(), args, &out);
    // Matches both verdicts, "would run" and "would not run". The aim is to know that each check
    // got as far as its last line, since one that stopped early would leave the folders alone for
    // the wrong reason.
    EXPECT_NE(out.find("\nThe door would"), std::string::npos) << out;
  }
  EXPECT_EQ(Snapshot(realm.Path()), before);
}

}  // namespace

// The name holds an escape sequence that sets a terminal's title, one that clears the screen, a
// bell and two backspaces. Each control byte must come out as four plain characters, so 0x1b reads
// \x1b and the bell \x07, while the letters between them stay as they are.
TEST_F(SetupCheckTest, ACallersNameShowsItsControlBytesAsText) {
  // The sysop reads the report at his terminal: a name that sets its title and clears it.
  realm.Write("node1/DOOR.SYS", DoorSys("COM0:", "Eve\x1b]0;owned\a\x1b[2J\b\bBob"));
  std::string out;
  RunDoor(door, realm.Path(), {"--stdio", "door.cfg"}, &out);
  EXPECT_NE(out.find("caller 'Eve\\x1b]0;owned\\x07\\x1b[2J\\x08\\x08Bob'"), std::string::npos) << out;
  // Looks at the whole report and not just the line with the name, so a raw copy of it in another
  // line is caught too.
  for (size_t i = 0; i < out.size(); ++i) {
    // Where plain char is signed, bytes from 0x80 up would be negative and fall under the c < 0x20
    // test, so that 0xE9 would be refused like a control byte.
    const auto c = static_cast<unsigned char>(out[i]);
    // Refuses bytes below 0x20 other than newline, then 0x7f, then 0x80 to 0x9f, a second range of
    // control codes that some terminals obey. Tab and carriage return are refused as well.
    EXPECT_FALSE(c != '\n' && (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f))) << "byte " << int(c) << " at " << i;
  }
}
