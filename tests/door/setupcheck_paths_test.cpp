// dmdoor --check where the other check tests do not go: a set-up in which no caller is found,
// every serial port the drop file can name (with and without --device), told as start-up
// treats it, and files this user cannot write, which only a user who is not root meets.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/exec_door.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

struct DoorRun {
  int Status = -1;
  std::string Out, Err;
};

// The door with options and args in dir (stdin /dev/null), as `user` when given (needs
// root); its exit status, standard output and standard error.
DoorRun RunDoor(const std::string& door, const std::string& dir, const std::vector<std::string>& options,
            const std::vector<std::string>& args, uid_t user = static_cast<uid_t>(-1)) {
  DoorRun r;
  int o[2], e[2];
  if (pipe(o) != 0 || pipe(e) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(o[1], 1);
    dup2(e[1], 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (user != static_cast<uid_t>(-1) && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))
      _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(125);
    child::ExecDoor(door, options, args);
  }
  close(o[1]);
  close(e[1]);
  char buf[4096];
  for (ssize_t n; (n = read(o[0], buf, sizeof buf)) > 0;) r.Out.append(buf, static_cast<size_t>(n));
  for (ssize_t n; (n = read(e[0], buf, sizeof buf)) > 0;) r.Err.append(buf, static_cast<size_t>(n));
  close(o[0]);
  close(e[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool HasLine(const std::string& out, const std::string& start) {
  return out.rfind(start, 0) == 0 || out.find("\n" + start) != std::string::npos;
}

std::string DoorSys(const std::string& port, const std::string& speed) {
  return NumberedLines(20, {{1, port}, {2, speed}, {4, "1"}, {10, "Demo Sysop"}, {15, "20"}, {19, "60"}, {20, "GR"}},
                       "\n");
}

class SetupCheckPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("DM_BINARY_DIR");
    if (!bin) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    bin_ = bin;
    door = bin_ + "/dmdoor";
    ASSERT_EQ(std::system((bin_ + "/mkrealm " + realm.Path() + " >/dev/null").c_str()), 0);
  }
  std::string bin_;
  TempDir realm;
  std::string door;
};

// With no caller to look for, the realm's files are still looked at; the caller's lines are
// not there, since there is no caller.
TEST_F(SetupCheckPaths, ASetUpWithoutACallerStillHasItsRealmLookedAt) {
  const struct {
    const char* Label;
    std::function<void(TempDir&)> Lay;
    std::vector<std::string> Args;
    std::string Why;  // the line that says why there is no caller
  } cases[] = {
      {"no configuration file named", [](TempDir&) {}, {}, "FAIL  configuration file: none named on the command line"},
      {"a local logon", [](TempDir&) {}, {"door.cfg", "/L"}, "ok    configuration file: "},
      {"no drop file", [](TempDir& r) { fs::remove(r.Dir() + "node1/DOOR.SYS"); }, {"--stdio", "door.cfg"},
       "FAIL  drop file: "},
      {"an unknown BBS type", [](TempDir& r) { r.Write("odd.cfg", "MAXIMUS\nnode1/\nx\nx\n0\n"); },
       {"--stdio", "odd.cfg"}, "FAIL  configuration file: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    TempDir r;
    ASSERT_EQ(std::system(("cp -a " + realm.Dir() + ". " + r.Path()).c_str()), 0);
    c.Lay(r);
    const DoorRun run = RunDoor(door, r.Path(), {"--check"}, c.Args);
    EXPECT_TRUE(HasLine(run.Out, c.Why)) << run.Out;
    EXPECT_TRUE(HasLine(run.Out, "ok    duskmoor.1: " + r.Dir() + "duskmoor.1, host game folder 'lord/'")) << run.Out;
    EXPECT_TRUE(HasLine(run.Out, "ok    PLAYER.DAT: " + r.Dir() + "lord/PLAYER.DAT, readable and writable, 6 records"))
        << run.Out;
    for (const char* file : {"duskmoor.dat: ", "duskmoor.log: ", "duskmoor.mnt: "})
      EXPECT_TRUE(HasLine(run.Out, std::string("ok    ") + file)) << file << "\n" << run.Out;
    EXPECT_FALSE(HasLine(run.Out, "ok    caller: ") || HasLine(run.Out, "FAIL  caller: ")) << run.Out;
    EXPECT_EQ(run.Out.find("info file: "), std::string::npos) << run.Out;
    EXPECT_FALSE(HasLine(run.Out, "ok    caller's line: ")) << run.Out;
  }
}

// Every port but COM0 (and DOOR32.SYS comm type 1) puts the caller on a line of his own; COM0
// is a local call. --check says of each what start-up does with it.
TEST_F(SetupCheckPaths, EachSerialPortIsToldAsStartUpTakesIt) {
  // A local call's DOOR.SYS gives no speed on line 2 (a speed there makes it a remote call).
  const struct {
    std::string Port;  // DOOR.SYS line 1, or "door32" for DOOR32.SYS comm type 1
    std::string Speed;
    bool Serial;
    std::string Where;  // as the stop names it
  } ports[] = {{"COM0:", "38400", false, ""},
               {"COM1:", "38400", true, "serial port COM1"},
               {"COM2:", "38400", true, "serial port COM2"},
               {"COM3:", "38400", true, "serial port COM3"},
               {"COM4:", "38400", true, "serial port COM4"},
               {"COM5:", "38400", true, "serial port COM5"},
               {"COM9:", "0", true, "serial port COM9"},
               {"door32", "", true, "a serial line without a handle"}};
  for (const auto& p : ports) {
    for (bool device : {false, true}) {
      SCOPED_TRACE(p.Port + (device ? " with --device" : ""));
      const bool door32 = p.Port == "door32";
      if (door32) {
        realm.Write("node1/DOOR32.SYS", "1\n-1\n38400\nB\n1\nDemo Sysop\nS\n100\n60\n1\n1\n");
      } else {
        realm.Write("node1/DOOR.SYS", DoorSys(p.Port, p.Speed));
      }
      std::vector<std::string> args;
      if (device) args = {"--device", "/dev/null"};
      args.push_back(door32 ? "door32.cfg" : "door.cfg");

      const DoorRun check = RunDoor(door, realm.Path(), {"--check"}, args);
      const DoorRun run = RunDoor(door, realm.Path(), {}, args);
      const std::string serialStop = "ERROR: The drop file puts the caller on " + p.Where + "; start the door with";
      const std::string deviceStop = "ERROR: Unable to open serial device '/dev/null' (";
      const std::string localStop = "ERROR: The local console needs a terminal";
      // What start-up did: stopped at the serial port (or at the device it opened for it),
      // or went for the local console.
      const std::string& started = run.Err;
      if (!p.Serial) {
        EXPECT_NE(started.find(localStop), std::string::npos) << started;
        EXPECT_TRUE(HasLine(check.Out, "ok    caller's line: none, a local call at the console")) << check.Out;
      } else if (!device) {
        EXPECT_NE(started.find(serialStop), std::string::npos) << started;
        EXPECT_TRUE(HasLine(check.Out, "FAIL  caller's line: " + serialStop.substr(7))) << check.Out;
        EXPECT_EQ(check.Status, 1);
      } else {
        EXPECT_NE(started.find(deviceStop), std::string::npos) << started;
        EXPECT_NE(check.Out.find("caller's line: serial device /dev/null (--device)"), std::string::npos) << check.Out;
      }
    }
  }
}

// Root may write anything, so these are felt only as another user: the door's folder, its
// files and the host game's files left to root, looked at by the user the door runs as.
TEST_F(SetupCheckPaths, FilesThisUserCannotWriteAreNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "running the check as another user needs root";
  // The program where that user can run it: the build may lie under a folder only root can
  // enter (root's home).
  TempDir bin;
  ASSERT_EQ(chmod(bin.Path().c_str(), 0755), 0);
  const std::string copy = bin.Dir() + "dmdoor";
  fs::copy_file(door, copy);
  ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  ASSERT_EQ(chmod(realm.Path().c_str(), 0755), 0);
  realm.Write("lord/info.1", NumberedLines(14, {{5, "30"}, {7, "DEMO"}, {8, "SYSOP"}}, "\r\n"));
  realm.Write("duskmoor.dat", std::string(186, '\0'));
  // A modem line others may read but only root may write.
  const std::string line = realm.Dir() + "ttyModem";
  const bool haveLine = mknod(line.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  // The caller on COM1, for --device; a local call otherwise.
  realm.Write("serial.cfg", "GAP\nserial/\nx\nx\n0\n");
  fs::create_directory(realm.Dir() + "serial");
  realm.Write("serial/DOOR.SYS", DoorSys("COM1:", "38400"));
  // Everything the realm's own, every file readable by all, nothing writable but by root.
  ASSERT_EQ(std::system(("chown -R root:root " + realm.Path() + " && chmod -R go-w,a+rX " + realm.Path()).c_str()), 0);
  if (haveLine) {
    ASSERT_EQ(chmod(line.c_str(), 0644), 0);
  }

  DoorRun run = RunDoor(copy, realm.Path(), {"--check"}, {"--stdio", "door.cfg"}, kNobody);
  EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
  std::vector<std::string> lines = {
      "FAIL  PLAYER.DAT: lord/PLAYER.DAT cannot be read and written by this user (Permission denied)",
      "FAIL  duskmoor.dat: owner root, not readable and writable by this user",
      "FAIL  duskmoor.log: not there, and this user cannot create it in " + realm.Path(),
      "FAIL  duskmoor.mnt: not there, and this user cannot create it in " + realm.Path(),
  };
  for (const std::string& l : lines) EXPECT_TRUE(HasLine(run.Out, l)) << l << "\n" << run.Out;
  // PLAYER.DAT given to that user, the caller is looked for: the info file, which the door
  // writes back at the end, is still root's.
  ASSERT_EQ(chown((realm.Dir() + "lord/PLAYER.DAT").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod((realm.Dir() + "lord/PLAYER.DAT").c_str(), 0644), 0);
  run = RunDoor(copy, realm.Path(), {"--check"}, {"--stdio", "door.cfg"}, kNobody);
  EXPECT_TRUE(HasLine(run.Out, "FAIL  info file: lord/info.1 cannot be written by this user (Permission denied)"))
      << run.Out;
  EXPECT_TRUE(HasLine(run.Out, "ok    caller: 'DEMO SYSOP' is player record 0")) << run.Out;
  if (haveLine) {
    run = RunDoor(copy, realm.Path(), {"--check"}, {"--device", line, "serial.cfg"}, kNobody);
    EXPECT_TRUE(HasLine(run.Out, "FAIL  caller's line: --device " + line + " cannot be read and written by this user"))
        << run.Out;
  }

  // The same realm given to that user: every one of those lines turns to ok.
  ASSERT_EQ(std::system(("chown -R " + std::to_string(kNobody) + ":" + std::to_string(kNobody) + " " + realm.Path()).c_str()),
            0);
  ASSERT_EQ(std::system(("chmod -R u+w " + realm.Path()).c_str()), 0);
  if (haveLine) {
    ASSERT_EQ(chmod(line.c_str(), 0600), 0);
  }
  run = RunDoor(copy, realm.Path(), {"--check"}, {"--stdio", "door.cfg"}, kNobody);
  EXPECT_EQ(run.Status, 0) << run.Out;
  EXPECT_TRUE(HasLine(run.Out, "ok    duskmoor.dat: a plain file, readable and writable, owner nobody")) << run.Out;
  EXPECT_TRUE(HasLine(run.Out, "ok    duskmoor.mnt: not there yet; the door creates it")) << run.Out;
  EXPECT_TRUE(HasLine(run.Out, "ok    info file: lord/info.1 names the caller 'DEMO SYSOP'")) << run.Out;
  if (haveLine) {
    run = RunDoor(copy, realm.Path(), {"--check"}, {"--device", line, "serial.cfg"}, kNobody);
    EXPECT_TRUE(HasLine(run.Out, "ok    caller's line: serial device " + line + " (--device)")) << run.Out;
  }
  ASSERT_EQ(std::system(("chown -R root:root " + realm.Path()).c_str()), 0);
}

}  // namespace
