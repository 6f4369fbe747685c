// What the file layer does when the disk or another program gets in the way.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <fcntl.h>

#include "door/exit.h"
#include "game/files.h"
#include "game/realm.h"
#include "host/recordfile.h"
#include "host/textfile.h"
#include "tests/support/child_process.h"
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
  EXPECT_EQ(child::Run([&]() -> std::string {
              signal(SIGXFSZ, SIG_IGN);
              rlimit lim{static_cast<rlim_t>(host::FileSize("duskmoor.dat")), RLIM_INFINITY};
              setrlimit(RLIMIT_FSIZE, &lim);
              try {
                WriteDuskmoorRecord(-1, MakeAccount("NEW ONE"));
              } catch (const ProgramEnd&) {
                const std::string sent = f.env.link.Sent();
                if (sent.find("Please NOTIFY The SysOp To Check All L.O.R.D Nodes:") == std::string::npos ||
                    sent.find("  duskmoor.dat Cannot Be Written!") == std::string::npos)
                  return "the run ended without the notice; the caller saw: " + sent;
                return "";
              }
              return "the append went on as if saved";
            }),
            "");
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
  // The sysop learns which file and why; the system has no error text for a lock.
  auto log = f.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().find("*** ERROR... duskmoor.dat Cannot Be Opened! on "), 0u) << log.back();
  const std::string cause = " (" + std::filesystem::current_path().string() +
                            "/duskmoor.dat: held by dmedit, which needs it to itself)";
  EXPECT_EQ(log.back().substr(log.back().size() - cause.size()), cause) << log.back();
  // Once the editor is gone the door opens at once.
  editor.Close();
  OpenDuskmoorFile();
  EXPECT_EQ(DuskmoorRecordCount(), 1);
}

// An editor packing the file puts a new one in place by rename while it holds the running
// range of the old one. A door that opened the old file just before the rename and locked it
// just after the editor let go must not run on the old, unnamed file: its records would be
// lost. Here a second process packs again and again (only while it gets the range), and
// the door opens and closes many times; whenever the door has opened, its file is the one
// the name leads to (the two files of the packer differ in size, so the counts tell).
TEST(FilesFaults, DoorNeverRunsOnAFileAPackHasReplaced) {
  RealmFixture f(OnePlayer());
  CloseDuskmoorFile();
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  child::Child packer = child::Start([&]() -> std::string {
    close(stop[1]);
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    const std::string record(DuskmoorRecord::Size, 'r');
    for (int round = 0;; ++round) {
      char c;
      if (read(stop[0], &c, 1) == 0) return "";
      host::RecordFile editor(DuskmoorRecord::Size);
      if (editor.Open("duskmoor.dat") != host::OpenStatus::Ok) return "the packer could not open duskmoor.dat";
      if (!editor.TryLockRange(kDoorRunningLockOffset, kDoorRunningLockLength, true)) continue;
      {
        std::ofstream tmp("duskmoor.tmp", std::ios::binary | std::ios::trunc);
        for (int n = 0; n < 1 + round % 2; ++n) tmp << record;
      }
      if (std::rename("duskmoor.tmp", "duskmoor.dat") != 0) return "the packer could not rename duskmoor.tmp";
    }
  });
  close(stop[0]);
  int opened = 0, stale = 0;
  for (int i = 0; i < 20000; ++i) {
    try {
      OpenDuskmoorFile();
    } catch (const ProgramEnd&) {
      continue;  // the packer held the file for ten tries in a row
    }
    ++opened;
    if (DuskmoorRecordCount() * static_cast<int64_t>(DuskmoorRecord::Size) != host::FileSize("duskmoor.dat")) ++stale;
    CloseDuskmoorFile();
  }
  close(stop[1]);
  EXPECT_EQ(child::Finish(packer), "");
  EXPECT_GT(opened, 0);
  EXPECT_EQ(stale, 0) << "of " << opened << " opens";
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
