// The demo realm as play.sh makes it (mkrealm --info): the demo sysop arrives with the host
// game's info file, so the status mirror shows his fairy and The UnderGround trades it, and
// he can buy it back with what it fetched, as the README promises.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/caller_walk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/fd_read.h"

namespace {

std::string BinaryDir() {
  const char* d = std::getenv("DM_BINARY_DIR");
  return d ? d : "";
}

std::string WithoutSequences(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

class Caller {
 public:
  Caller(int to, int from) : to_(to), from_(from) {}
  // Reads until text shows after the mark, answering "<Enter>" with Enter on the way, and a
  // Lost & Found bag or the alley robber ("y/N?") with a key that is neither: the bag stays
  // shut and the robber goes, so no chance event takes the gold. The mark then moves past
  // it. False at the end of the output (a door that shows nothing more ends on its own idle
  // limit; no clock here).
  bool Await(const std::string& text) {
    for (;;) {
      const caller_walk::Step step = caller_walk::Next(WithoutSequences(seen_), mark_, {text}, " ");
      mark_ = step.Mark;
      if (step.Found == 0) return true;
      if (!step.Keys.empty()) {
        Send(step.Keys);
        continue;
      }
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, -1) <= 0) continue;
      char buf[4096];
      ssize_t n = read(from_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, static_cast<size_t>(n));
    }
  }
  // The plain text after the mark.
  std::string Rest() const { return WithoutSequences(seen_).substr(mark_); }
  void Send(const std::string& keys) { ASSERT_EQ(write(to_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

 private:
  int to_, from_;
  std::string seen_;
  size_t mark_ = 0;
};

TEST(DemoRealm, TheDemoSysopHasAFairyToShowToSellAndToBuyBack) {
  if (BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
  TempDir realm;
  ASSERT_EQ(std::system((BinaryDir() + "/mkrealm --info " + realm.Path() + " >/dev/null").c_str()), 0);
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (chdir(realm.Path().c_str()) != 0) _exit(127);
    const std::string door = BinaryDir() + "/dmdoor";
    execl(door.c_str(), "dmdoor", "--stdio", "door32.cfg", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  Caller c(in[1], out[0]);
  ASSERT_TRUE(c.Await("Your Choice"));
  c.Send("V");
  ASSERT_TRUE(c.Await("Have A Fairy: "));
  EXPECT_EQ(c.Rest().substr(0, 3), "Yes");
  ASSERT_TRUE(c.Await("Your Choice"));
  c.Send("U");
  ASSERT_TRUE(c.Await("What Do You Want KID?"));
  c.Send("E");
  ASSERT_TRUE(c.Await("for your fairy! y/N :"));
  c.Send("Y");
  EXPECT_TRUE(c.Await("Thank you for the fairy!"));
  ASSERT_TRUE(c.Await("What Do You Want KID?"));
  c.Send("F");
  ASSERT_TRUE(c.Await(" gold! y/N :"));
  c.Send("Y");
  EXPECT_TRUE(c.Await("SOLD! Thank you!")) << c.Rest();
  ASSERT_TRUE(c.Await("What Do You Want KID?"));
  c.Send("Q");
  ASSERT_TRUE(c.Await("Your Choice"));
  c.Send("V");
  ASSERT_TRUE(c.Await("Have A Fairy: "));
  EXPECT_EQ(c.Rest().substr(0, 3), "Yes");
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(in[1]);
  close(out[0]);
  // Without --info there is none, as the tests' realms expect.
  TempDir plain;
  ASSERT_EQ(std::system((BinaryDir() + "/mkrealm " + plain.Path() + " >/dev/null").c_str()), 0);
  EXPECT_NE(access((plain.Dir() + "lord/info.1").c_str(), F_OK), 0);
  EXPECT_EQ(access((realm.Dir() + "lord/info.1").c_str(), F_OK), 0);
}

}  // namespace
