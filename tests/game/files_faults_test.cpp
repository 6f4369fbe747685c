// What the file layer does when the disk or another program gets in the way.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "door/exit.h"
#include "game/files.h"
#include "game/realm.h"
#include "host/recordfile.h"
#include "host/textfile.h"
#include "tests/support/realm_fixture.h"

namespace {

RealmLayout OnePlayer() {
  RealmLayout l;
  l.Players = {MakePlayer("Ann", "ANN JONES")};
  l.Accounts = {MakeAccount("ANN JONES")};
  return l;
}

// A write the disk refuses (the file may not grow: as a full disk would) ends the run with
// the notice instead of going on as if the record were saved. Run in a child process, whose
// file size limit does not reach the test runner.
TEST(FilesFaults, RecordWriteTheDiskRefusesEndsWithANotice) {
  RealmFixture f(OnePlayer());
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{static_cast<rlim_t>(host::FileSize("duskmoor.dat")), RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &lim);
    int rc = 10;
    try {
      WriteDuskmoorRecord(-1, MakeAccount("NEW ONE"));
      rc = 11;  // went on as if saved
    } catch (const ProgramEnd&) {
      rc = 0;
    }
    std::string sent = f.env.link.Sent();
    if (write(out[1], sent.data(), sent.size()) < 0) rc = 12;
    _exit(rc);
  }
  close(out[1]);
  std::string sent;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) sent.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(sent.find("Please NOTIFY The SysOp To Check All L.O.R.D Nodes:"), std::string::npos);
  EXPECT_NE(sent.find("  duskmoor.dat Cannot Be Written!"), std::string::npos);
  // Nothing half written: the file still holds exactly its one whole record.
  EXPECT_EQ(host::FileSize("duskmoor.dat"), 186);
  EXPECT_EQ(f.AccountOnDisk(0).LogonName(), "ANN JONES");
}

// The editor holds the running range exclusively: the door tries ten times, 100 ms apart,
// then gives the notice and ends.
TEST(FilesFaults, DoorGivesUpWhileTheEditorHoldsTheFile) {
  RealmFixture f(OnePlayer());
  CloseDuskmoorFile();
  host::RecordFile editor(DuskmoorRecord::Size);
  ASSERT_EQ(editor.Open("duskmoor.dat"), host::OpenStatus::Ok);
  ASSERT_TRUE(editor.TryLockRange(kDoorRunningLockOffset, kDoorRunningLockLength, true));
  int64_t slept = f.env.waiter.SleptMs();
  EXPECT_THROW(OpenDuskmoorFile(), ProgramEnd);
  EXPECT_EQ(f.env.waiter.SleptMs() - slept, 10 * 100 + 200);
  std::string sent = f.TakeSent();
  EXPECT_NE(sent.find("Please NOTIFY The SysOp To Check All L.O.R.D Nodes:"), std::string::npos) << sent;
  EXPECT_NE(sent.find("  duskmoor.dat Cannot Be Opened!"), std::string::npos);
  // Once the editor is gone the door opens at once.
  editor.Close();
  OpenDuskmoorFile();
  EXPECT_EQ(DuskmoorRecordCount(), 1);
}

TEST(FilesFaults, MissingDuskmoorFileIsCreatedEmpty) {
  RealmLayout l = OnePlayer();
  l.OpenDuskmoor = false;
  RealmFixture f(l);
  ASSERT_FALSE(host::FileExists("duskmoor.dat"));
  OpenDuskmoorFile();
  EXPECT_TRUE(host::FileExists("duskmoor.dat"));
  EXPECT_EQ(DuskmoorRecordCount(), 0);
}

TEST(FilesFaults, PlayerFileRenamedBetweenAccessesIsFoundAgain) {
  RealmFixture f(OnePlayer());
  EXPECT_EQ(ReadPlayerRecord(0).Name(), "Ann");
  ASSERT_EQ(std::rename((f.HostDir() + "PLAYER.DAT").c_str(), (f.HostDir() + "Player.Dat").c_str()), 0);
  EXPECT_EQ(ReadPlayerRecord(0).Name(), "Ann");
  PlayerRecord p = ReadPlayerRecord(0);
  p.SetGold(5);
  WritePlayerRecord(0, p);
  EXPECT_FALSE(std::filesystem::exists(f.HostDir() + "player.dat"));  // no second file
  EXPECT_FALSE(std::filesystem::exists(f.HostDir() + "PLAYER.DAT"));
  std::rename((f.HostDir() + "Player.Dat").c_str(), (f.HostDir() + "PLAYER.DAT").c_str());
  EXPECT_EQ(f.PlayerOnDisk(0).Gold(), 5);
}

}  // namespace
