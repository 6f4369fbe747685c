// Drop files as anyone who can write a node's folder may leave them: FIFOs, devices, files
// without end, links, and folders named in another case than the configuration writes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "door/caller.h"
#include "door/console.h"
#include "door/dropfiles.h"
#include "tests/support/temp_dir.h"

using dropfile::UpperCase;

namespace {

std::string GoodDoorSys() {
  return NumberedLines(52, {{1, "COM1:"}, {2, "2400"}, {4, "3"}, {10, "JOHN DOE"}, {15, "10"}, {19, "30"}, {20, "GR"}},
                       "\r\n");
}

// ftruncate sets the length without writing data, so a file of 4 GiB costs almost no disk space.
// It reads as zero bytes and so never shows a line end. A failed ASSERT leaves only this helper,
// not the test that called it.
void Sparse(const std::string& path, off_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

class DropPlantedTest : public ::testing::Test {
 protected:
  // Starts from an empty caller, so a name found after a read was put there by that read.
  void SetUp() override {
    CallerInfo = CallerInfoRecord{};
    Door.AnsiMode = true;
  }
  TempDir dir;
};

}  // namespace

// Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends, so a
// reader without limits would hang here instead of failing. Overlong input counts as unreadable
// too: one line of 5000 characters is refused, and so are 1000 short lines, while 400 pass.
TEST_F(DropPlantedTest, WhatIsNoDropFileIsTheReadFailureAndNeverAWait) {
  const std::string path = dir.Dir() + "DOOR.SYS";
  const struct {
    const char* Label;
    std::function<void()> Lay;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
      {"link to a FIFO", [&] {
         ASSERT_EQ(mkfifo((dir.Dir() + "fifo").c_str(), 0644), 0);
         ASSERT_EQ(symlink((dir.Dir() + "fifo").c_str(), path.c_str()), 0);
       }},
      {"link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
      {"link to /dev/urandom", [&] { ASSERT_EQ(symlink("/dev/urandom", path.c_str()), 0); }},
      {"sparse 4 GiB", [&] { Sparse(path, off_t{4} << 30); }},
      {"a 100 MB line", [&] { Sparse(path, off_t{100} << 20); }},
      {"a 5 kB line", [&] { dir.Write("DOOR.SYS", "COM1:\r\n" + std::string(5000, '9') + "\r\n"); }},
      {"1000 lines", [&] { dir.Write("DOOR.SYS", NumberedLines(1000, {{1, "COM0:"}}, "\r\n")); }},
  };
  for (const auto& c : cases) {
    c.Lay();
    EXPECT_EQ(ReadDropFile("GAP", dir.Dir(), nullptr),
              "ERROR: Could not read from file: " + UpperCase(dir.Dir()) + "DOOR.SYS")
        << c.Label;
    // Frees the name for the next case. For a link this removes the link and not the device behind
    // it; the second unlink matters only to the case that made "fifo", and its failure elsewhere
    // is ignored.
    unlink(path.c_str());
    unlink((dir.Dir() + "fifo").c_str());
  }
  // Just within the bound: a long file of short lines is still read.
  dir.Write("DOOR.SYS", NumberedLines(400, {{1, "COM0:"}, {4, "1"}, {10, "JOHN DOE"}, {15, "1"}, {19, "1"}}, "\r\n"));
  EXPECT_EQ(ReadDropFile("GAP", dir.Dir(), nullptr), "");
  EXPECT_EQ(CallerInfo.UserName, "JOHN DOE");
}

// Links are followed, so a BBS may keep the real file somewhere else under any name.
TEST_F(DropPlantedTest, ADropFileLinkedFromElsewhereIsRead) {
  const std::string real = dir.Write("written-by-the-bbs", GoodDoorSys());
  ASSERT_EQ(symlink(real.c_str(), (dir.Dir() + "door.sys").c_str()), 0);
  EXPECT_EQ(ReadDropFile("GAP", dir.Dir(), nullptr), "");
  EXPECT_EQ(CallerInfo.UserName, "JOHN DOE");
  EXPECT_EQ(CallerInfo.NodeNumber, 3);
  // A link leading nowhere is a drop file not there.
  unlink((dir.Dir() + "door.sys").c_str());
  ASSERT_EQ(symlink((dir.Dir() + "gone").c_str(), (dir.Dir() + "door.sys").c_str()), 0);
  EXPECT_EQ(ReadDropFile("GAP", dir.Dir(), nullptr), "ERROR: " + UpperCase(dir.Dir()) + "DOOR.SYS not found!");
}

// Only the part below the temporary folder varies in case and separator. The message for the
// missing NODE2 keeps the backslashes as they were given.
TEST_F(DropPlantedTest, TheFoldersOfTheDropFilePathAreFoundWithoutRegardToCase) {
  ASSERT_EQ(mkdir((dir.Dir() + "bbs").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir.Dir() + "bbs/Node1").c_str(), 0755), 0);
  dir.Write("bbs/Node1/door.sys", GoodDoorSys());
  const struct {
    std::string Dir;
  } cases[] = {
      {dir.Dir() + "BBS\\NODE1\\"},  // as a DOS configuration writes it
      {dir.Dir() + "bbs/node1/"},
      {dir.Dir() + "Bbs/NODE1/"},
      {dir.Dir() + "bbs/Node1/"},
  };
  for (const auto& c : cases) {
    CallerInfo = CallerInfoRecord{};
    EXPECT_EQ(ReadDropFile("GAP", c.Dir, nullptr), "") << c.Dir;
    EXPECT_EQ(CallerInfo.UserName, "JOHN DOE") << c.Dir;
  }
  EXPECT_EQ(ReadDropFile("GAP", dir.Dir() + "BBS\\NODE2\\", nullptr),
            "ERROR: " + UpperCase(dir.Dir()) + "BBS\\NODE2\\DOOR.SYS not found!");
}

// Bytes 23 and 24 give the user record, low byte first and counted from 1. Record 2 therefore
// starts at (2 - 1) * 400 = 400, and its security level is at 400 + 107 = 507, where the 77 is
// written into the otherwise empty file.
TEST_F(DropPlantedTest, PcboardReadsOnlyTheBlockAndTheOneUserRecord) {
  // A USERS file of 4 GiB (sparse): only the caller's record is read.
  std::string sys(128, ' ');
  sys[11] = 'Y';
  sys[23] = 2;  // user record 2
  sys[24] = 0;
  sys.replace(84, 8, "PC BOARD");
  sys[111] = 4;
  sys[125] = '0';
  dir.Write("PCBOARD.SYS", sys + std::string(1000, 'x'));  // longer than the block: the rest is not read
  Sparse(dir.Dir() + "USERS", off_t{4} << 30);
  {
    int fd = open((dir.Dir() + "USERS").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const char level = 77;
    ASSERT_EQ(pwrite(fd, &level, 1, 400 + 107), 1);
    close(fd);
  }
  EXPECT_EQ(ReadDropFile("PCB", dir.Dir(), nullptr), "");
  EXPECT_EQ(CallerInfo.UserName, "PC BOARD");
  EXPECT_EQ(CallerInfo.SecurityLevel, 77);
  EXPECT_EQ(CallerInfo.NodeNumber, 4);

  const std::string up = UpperCase(dir.Dir());
  // Each file in turn is swapped for a FIFO and then put back, so the round for USERS still finds
  // a good PCBOARD.SYS and fails on USERS alone.
  for (const char* name : {"PCBOARD.SYS", "USERS"}) {
    const std::string path = dir.Dir() + name;
    const std::string keep = path + ".kept";
    ASSERT_EQ(rename(path.c_str(), keep.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    EXPECT_EQ(ReadDropFile("PCB", dir.Dir(), nullptr), "ERROR reading from file: " + up + name + "!") << name;
    unlink(path.c_str());
    ASSERT_EQ(rename(keep.c_str(), path.c_str()), 0);
  }
}
