// Every stop before the menu tells the sysop which file and why: a dmdoor process on a demo
// realm with one thing wrong, the caller on pipes (--stdio) as a Linux BBS runs it. The
// caller's line keeps the stop's own text; duskmoor.log and standard error name the file as
// it is on disk, from the root, and the system's reason.
//
// Permissions are real: run as root, the door runs as another user (nobody) on a realm given
// to that user, and the files "left to root" are root's own with mode 0600, as a sysop's
// `sudo` leaves them. Run as anyone else, the door runs as that user and the files are
// simply mode 0.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/exec_door.h"
#include "tests/support/fd_read.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;

std::string BinaryDir() {
  const char* d = std::getenv("DM_BINARY_DIR");
  return d ? d : "";
}

bool AsRoot() { return geteuid() == 0; }

// The file or folder belongs to root alone (or, not as root, to no one at all).
void LeaveToRoot(const std::string& path) {
  struct stat st{};
  ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
  if (AsRoot()) {
    ASSERT_EQ(lchown(path.c_str(), 0, 0), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0755 : 0600), 0) << path;
  } else {
    ASSERT_EQ(chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0555 : 0), 0) << path;
  }
}

// Everything in the realm to the user the door runs as.
void GiveToDoorUser(const std::string& root) {
  if (!AsRoot()) return;
  ASSERT_EQ(chown(root.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  for (const auto& e : fs::recursive_directory_iterator(root))
    ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
}

std::string ReadAll(int fd) {
  std::string s;
  auto start = Clock::now();
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) {
      if (Clock::now() - start > std::chrono::milliseconds(fdread::kHangMs)) return s;
      continue;
    }
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return s;
    s.append(buf, static_cast<size_t>(n));
  }
}

struct DoorRun {
  int ExitCode = -1;
  std::string Out, Err;
};

// The door where the user it runs as can reach it: the build folder may be closed to that
// user (a clone in root's home, mode 0700), so a copy goes in a folder anyone may enter.
std::string DoorTheUserCanRun(const TempDir& place) {
  const std::string copy = place.Dir() + "dmdoor";
  std::error_code ec;
  if (!fs::copy_file(BinaryDir() + "/dmdoor", copy, ec) || chmod(place.Path().c_str(), 0755) != 0 ||
      chmod(copy.c_str(), 0755) != 0)
    return "";
  return copy;
}

// dmdoor --stdio ARGS in dir, stdin an empty pipe held open, stdout and stderr captured.
DoorRun RunDoor(const std::string& door, const std::string& dir, const std::vector<std::string>& args) {
  int in[2], out[2], err[2];
  DoorRun r;
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (AsRoot() && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(127);
    child::ExecDoor(door, {"--stdio"}, args);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Output first, to its end: the door writes it all before it exits.
  r.Out = ReadAll(out[0]);
  r.Err = ReadAll(err[0]);
  int status = 0;
  // A door that did not stop by itself is the fault this shows; it is not waited for.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (int fd : {in[1], out[0], err[0]}) close(fd);
  return r;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct StopCase {
  const char* Label;
  std::function<void(const std::string& realm)> Break;
  std::vector<std::string> Args;
  std::string OnScreen;  // the caller's line holds this text
  std::string Cause;     // "PATH: REASON" with PATH below the realm (its folder is put in front)
  bool Logged;           // the folder can be written, so duskmoor.log has the line
};

TEST(StopReasons, EveryStopBeforeTheMenuNamesTheFileAsOnDiskAndWhy) {
  if (BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
  // duskmoor.1 with line 2 naming a folder that is not there.
  auto wrongFolder = [](const std::string& realm) {
    std::string cfg = Slurp(realm + "/duskmoor.1");
    size_t a = cfg.find('\n'), b = cfg.find('\n', a + 1);
    cfg.replace(a + 1, b - a - 1, "/nowhere/lord/");
    Spit(realm + "/duskmoor.1", cfg);
  };
  const StopCase cases[] = {
      {"PLAYER.DAT left to root", [](const std::string& r) { LeaveToRoot(r + "/lord/PLAYER.DAT"); },
       {"door32.cfg"}, "  lord/player.dat Cannot Be Opened!", "lord/PLAYER.DAT: Permission denied", true},
      {"line 2 of duskmoor.1 names a wrong folder", wrongFolder, {"door32.cfg"}, "",
       "/nowhere/lord/player.dat: No such file or directory", true},
      {"no duskmoor.1", [](const std::string& r) { fs::remove(r + "/duskmoor.1"); }, {"door32.cfg"}, "",
       "duskmoor.1: No such file or directory", true},
      {"duskmoor.1 left to root", [](const std::string& r) { LeaveToRoot(r + "/duskmoor.1"); }, {"door32.cfg"}, "",
       "duskmoor.1: Permission denied", true},
      {"duskmoor.dat left to root",
       [](const std::string& r) {
         Spit(r + "/duskmoor.dat", "");
         LeaveToRoot(r + "/duskmoor.dat");
       },
       {"door32.cfg"}, "  duskmoor.dat Cannot Be Opened!", "duskmoor.dat: Permission denied", true},
      {"duskmoor.dat is a folder", [](const std::string& r) { fs::create_directory(r + "/duskmoor.dat"); },
       {"door32.cfg"}, "  duskmoor.dat Cannot Be Opened!", "duskmoor.dat: Is a directory", true},
      // Nothing can be made in the folder: not the log either, so standard error alone says it.
      {"door folder left to root",
       [](const std::string& r) {
         fs::remove(r + "/duskmoor.log");
         LeaveToRoot(r);
       },
       {"door32.cfg"}, "  duskmoor.dat Cannot Be Opened!", "duskmoor.dat: Permission denied", false},
      {"drop file left to root", [](const std::string& r) { LeaveToRoot(r + "/node1/DOOR32.SYS"); },
       {"door32.cfg"}, "ERROR: NODE1/DOOR32.SYS not found!", "node1/DOOR32.SYS: Permission denied", true},
      {"drop file missing", [](const std::string& r) { fs::remove(r + "/node1/DOOR32.SYS"); }, {"door32.cfg"},
       "ERROR: NODE1/DOOR32.SYS not found!", "node1/DOOR32.SYS: No such file or directory", true},
      // The caller's text upper-cases the folder; the sysop's line names it as it is.
      {"drop folder on the command line without the drop file",
       [](const std::string& r) { fs::create_directories(r + "/Drop/Node2"); },
       {"--dropfile", "Drop/Node2/", "door.cfg"}, "ERROR: DROP/NODE2/DOOR.SYS not found!",
       "Drop/Node2/DOOR.SYS: No such file or directory", true},
      {"drop file with a word for a number",
       [](const std::string& r) {
         std::string d = Slurp(r + "/node1/DOOR.SYS");
         size_t at = d.find("\n60\n");  // line 19, the minutes left
         d.replace(at + 1, 2, "sixty");
         Spit(r + "/node1/DOOR.SYS", d);
       },
       {"door.cfg"}, "ERROR: Could not read from file: NODE1/DOOR.SYS",
       "node1/DOOR.SYS: line 19 is not a whole number: 'sixty'", true},
      {"configuration file left to root", [](const std::string& r) { LeaveToRoot(r + "/door32.cfg"); },
       {"door32.cfg"}, "ERROR: Unable to open file 'door32.cfg'!", "door32.cfg: Permission denied", true},
      {"configuration file is a folder",
       [](const std::string& r) {
         fs::remove(r + "/door32.cfg");
         fs::create_directory(r + "/door32.cfg");
       },
       {"door32.cfg"}, "Error in configuration file 'door32.cfg'!", "door32.cfg: Is a directory", true},
      {"unknown BBS type", [](const std::string& r) { Spit(r + "/door32.cfg", "MAXIMUS\nnode1/\nx\ny\n0\n"); },
       {"door32.cfg"}, "Error in configuration--invalid BBS type 'MAXIMUS'!",
       "door32.cfg: line 1 names none of GAP, DOOR32, PCB, SF, RBBS, WC, TRIBBS, WWIV", true},
  };
  TempDir programs;
  const std::string door = DoorTheUserCanRun(programs);
  ASSERT_NE(door, "") << "could not copy " << BinaryDir() << "/dmdoor";
  for (const StopCase& c : cases) {
    TempDir realm;
    const std::string root = realm.Path();
    ASSERT_EQ(std::system((BinaryDir() + "/mkrealm " + root + " >/dev/null").c_str()), 0);
    GiveToDoorUser(root);
    c.Break(root);
    DoorRun r = RunDoor(door, root, c.Args);
    EXPECT_EQ(r.ExitCode, 0) << c.Label;
    const std::string cause = (c.Cause[0] == '/' ? "" : root + "/") + c.Cause;
    // The caller's line: the stop's own text, and nothing of the sysop's line.
    EXPECT_NE(r.Out.find(c.OnScreen), std::string::npos) << c.Label << ": " << r.Out;
    EXPECT_EQ(r.Out.find(cause), std::string::npos) << c.Label << ": " << r.Out;
    // Standard error (a BBS's log): one line with the path and the reason, ended with CR LF
    // as a BBS that copies it into the caller's stream needs.
    const size_t at = r.Err.find(" (" + cause + ")\r\n");
    EXPECT_NE(at, std::string::npos) << c.Label << ": " << r.Err;
    EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << c.Label << ": " << r.Err;
    // duskmoor.log: the same line with its date, where the folder lets it be written.
    const std::string log = Slurp(root + "/duskmoor.log");
    if (c.Logged) {
      EXPECT_NE(log.find(" (" + cause + ")\r\n"), std::string::npos) << c.Label << ": " << log;
      if (!c.OnScreen.empty() && c.OnScreen[0] != ' ') {
        EXPECT_NE(log.find("*** Start-up stopped on "), std::string::npos) << c.Label << ": " << log;
      }
    } else {
      EXPECT_FALSE(fs::exists(root + "/duskmoor.log")) << c.Label;
    }
    // So the folder can be removed again.
    EXPECT_EQ(std::system(("chmod -R u+rwX " + root).c_str()), 0);
  }
}

}  // namespace
