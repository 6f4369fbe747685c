// A caller who never lets the door go idle: a flood of keys, keys typed ahead and then no more
// reading, an XOFF that never ends. A real dmdoor on a loopback telnet socket with small
// buffers and a time limit of one minute must still end the call, with exit code 0, soon
// after the minute is up. The bounds below are generous: they tell a door that ends from one
// that holds the node for hours, not how fast it ends.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/caller_walk.h"
#include "tests/support/loopback.h"
#include "tests/system/door_process.h"

namespace {

using systest::Clock;
using systest::MsSince;
using systest::Realm;

// From the door's start: the minute, and then far more than the few seconds the end needs,
// however loaded the machine.
constexpr int kMustEndWithinMs = 60000 + systest::kHangMs;

class CallerOnSocket {
 public:
  ~CallerOnSocket() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
    }
    if (client_ >= 0) close(client_);
  }

  // dmdoor with its end of a loopback connection as descriptor 7 (named by DOOR32.SYS).
  bool Start(const std::string& realmDir, const std::string& cfg) {
    // Small buffers on both sides, so a caller who stops reading stops the door's writes soon.
    int server = -1;
    if (!LoopbackPair(&server, &client_, 4096)) return false;
    fcntl(client_, F_SETFL, O_NONBLOCK);
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      setsid();
      int devnull = open("/dev/null", O_RDWR);
      dup2(server, 7);
      for (int fd = 0; fd <= 2; ++fd) dup2(devnull, fd);
      for (int fd = 3; fd < 256; ++fd)
        if (fd != 7) close(fd);
      if (chdir(realmDir.c_str()) != 0) _exit(127);
      const std::string door = systest::BinaryDir() + "/dmdoor";
      execl(door.c_str(), "dmdoor", cfg.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(server);
    return true;
  }

  // Reads until the main menu's prompt, answering the screens on the way.
  bool ReachMenu() {
    size_t from = 0;
    auto start = Clock::now();
    while (MsSince(start) < systest::kHangMs) {
      Read(100);
      const caller_walk::Step step = caller_walk::Next(seen_, from, {"Your Choice "});
      if (step.Found == 0) return true;
      if (!step.Keys.empty()) Send(step.Keys);
      from = step.Mark;
    }
    return false;
  }

  // Takes what has arrived, waiting up to ms for something.
  void Read(int ms) {
    pollfd p{client_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[65536];
    for (ssize_t n; (n = recv(client_, buf, sizeof buf, MSG_DONTWAIT)) > 0;) seen_.append(buf, static_cast<size_t>(n));
  }
  // As much of bytes as the connection takes now.
  size_t Send(const std::string& bytes) {
    ssize_t n = send(client_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

  // The exit code once the door has ended; -1 while it runs (or when a signal killed it).
  int Exited() {
    if (pid_ <= 0) return exit_code_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return -1;
    pid_ = -1;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_code_;
  }
  bool Running() { return Exited() == -1 && pid_ > 0; }
  int64_t MsSinceStart() const { return MsSince(started_); }
  const std::string& Seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int client_ = -1;
  int exit_code_ = -1;
  Clock::time_point started_;
  std::string seen_;
};

class ReliabilityLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    signal(SIGPIPE, SIG_IGN);
    realm.WritePlayers({Realm::Player("LIMIT 01", 20)});
    realm.WriteAccounts({Realm::Account("LIMIT 01", 700)});
    cfg = realm.AddCaller(1, "LIMIT 01");
    // A telnet socket as descriptor 7, and one minute to play.
    systest::WriteFile(realm.Dir() + "node1/DOOR32.SYS",
                       "2\r\n7\r\n38400\r\nReliability BBS\r\n1\r\nLIMIT 01\r\nLIMIT 01\r\n100\r\n1\r\n1\r\n1\r\n");
    ASSERT_TRUE(door.Start(realm.Dir(), cfg));
    ASSERT_TRUE(door.ReachMenu()) << door.Seen();
  }

  Realm realm;
  std::string cfg;
  CallerOnSocket door;
};

TEST_F(ReliabilityLimits, AFloodOfKeysIsEndedByTheTimeLimit) {
  // The caller reads everything and keeps more keys waiting than the door can take: it never
  // reaches an idle pass.
  const std::string keys(8192, 'z');
  while (door.Running() && door.MsSinceStart() < kMustEndWithinMs) {
    door.Send(keys);
    door.Read(0);
  }
  for (int i = 0; i < 20; ++i) door.Read(10);
  EXPECT_EQ(door.Exited(), 0) << "still running after " << door.MsSinceStart() << " ms";
  EXPECT_NE(door.Seen().find("Sorry, your time has expired!"), std::string::npos);
}

TEST_F(ReliabilityLimits, KeysTypedAheadToACallerWhoStopsReadingAreEndedByTheTimeLimit) {
  // A thousand keys, each a screen to draw, and then the caller reads nothing more.
  size_t sent = 0;
  while (sent < 1000) {
    sent += door.Send(std::string(1000 - sent, 'z'));
    usleep(1000);
  }
  while (door.Running() && door.MsSinceStart() < kMustEndWithinMs) usleep(20000);
  EXPECT_EQ(door.Exited(), 0) << "still running after " << door.MsSinceStart() << " ms";
}

TEST_F(ReliabilityLimits, AnXoffWithoutXonIsEndedByTheTimeLimit) {
  // One more key to answer, then XOFF; the caller goes on reading but never sends XON.
  door.Send("z\x13");
  while (door.Running() && door.MsSinceStart() < kMustEndWithinMs) door.Read(50);
  EXPECT_EQ(door.Exited(), 0) << "still running after " << door.MsSinceStart() << " ms";
}

}  // namespace
