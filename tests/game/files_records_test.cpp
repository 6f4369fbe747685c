/*
 * Runs the record layer against real files that RealmFixture lays out from a RealmLayout, then
 * compares what the calls return with what the fixture reads straight from disk. The cases go from
 * a plain round trip through the current records to files that are short, empty, missing or new.
 * Where the layer cannot go on, it ends the run by throwing ProgramEnd.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "door/caller.h"
#include "door/exit.h"
#include "game/entry.h"
#include "game/files.h"
#include "game/realm.h"
#include "tests/support/realm_fixture.h"

namespace {

// Record 1 is current in both files, so loads and saves go to Ann, while record 0 stands by to
// show that a write stayed in its own slot.
RealmLayout TwoPlayers() {
  RealmLayout l;
  l.Players = {MakePlayer("`2Bob", "BOB SMITH"), MakePlayer("Ann", "ANN JONES")};
  l.Accounts = {MakeAccount("BOB SMITH"), MakeAccount("ANN JONES")};
  l.PlayerRecordNumber = 1;
  l.DuskmoorRecordNumber = 1;
  return l;
}

TEST(FilesRecords, FixtureLaysOutTheRealmAndRecordsRoundTrip) {
  RealmFixture f(TwoPlayers());
  EXPECT_EQ(PlayerRecordCount(), 2);
  EXPECT_EQ(DuskmoorRecordCount(), 2);
  EXPECT_EQ(ReadPlayerRecord(0).Name(), "`2Bob");

  PlayerRecord& p = LoadPlayer();
  EXPECT_EQ(p.RealName(), "ANN JONES");
  p.SetGold(123456);
  p.Bytes[230] = 0xAB;  // a byte the game does not name
  SavePlayer();
  EXPECT_EQ(f.PlayerOnDisk(1).Gold(), 123456);
  EXPECT_EQ(f.PlayerOnDisk(1).Bytes[230], 0xAB);
  EXPECT_EQ(f.PlayerOnDisk(0).Gold(), 1000);

  DuskmoorRecord& d = LoadDuskmoor();
  EXPECT_EQ(d.LogonName(), "ANN JONES");
  d.SetMoolaGold(77);
  SaveDuskmoor();
  EXPECT_EQ(f.AccountOnDisk(1).MoolaGold(), 77);
  EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), 0);
}

TEST(FilesRecords, PlayerFileFoundWhateverTheCaseOfItsName) {
  RealmFixture f(TwoPlayers());
  // The fixture wrote PLAYER.DAT; the game asks for player.dat.
  EXPECT_EQ(ReadPlayerRecord(1).RealName(), "ANN JONES");
}

TEST(FilesRecords, ShortLastPlayerRecordIsNotCounted) {
  RealmFixture f(TwoPlayers());
  {
    // Seven bytes are less than one record, so the count must round down and stay at 2. Closing
    // the file flushes them to disk before the count is taken.
    FILE* out = std::fopen((f.HostDir() + "PLAYER.DAT").c_str(), "ab");
    std::fwrite("partial", 1, 7, out);
    std::fclose(out);
  }
  EXPECT_EQ(PlayerRecordCount(), 2);
}

TEST(FilesRecords, EmptyPlayerFileHasNoRecordsAndNoCallerIsFoundInIt) {
  RealmLayout l = TwoPlayers();
  l.Players.clear();
  RealmFixture f(l);
  EXPECT_EQ(PlayerRecordCount(), 0);
  f.env.link.Type("\r");
  f.env.link.HangUpWhenDone(false);
  CallerInfo.UserName = "ANN JONES";
  EXPECT_THROW(EnterRealm(), ProgramEnd);
  EXPECT_NE(f.TakeSent().find("You are not playing Legend Of The Red Dragon!"), std::string::npos);
  EXPECT_EQ(f.AccountsOnDisk(), 2);  // nothing appended for a caller who is not there
}

TEST(FilesRecords, MissingPlayerFileLogsTheErrorLineAndEnds) {
  RealmFixture f(TwoPlayers());
  std::remove((f.HostDir() + "PLAYER.DAT").c_str());
  // The fourth field is the weekday: this is Tuesday, 13:07, which the log line gives on a
  // twelve-hour clock as 01:07.
  f.env.clock.Set(host::DateTime{2026, 12, 22, 2, 13, 7, 0, 0});
  EXPECT_THROW(PlayerRecordCount(), ProgramEnd);
  auto log = f.LogLines();
  ASSERT_EQ(log.size(), 1u);
  // The path tried, from the root, and why: the caller sees nothing of it.
  EXPECT_EQ(log[0], "*** ERROR... L.O.R.D. Player's Data File Not Found! on Tuesday, Dec/ 22/ 2026 At 01:07 (" +
                        std::filesystem::absolute(f.HostDir()).string() + "player.dat: No such file or directory)");
  EXPECT_EQ(f.TakeSent(), "");  // nothing shown to the caller
}

TEST(FilesRecords, AppendToNewFileShowsLoadingThreeTimesAndNumbersFromZero) {
  RealmLayout l = TwoPlayers();
  l.Accounts.clear();
  // The fixture leaves the account file unopened, so the test's own OpenDuskmoorFile call meets a
  // realm without accounts. Writing to record -1 then appends, and the number given out becomes
  // the current one.
  l.OpenDuskmoor = false;
  RealmFixture f(l);
  OpenDuskmoorFile();
  WriteDuskmoorRecord(-1, MakeAccount("ANN JONES"));
  EXPECT_EQ(Realm.DuskmoorRecordNumber, 0);
  EXPECT_EQ(f.AccountsOnDisk(), 1);
  std::string sent = f.TakeSent();
  size_t count = 0;
  for (size_t at = sent.find("Loading Data..."); at != std::string::npos; at = sent.find("Loading Data...", at + 1))
    ++count;
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(f.AccountOnDisk(0).LogonName(), "ANN JONES");
}

}  // namespace
