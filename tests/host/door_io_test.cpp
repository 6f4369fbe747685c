// The host pieces under the caller's link: signals, descriptor I/O, the serial device rates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/fdio.h"
#include "host/serialport.h"
#include "host/signals.h"
#include "host/seams.h"

namespace {

// The flags are global and outlast a test, so each test starts with both cleared and the handlers
// in place.
class SignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::InstallDoorSignals();
    host::Seam.Hangup = false;
    host::Seam.Terminate = false;
  }
};

TEST_F(SignalsTest, HangupAndTerminateOnlySetFlags) {
  EXPECT_FALSE(host::HangupSignalled());
  // raise returns after the handler has run, so the flag can be read at once.
  raise(SIGHUP);
  EXPECT_TRUE(host::HangupSignalled());
  EXPECT_FALSE(host::TerminateSignalled());
  raise(SIGTERM);
  EXPECT_TRUE(host::TerminateSignalled());
}

// Under SIGPIPE's default action this write would kill the test process.
TEST_F(SignalsTest, BrokenPipeIsAnErrorNotDeath) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  errno = 0;
  EXPECT_EQ(write(p[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(p[1]);
}

TEST_F(SignalsTest, WriteWaitingOnAStuckReaderGivesUpWhenTheRunIsEnding) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_TRUE(host::SetNonBlocking(p[1]));
  std::string block(65536, 'b');
  // Fills the pipe until a write fails; without the non-blocking mode set above, the loop would
  // hang here, as nobody reads.
  while (write(p[1], block.data(), block.size()) > 0) {
  }
  host::Seam.Hangup = false;
  host::Seam.Terminate = true;
  const uint8_t x = 'x';
  // The budget is far too large to run out first, so the early end has to come from the terminate
  // flag.
  host::WriteOutcome w = host::WriteBudgeted(p[1], &x, 1, 119000, false);
  EXPECT_TRUE(w.Interrupted);
  EXPECT_EQ(w.Written, 0u);
  close(p[0]);
  close(p[1]);
}

// A count of 0 has two meanings, told apart by Closed: the pipe is empty but a writer remains, or
// the last writer has gone.
TEST(FdIoTest, ReadNowTellsNothingYetFromTheEnd) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_TRUE(host::SetNonBlocking(p[0]));
  uint8_t buf[8];
  host::ReadOutcome r = host::ReadNow(p[0], buf, sizeof buf, false);
  EXPECT_EQ(r.Count, 0u);
  EXPECT_FALSE(r.Closed);
  ASSERT_EQ(write(p[1], "abc", 3), 3);
  r = host::ReadNow(p[0], buf, sizeof buf, false);
  EXPECT_EQ(r.Count, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "abc");
  close(p[1]);
  r = host::ReadNow(p[0], buf, sizeof buf, false);
  EXPECT_EQ(r.Count, 0u);
  EXPECT_TRUE(r.Closed);
  close(p[0]);
}

TEST(FdIoTest, WriteWithoutProgressIsGivenUpAfterItsBudget) {
  host::InstallDoorSignals();  // a write to a pipe nobody reads must fail, not kill
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_TRUE(host::SetNonBlocking(p[1]));
  std::string block(65536, 'b');
  while (write(p[1], block.data(), block.size()) > 0) {
  }
  const uint8_t x = 'x';
  // The reader still exists but never reads, so this is a time-out; once it is closed below, the
  // same call reports Broken instead.
  host::WriteOutcome w = host::WriteBudgeted(p[1], &x, 1, 30, false);
  EXPECT_TRUE(w.TimedOut);
  EXPECT_FALSE(w.Broken);
  close(p[0]);
  w = host::WriteBudgeted(p[1], &x, 1, 30, false);
  EXPECT_TRUE(w.Broken);  // needs SIGPIPE ignored, as the door has it
  close(p[1]);
}

TEST(FdIoTest, WholeFileReadsTellOpenFromReadFailures) {
  char dir[] = "/tmp/DmFdIoXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string data;
  EXPECT_EQ(host::ReadWholeFile(std::string(dir) + "/none", &data), host::FileReadResult::OpenFailed);
  // A directory opens for reading but read fails on it, which gives the second kind of failure.
  EXPECT_EQ(host::ReadWholeFile(dir, &data), host::FileReadResult::ReadFailed);
  std::string f = std::string(dir) + "/f";
  int fd = open(f.c_str(), O_WRONLY | O_CREAT, 0644);
  // The zero byte shows that length, not a terminator, decides how much is read back.
  ASSERT_EQ(write(fd, "a\0b", 3), 3);
  close(fd);
  EXPECT_EQ(host::ReadWholeFile(f, &data), host::FileReadResult::Ok);
  EXPECT_EQ(data, std::string("a\0b", 3));
  EXPECT_TRUE(host::CanOpenForReading(f));
  unlink(f.c_str());
  rmdir(dir);
}

TEST(FdIoTest, DescriptorKinds) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_TRUE(host::IsOpenDescriptor(p[0]));
  EXPECT_FALSE(host::IsSocket(p[0]));
  EXPECT_FALSE(host::IsTerminal(p[0]));
  close(p[0]);
  close(p[1]);
  EXPECT_FALSE(host::IsOpenDescriptor(p[0]));
  EXPECT_FALSE(host::IsSocket(-1));
}

// 33600 goes up because 115200 / 33600 is cut to the divisor 3, and 115200 / 3 = 38400. 14400 and
// 28800 divide evenly yet come down to 9600 and 19200. Zero and negative requests give 0, while 50
// is raised to 300.
TEST(SerialRate, TheUartDivisorRuleOnTheHostsRates) {
  struct Case {
    int32_t Asked, Set;
  } cases[] = {{0, 0},         {-5, 0},         {300, 300},     {2400, 2400},     {9600, 9600},
               {14400, 9600},  {28800, 19200},  {33600, 38400}, {57600, 57600},   {115200, 115200},
               {230400, 230400}, {1000000, 460800}, {50, 300}};
  for (const Case& c : cases) EXPECT_EQ(host::SerialRateFor(c.Asked), c.Set) << c.Asked;
}

}  // namespace
