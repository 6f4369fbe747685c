// dmedit as whole processes: a search through a very large duskmoor.dat ended by a signal or
// Ctrl-C, and the exit status of every way a run can end.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "editor_process.h"

namespace {

constexpr uid_t kNobody = 65534;

class EditorProcessTest : public EditorTest {
 protected:
  void SetUp() override {
    const char* d = std::getenv("DM_BINARY_DIR");
    ASSERT_NE(d, nullptr) << "DM_BINARY_DIR is not set (run through ctest)";
    program_ = std::string(d) + "/dmedit";
  }
  // A record written at record number n of duskmoor.dat, whatever its size.
  void PutRecord(int64_t n, const DuskmoorRecord& r) {
    int fd = open(Dat().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, r.Bytes.data(), DuskmoorRecord::Size, static_cast<off_t>(n * 186)),
              static_cast<ssize_t>(DuskmoorRecord::Size));
    close(fd);
  }
  std::string RecordAt(int64_t n) const {
    std::string bytes(DuskmoorRecord::Size, '\0');
    int fd = open(Dat().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    ssize_t r = pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(n * 186));
    close(fd);
    return r == static_cast<ssize_t>(bytes.size()) ? bytes : "";
  }
  std::string program_;
};

// Gives up root in the child, for good.
std::string BecomeNobody() {
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return "could not become nobody";
  return "";
}

// Writes beyond the first `bytes` of any file fail with EFBIG (File too large), for root too.
std::function<std::string()> FileSizeLimit(rlim_t bytes) {
  return [bytes]() -> std::string {
    signal(SIGXFSZ, SIG_IGN);  // kept across exec: the write fails instead of killing
    rlimit lim{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &lim) == 0 ? "" : "could not set the limit";
  };
}

bool Cooked(const termios& mode) {
  return (mode.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) && (mode.c_iflag & ICRNL) &&
         (mode.c_oflag & OPOST);
}

}  // namespace

// 100 GiB of records, nearly all of them a hole: a search for the last one reads for minutes.
// Whatever stops it (a hang-up, SIGTERM, SIGINT from kill, Ctrl-C on the raw terminal) ends
// it at once: the last record is never reached, nothing of the file changes, the terminal is
// left in the mode it had, and the run counts as stopped.
TEST_F(EditorProcessTest, ASignalOrCtrlCEndsASearchThroughAHugeFileAtOnce) {
  const int64_t records = (int64_t{100} << 30) / 186;
  PutRecord(0, Record("FIRST PLAYER", 1));
  PutRecord(records - 1, Record("LAST PLAYER", 2));
  struct stat before{};
  ASSERT_EQ(stat(Dat().c_str(), &before), 0);
  ASSERT_EQ(before.st_size, records * 186);
  const std::string first = RecordAt(0), last = RecordAt(records - 1);
  const struct {
    const char* Label;
    int Signal;  // 0: Ctrl-C typed
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"Ctrl-C", 0}};
  for (const auto& c : cases) {
    EditorProcess e(program_, Dir());
    ASSERT_TRUE(e.Started());
    ASSERT_TRUE(e.WaitFor("(FULL or PARTIAL), <Enter>=Quit:")) << c.Label << "\n" << e.ScreenText();
    e.Type("last player\r");
    ASSERT_TRUE(e.WaitFor("Searching...")) << c.Label << "\n" << e.ScreenText();
    if (c.Signal != 0)
      ASSERT_EQ(kill(e.Pid(), c.Signal), 0);
    else
      e.Type("\x03");
    EXPECT_EQ(e.Finish(), editor::kExitStopped) << c.Label << "\n" << e.ScreenText();
    EXPECT_TRUE(e.Screen().Has("Search Stopped!")) << c.Label << "\n" << e.ScreenText();
    EXPECT_FALSE(e.Screen().Has("Found:")) << c.Label;
    // Attributes reset and the cursor shown again, after the last screen.
    EXPECT_EQ(e.Output().substr(e.Output().size() - 10), "\x1b[0m\x1b[?25h") << c.Label;
    termios mode{};
    ASSERT_TRUE(e.TerminalMode(&mode)) << c.Label;
    EXPECT_TRUE(Cooked(mode)) << c.Label;
    struct stat after{};
    ASSERT_EQ(stat(Dat().c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size) << c.Label;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.Label;
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << c.Label;
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.Label;
    EXPECT_EQ(RecordAt(0), first) << c.Label;
    EXPECT_EQ(RecordAt(records - 1), last) << c.Label;
    EXPECT_FALSE(Exists(Tmp())) << c.Label;
  }
}

// The pack copies a block at a time too: a signal or Ctrl-C while it copies a large file
// ends it there, duskmoor.dat is left as it was and nothing of the pack stays behind.
TEST_F(EditorProcessTest, ASignalOrCtrlCEndsAPackAtOnce) {
  const int64_t records = (int64_t{1} << 30) / 186;
  DuskmoorRecord goner = Record("GONER", 4);
  PutRecord(0, goner);
  PutRecord(records - 1, Record("LAST PLAYER", 5));
  const struct {
    const char* Label;
    int Signal;  // 0: Ctrl-C typed
  } cases[] = {{"SIGTERM", SIGTERM}, {"Ctrl-C", 0}};
  for (const auto& c : cases) {
    EditorProcess e(program_, Dir());
    ASSERT_TRUE(e.Started());
    ASSERT_TRUE(e.WaitFor("(FULL or PARTIAL), <Enter>=Quit:")) << c.Label << "\n" << e.ScreenText();
    e.Type("goner\r");
    ASSERT_TRUE(e.WaitFor("Found: GONER y/N?")) << c.Label << "\n" << e.ScreenText();
    e.Type("y");
    ASSERT_TRUE(e.WaitFor("Choice, <A - Y>, <Q>uit?")) << c.Label << "\n" << e.ScreenText();
    e.Type("Z");
    ASSERT_TRUE(e.WaitFor("Y/N")) << c.Label << "\n" << e.ScreenText();
    e.Type("yQ");
    ASSERT_TRUE(e.WaitFor("Pack The Database Now? y/N? :")) << c.Label << "\n" << e.ScreenText();
    struct stat before{};
    ASSERT_EQ(stat(Dat().c_str(), &before), 0);
    const std::string first = RecordAt(0), last = RecordAt(records - 1);
    e.Type("y");
    ASSERT_TRUE(e.WaitFor("Packing/Deleting All Marked Users... Please Wait...")) << c.Label << "\n" << e.ScreenText();
    if (c.Signal != 0)
      ASSERT_EQ(kill(e.Pid(), c.Signal), 0);
    else
      e.Type("\x03");
    EXPECT_EQ(e.Finish(), editor::kExitStopped) << c.Label << "\n" << e.ScreenText();
    EXPECT_TRUE(e.Screen().Has("The Pack Was Stopped!")) << c.Label << "\n" << e.ScreenText();
    EXPECT_TRUE(e.Screen().Has("duskmoor.dat Was Left As It Was; Nothing Was Deleted.")) << c.Label;
    EXPECT_FALSE(e.Screen().Has("DONE!")) << c.Label;
    termios mode{};
    ASSERT_TRUE(e.TerminalMode(&mode)) << c.Label;
    EXPECT_TRUE(Cooked(mode)) << c.Label;
    struct stat after{};
    ASSERT_EQ(stat(Dat().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.Label;
    EXPECT_EQ(after.st_size, before.st_size) << c.Label;
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.Label;
    EXPECT_EQ(RecordAt(0), first) << c.Label;
    EXPECT_EQ(RecordAt(records - 1), last) << c.Label;
    EXPECT_FALSE(Exists(Tmp())) << c.Label;
    for (const auto& entry : std::filesystem::directory_iterator(Dir()))
      EXPECT_EQ(entry.path().filename(), "duskmoor.dat") << c.Label;
  }
}

// Keys typed while the search reads on are kept for the prompts that follow it.
TEST_F(EditorProcessTest, KeysTypedDuringASearchAnswerTheNextPrompts) {
  const int64_t records = (int64_t{1} << 30) / 186;  // a few blocks' reading, at least
  PutRecord(records - 1, Record("LATE PLAYER", 3));
  EditorProcess e(program_, Dir());
  ASSERT_TRUE(e.Started());
  ASSERT_TRUE(e.WaitFor("(FULL or PARTIAL), <Enter>=Quit:")) << e.ScreenText();
  e.Type("late\r");
  ASSERT_TRUE(e.WaitFor("Searching...")) << e.ScreenText();
  // Open the record, set the gems to 7, leave it.
  e.Type("yC7\rQ");
  ASSERT_TRUE(e.WaitFor("Thank-You For Your Support Of Quorvane!")) << e.ScreenText();
  EXPECT_EQ(e.Finish(), 0);
  DuskmoorRecord r;
  const std::string bytes = RecordAt(records - 1);
  ASSERT_EQ(bytes.size(), DuskmoorRecord::Size);
  std::copy(bytes.begin(), bytes.end(), r.Bytes.begin());
  EXPECT_EQ(r.MoolaGems(), 7);
}

// Every run that could not do what it was started for exits 1, as dmdoor --check does when
// something fails; a run that did what the sysop asked exits 0.
TEST_F(EditorProcessTest, EveryFailureExitsNonZero) {
  if (geteuid() != 0) GTEST_SKIP() << "the refused open needs another user, taken on by root";
  // The folder and the program where nobody may reach them, the file for root alone.
  ASSERT_EQ(chmod(Dir().c_str(), 0755), 0);
  const std::string bin = Dir() + "/bin";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  std::filesystem::copy_file(program_, bin + "/dmedit");
  ASSERT_EQ(chmod((bin + "/dmedit").c_str(), 0755), 0);
  int locked = -1;
  const std::string prompt = "(FULL or PARTIAL), <Enter>=Quit:";
  struct Step {
    std::string Wait, Type;  // what the screen shows, then the keys typed ("" for none)
  };
  const struct {
    const char* Label;
    std::function<void()> Lay;            // the files as this case has them
    std::function<std::string()> Before;  // in the child, before dmedit starts
    std::vector<Step> Steps;
    int Exit;
    bool Changes = false;  // the file changes (an edit saved before what failed)
  } cases[] = {
      {"no duskmoor.dat", [] {}, {}, {{"Duskmoor Duskmoor.dat players record not found!", ""}}, 1},
      {"a folder at duskmoor.dat", [&] { ASSERT_EQ(mkdir(Dat().c_str(), 0755), 0); }, {},
       {{"duskmoor.dat Could Not Be Opened: It Is No Plain File", ""}}, 1},
      {"a file nobody may open",
       [&] {
         WriteRecords({Record("SECRET")});
         ASSERT_EQ(chmod(Dat().c_str(), 0600), 0);
       },
       BecomeNobody, {{"duskmoor.dat Could Not Be Opened: Permission denied", ""}}, 1},
      {"a node running the door",
       [&] {
         WriteRecords({Record("BUSY")});
         locked = open(Dat().c_str(), O_RDWR | O_CLOEXEC);
         struct flock fl{};
         fl.l_type = F_RDLCK;
         fl.l_whence = SEEK_SET;
         fl.l_start = static_cast<off_t>(kDoorRunningLockOffset);
         fl.l_len = static_cast<off_t>(kDoorRunningLockLength);
         ASSERT_EQ(fcntl(locked, F_OFD_SETLK, &fl), 0);
       },
       {}, {{"A Node Is Running Duskmoor Right Now! Run The Editor When No One Is On.", ""}}, 1},
      {"an edit that cannot be saved", [&] { WriteRecords({Record("ALPHA"), Record("BETA")}); }, FileSizeLimit(186),
       {{prompt, "beta\r"},
        {"Found: BETA y/N?", "y"},
        {"Choice, <A - Y>, <Q>uit?", "C7\r"},
        {"The Record Could Not Be Saved: File too large", "Q"},
        {"Thank-You For Your Support Of Quorvane!", ""}},
       1},
      {"a pack that cannot write duskmoor.tmp",
       [&] { WriteRecords({Record("PLAYER 0"), Record("PLAYER 1"), Record("PLAYER 2")}); }, FileSizeLimit(186),
       {{prompt, "player 0\r"},
        {"Found: PLAYER 0 y/N?", "y"},
        {"Choice, <A - Y>, <Q>uit?", "Z"},
        {"Y/N", "yQ"},
        {"Pack The Database Now? y/N? :", "y"},
        {"Could Not Write duskmoor.tmp: File too large", ""}},
       1, true},
      {"Enter at the name prompt", [&] { WriteRecords({Record("ANYONE")}); }, {}, {{prompt, "\r"}}, 0},
      {"a search to its end", [&] { WriteRecords({Record("ANYONE")}); }, {},
       {{prompt, "any\r"}, {"Found: ANYONE y/N?", "n"}, {"Thank-You For Your Support Of Quorvane!", ""}}, 0},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    std::filesystem::remove_all(Dat(), ec);
    c.Lay();
    auto content = [&] { return std::filesystem::is_regular_file(Dat()) ? Bytes(Dat()) : ""; };
    const std::string before = content();
    EditorProcess e(bin + "/dmedit", Dir(), c.Before);
    ASSERT_TRUE(e.Started());
    for (const Step& step : c.Steps) {
      ASSERT_TRUE(e.WaitFor(step.Wait)) << c.Label << ": " << step.Wait << "\n" << e.ScreenText();
      if (!step.Type.empty()) e.Type(step.Type);
    }
    EXPECT_EQ(e.Finish(), c.Exit) << c.Label << "\n" << e.ScreenText();
    if (locked >= 0) close(locked);
    locked = -1;
    if (!c.Changes) {
      EXPECT_EQ(content(), before) << c.Label;
    } else {
      // The failed pack dropped nothing; the mark was saved before it.
      const std::vector<DuskmoorRecord> after = ReadRecords();
      ASSERT_EQ(after.size(), 3u) << c.Label;
      EXPECT_EQ(after[0].MarkedForDeletion(), 1) << c.Label;
    }
    EXPECT_FALSE(Exists(Tmp())) << c.Label;
  }
}

// Without a terminal the editor cannot run at all; it says so on its error output.
TEST_F(EditorProcessTest, NoTerminalExitsNonZero) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // A session of its own has no controlling terminal, so /dev/tty cannot be opened either.
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (chdir(Dir().c_str()) != 0) _exit(127);
    execl(program_.c_str(), "dmedit", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(said, "dmedit must be run at a terminal.\n");
}
