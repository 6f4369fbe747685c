// Another process keeps a lock on a record file, as any local user who can read the file
// can: the door waiting for it must still end by hang-up, termination and time limit through
// the exit chain, and a lock kept for good is the file that cannot be opened. A huge sparse
// duskmoor.dat must not keep the entry's search going after a termination.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/recordfile.h"
#include "tests/support/child_process.h"
#include "tests/system/door_process.h"

namespace {

using systest::Door;
using systest::Realm;

// Bounds of whole waits, only ever reached by a door that hangs: a door that ignores the
// event waits for the lock for good, since no door of the tests' has a bound unless given one.
constexpr int kEndsWithinMs = systest::kHangMs;

enum class File { Duskmoor, Player };
enum class Event { Hup, Term, TimeUp, Bound };

struct Case {
  const char* Name;
  File Held;
  bool Exclusive;  // how the other process holds the whole file
  Event How;
  // What the caller is told last; nullptr after a hang-up or termination, which drop the
  // caller's output (the line is gone).
  const char* Shown;
};

const Case kCases[] = {
    {"duskmoor.dat shared, SIGHUP", File::Duskmoor, false, Event::Hup, nullptr},
    {"duskmoor.dat shared, SIGTERM", File::Duskmoor, false, Event::Term, nullptr},
    {"duskmoor.dat shared, no time left", File::Duskmoor, false, Event::TimeUp, "Sorry, your time has expired!"},
    {"duskmoor.dat shared, kept past the bound", File::Duskmoor, false, Event::Bound,
     "  duskmoor.dat Cannot Be Opened!"},
    {"PLAYER.DAT shared, SIGHUP", File::Player, false, Event::Hup, nullptr},
    {"PLAYER.DAT shared, SIGTERM", File::Player, false, Event::Term, nullptr},
    {"PLAYER.DAT shared, kept past the bound", File::Player, false, Event::Bound,
     "  lord/player.dat Cannot Be Opened!"},
    // The entry's search of PLAYER.DAT reads under shared locks, so only a writer (a stuck
    // node, the host game) holding it keeps the door there before its first key wait.
    {"PLAYER.DAT exclusive, no time left", File::Player, true, Event::TimeUp, "Sorry, your time has expired!"},
};

// A whole-file lock of another process; it lets go when destroyed.
class WholeFileLock {
 public:
  WholeFileLock(const std::string& path, bool exclusive) {
    fd_ = open(path.c_str(), exclusive ? O_RDWR : O_RDONLY);
    struct flock fl{};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // to the end, and past it
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  ~WholeFileLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// A variable of the environment the doors started meanwhile inherit, put back afterwards.
class EnvironmentFor {
 public:
  EnvironmentFor(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value, 1);
  }
  ~EnvironmentFor() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
  EnvironmentFor(const EnvironmentFor&) = delete;
  EnvironmentFor& operator=(const EnvironmentFor&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class ReliabilityLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    signal(SIGPIPE, SIG_IGN);
    players = {Realm::Player("SOLO 01", 20)};
    accounts = {Realm::Account("SOLO 01", 700)};
    realm.WritePlayers(players);
    realm.WriteAccounts(accounts);
  }

  // A caller with `minutes` left on node 1.
  std::string Caller(int minutes) {
    std::string cfg = realm.AddCaller(1, "SOLO 01");
    systest::WriteFile(realm.Dir() + "node1/DOOR32.SYS", "0\n0\n0\nReliability BBS\n1\nSOLO 01\nSOLO 01\n100\n" +
                                                             std::to_string(minutes) + "\n1\n1\n");
    return cfg;
  }

  Realm realm;
  std::vector<PlayerRecord> players;
  std::vector<DuskmoorRecord> accounts;
};

// Bank gems deposit: the bank is closed on one run in ten, so a closed run is started again.
::testing::AssertionResult ToTheDepositPrompt(Door& door, const std::string& dir, const std::string& cfg) {
  for (int closedRuns = 0; closedRuns < 30; ++closedRuns) {
    if (!door.Expect("Your Choice ")) return ::testing::AssertionFailure() << "no main menu: " << door.Fresh();
    door.Send("B");
    int which = door.Expect(std::vector<std::string>{"May I Help You? :", "SORRY, we are closed"});
    if (which < 0) return ::testing::AssertionFailure() << "no bank: " << door.Fresh();
    if (which == 0) {
      door.Send("A");
      if (!door.Expect("1=All: ")) return ::testing::AssertionFailure() << "no prompt: " << door.Fresh();
      return ::testing::AssertionSuccess();
    }
    door.Kill();
    usleep(11000);
    if (!door.Start(dir, {cfg})) return ::testing::AssertionFailure() << "could not start the door again";
  }
  return ::testing::AssertionFailure() << "the bank was drawn closed on every run";
}

TEST_F(ReliabilityLocks, ADoorWaitingForAHeldFileEndsByEveryEventThroughTheExitChain) {
  ASSERT_TRUE(child::LockWaitsVisible()) << "/proc/locks cannot be read: a lock wait cannot be seen";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    realm.WritePlayers(players);
    realm.WriteAccounts(accounts);
    const std::string playersBefore = systest::ReadFile(realm.PlayerFile());
    const std::string accountsBefore = systest::ReadFile(realm.DuskmoorFile());
    const std::string cfg = Caller(c.How == Event::TimeUp ? 0 : 60);
    const std::string path = c.Held == File::Duskmoor ? realm.DuskmoorFile() : realm.PlayerFile();
    const int64_t recordSize = c.Held == File::Duskmoor ? DuskmoorRecord::Size : PlayerRecord::Size;

    // The tests' doors wait for a lock until granted; this one gets a bound to run into. The
    // lock is kept until the door has ended, so how soon the bound comes does not matter.
    const EnvironmentFor bound("DM_LOCK_WAIT_MS", c.How == Event::Bound ? "1000" : "0");
    Door door;
    std::unique_ptr<WholeFileLock> lock;
    if (c.Held == File::Duskmoor || c.Exclusive) {
      // Held from before the start: the entry meets it (duskmoor.dat when it counts the
      // visit, PLAYER.DAT when it searches for the player).
      lock = std::make_unique<WholeFileLock>(path, c.Exclusive);
      ASSERT_TRUE(lock->Held());
      ASSERT_TRUE(door.Start(realm.Dir(), {cfg}));
    } else {
      // Taken at the bank's prompt: the deposit's write meets it.
      ASSERT_TRUE(door.Start(realm.Dir(), {cfg}));
      ASSERT_TRUE(ToTheDepositPrompt(door, realm.Dir(), cfg));
      lock = std::make_unique<WholeFileLock>(path, false);
      ASSERT_TRUE(lock->Held());
      door.Send("5\r");
    }
    // With no time left the wait ends before it blocks; otherwise the door is seen blocked.
    if (c.How != Event::TimeUp) {
      const bool waits = child::AwaitLockWaiter(path, 0, recordSize, [&] { return !door.Running(); });
      ASSERT_TRUE(waits) << "the door never waited for the held file: " << door.Fresh();
    }
    if (c.How == Event::Hup) door.Signal(SIGHUP);
    if (c.How == Event::Term) door.Signal(SIGTERM);
    EXPECT_EQ(door.Wait(kEndsWithinMs), 0) << "exit code, or -1: the door lingered and was killed";
    if (c.Shown) {
      const std::string seen = systest::WithoutSequences(door.Seen());
      ASSERT_NE(seen.rfind(c.Shown), std::string::npos) << seen;
      if (c.How != Event::Bound) {
        EXPECT_EQ(seen.find("Cannot Be Opened!"), std::string::npos) << seen;
      }
      // The exit chain's colour reset comes after it.
      const std::string& raw = door.Seen();
      EXPECT_GT(raw.rfind("\x1b[0;37;40m"), raw.rfind(c.Shown)) << "no colour reset after the message";
    }
    // Nothing was moved or torn: the entry never wrote, and the deposit moved no gem.
    if (c.Held == File::Duskmoor || c.Exclusive) {
      EXPECT_EQ(systest::ReadFile(realm.PlayerFile()), playersBefore);
      EXPECT_EQ(systest::ReadFile(realm.DuskmoorFile()), accountsBefore);
    } else {
      size_t tail = 1;
      auto p = systest::ReadRecords<PlayerRecord>(realm.PlayerFile(), &tail);
      ASSERT_EQ(p.size(), 1u);
      EXPECT_EQ(tail, 0u);
      auto a = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile(), &tail);
      ASSERT_EQ(a.size(), 1u);
      EXPECT_EQ(tail, 0u);
      EXPECT_EQ(p[0].Gems(), 20);
      EXPECT_EQ(a[0].MoolaGems(), 0);
      EXPECT_EQ(a[0].MoolaGold(), 700);
    }
  }
}

// Bytes the process has read so far (with read or pread), from /proc; -1 when not shown.
int64_t BytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string key; io >> key;) {
    int64_t n = 0;
    io >> n;
    if (key == "rchar:") return n;
  }
  return -1;
}

// 100 GiB of holes: the entry's search for the account reads it block by block; a
// termination ends it at the next block.
TEST_F(ReliabilityLocks, AHugeSparseRealmIsLeftByATermination) {
  {
    // No account for the caller in the first records, so the search goes on into the holes.
    std::vector<DuskmoorRecord> others = {Realm::Account("SOMEONE ELSE", 1)};
    realm.WriteAccounts(others);
    const int fd = open(realm.DuskmoorFile().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{100} << 30), 0) << "this file system cannot hold a 100 GiB sparse file";
    close(fd);
  }
  Door door;
  ASSERT_TRUE(door.Start(realm.Dir(), {Caller(60)}));
  // The search is well under way once the door has read a gigabyte (of holes).
  for (;;) {
    ASSERT_TRUE(door.Running()) << "the door ended before its search: " << door.Fresh();
    if (BytesRead(door.Pid()) > (int64_t{1} << 30)) break;
    door.Pump(1);
  }
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(kEndsWithinMs), 0) << "exit code, or -1: the search went on and the door was killed";
  struct stat st{};
  ASSERT_EQ(stat(realm.DuskmoorFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, off_t{100} << 30) << "the file was changed";
  EXPECT_NE(door.Seen().rfind("\x1b[0;37;40m"), std::string::npos) << "the exit chain did not run";
}

// duskmoor.dat and duskmoor.log as the door makes them: nothing for others, whatever the
// umask lets through.
TEST_F(ReliabilityLocks, TheDoorsOwnFilesAreMadeForTheBbsUserAndGroupOnly) {
  const struct {
    mode_t Umask;
    mode_t Expected;
  } rows[] = {{0, 0660}, {022, 0640}, {077, 0600}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Umask);
    unlink(realm.DuskmoorFile().c_str());
    unlink((realm.Dir() + "duskmoor.log").c_str());
    const mode_t old = umask(row.Umask);  // inherited by the door
    Door door;
    const bool started = door.Start(realm.Dir(), {Caller(60)});
    umask(old);
    ASSERT_TRUE(started);
    ASSERT_TRUE(door.Expect("Your Choice ")) << door.Fresh();
    door.Send("X");
    EXPECT_EQ(door.Wait(kEndsWithinMs), 0);
    for (const std::string name : {"duskmoor.dat", "duskmoor.log"}) {
      struct stat st{};
      ASSERT_EQ(stat((realm.Dir() + name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 0777, row.Expected) << name;
    }
  }
}

}  // namespace
