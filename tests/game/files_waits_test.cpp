// Scans over a whole file ask between their blocks whether the run may go on, so a file of
// any size (a huge sparse duskmoor.dat) ends with the run instead of keeping it busy; the
// door's own answer ends it as a key wait would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "door/caller.h"
#include "door/exit.h"
#include "door/guard.h"
#include "game/files.h"
#include "game/realm.h"
#include "host/signals.h"
#include "host/wait.h"
#include "tests/support/realm_fixture.h"
#include "host/seams.h"

namespace {

int checks = 0;
// Yes for the first two blocks, then no.
bool TwoBlocks() { return ++checks <= 2; }

// A realm whose duskmoor.dat and PLAYER.DAT are made far larger than any scan could read here.
RealmLayout OneCaller() {
  RealmLayout l;
  l.Players.push_back(MakePlayer("P", "SOLO 01"));
  l.Accounts.push_back(MakeAccount("SOLO 01"));
  return l;
}

void MakeHuge(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(ftruncate(fd, off_t{100} << 30), 0) << "this file system cannot hold a 100 GiB sparse file";
  close(fd);
}

TEST(FilesWaits, EveryWholeFileScanStopsAtTheNextBlockWhenTheRunMayNotGoOn) {
  const bool never = false;
  const struct {
    const char* Name;
    std::function<void()> Scan;
  } rows[] = {
      {"search of duskmoor.dat",
       [] {
         DuskmoorRecord found;
         FindDuskmoorRecord(0, -1, [](const uint8_t*) { return never; }, found);
       }},
      {"search of PLAYER.DAT",
       [] {
         PlayerRecord found;
         FindPlayerRecord(0, -1, [](const uint8_t*) { return never; }, found);
       }},
      {"interest pass", [] { ChangeEveryDuskmoorRecord([](DuskmoorRecord&) { return false; }); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    RealmFixture f(OneCaller());
    MakeHuge("duskmoor.dat");
    MakeHuge(f.HostDir() + "PLAYER.DAT");
    checks = 0;
    host::Seam.GoOn = TwoBlocks;
    bool ended = false;
    try {
      row.Scan();
    } catch (const ProgramEnd&) {
      ended = true;
    }
    host::Seam.GoOn = nullptr;
    EXPECT_TRUE(ended) << "the scan went on to the end of the file";
    EXPECT_EQ(checks, 3) << "asked before each block, and no block after the no";
    // The scan ended with no record of either file still locked: another node may write at
    // once. (The ranges from kDoorRunningLockOffset on are the door's own, held while it runs.)
    for (const std::string& path : {std::string("duskmoor.dat"), f.HostDir() + "PLAYER.DAT"}) {
      const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0) << path;
      struct flock all {};
      all.l_type = F_WRLCK;
      all.l_whence = SEEK_SET;
      all.l_len = static_cast<off_t>(kDoorRunningLockOffset);
      EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &all), 0) << path << " is still locked after the scan";
      close(fd);
    }
  }
}

// The door's answer: no once its time is up, or after a hang-up or termination; each ends the
// run with what a key wait would show.
TEST(FilesWaits, TheDoorsAnswerEndsTheRunAsAKeyWaitWould) {
  const struct {
    const char* Name;
    bool Hangup, Terminate;
    int16_t Minutes;
    const char* Shown;  // nullptr: ended without a word (termination)
  } rows[] = {
      {"time is up", false, false, 0, "Sorry, your time has expired!"},
      {"hang-up", true, false, 60, "Loss of Carrier Detected!  Returning to BBS!"},
      {"termination", false, true, 60, nullptr},
      {"time left and no signal", false, false, 60, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    RealmFixture f(OneCaller());
    CallerInfo.TimeLimit = row.Minutes;
    host::Seam.Hangup = row.Hangup;
    host::Seam.Terminate = row.Terminate;
    host::Seam.GoOn = DoorBusyWaitMayGoOn;
    bool ended = false;
    int32_t n = -2;
    try {
      DuskmoorRecord found;
      n = FindDuskmoorRecord(0, -1, [](const uint8_t*) { return true; }, found);
    } catch (const ProgramEnd&) {
      ended = true;
    }
    host::Seam.GoOn = nullptr;
    host::Seam.Hangup = false;
    host::Seam.Terminate = false;
    const std::string sent = f.TakeSent();
    const bool goesOn = !row.Hangup && !row.Terminate && row.Minutes > 0;
    EXPECT_EQ(ended, !goesOn);
    if (goesOn) {
      EXPECT_EQ(n, 0);
    }
    if (row.Shown) {
      EXPECT_NE(sent.find(row.Shown), std::string::npos) << sent;
    }
  }
}

}  // namespace
