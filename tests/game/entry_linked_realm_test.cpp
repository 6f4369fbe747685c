// One realm's duskmoor.dat linked into several node folders: its maintenance day lives
// beside the real file, so the realm is paid once a day whichever folder enters first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "door/caller.h"
#include "game/entry.h"
#include "game/files.h"
#include "game/realm.h"
#include "host/textfile.h"
#include "tests/support/realm_fixture.h"

namespace {

int32_t GoldIn(const std::string& dat) {
  DuskmoorRecord d;
  std::ifstream in(dat, std::ios::binary);
  in.read(reinterpret_cast<char*>(d.Bytes.data()), DuskmoorRecord::Size);
  return in ? d.MoolaGold() : -1;
}

std::vector<std::string> Lines(const std::string& path) {
  auto lines = host::ReadLines(path, host::NameRule::MayBeLink);
  return lines ? *lines : std::vector<std::string>{"(missing)"};
}

// Enters the realm from `folder` (relative to the fixture's own) and leaves again.
void EnterFrom(const RealmFixture& f, const std::string& folder) {
  ASSERT_EQ(chdir((f.Dir() + "/" + folder).c_str()), 0);
  EnterRealm();
  CloseDuskmoorFile();
  ASSERT_EQ(chdir(f.Dir().c_str()), 0);
}

TEST(EntryLinkedRealm, ALinkedRealmIsPaidOnceADayWhicheverFolderEnters) {
  const std::string today = "2026-12-22", yesterday = "2026-12-21";  // the test clock's
  DuskmoorRecord a = MakeAccount("TEST CALLER");
  a.SetMoolaGold(10000);
  RealmLayout l;
  l.Players = {MakePlayer("Me", "TEST CALLER")};
  l.Settings.InterestRate = 5;
  l.Settings.MaxBankBalance = 1000000;
  l.OpenDuskmoor = false;
  RealmFixture f(l);
  for (const char* d : {"realm", "realm/files", "node1", "node2", "node3", "plain"}) ASSERT_EQ(mkdir(d, 0755), 0);
  f.WriteAccounts({a});
  ASSERT_EQ(std::rename("duskmoor.dat", "realm/files/duskmoor.dat"), 0);
  ASSERT_TRUE(host::WriteLines("realm/files/duskmoor.mnt", {yesterday}));
  // A relative link, a link through a linked folder, and a link to a link.
  ASSERT_EQ(symlink("files", "realm/current"), 0);
  ASSERT_EQ(symlink("../realm/files/duskmoor.dat", "node1/duskmoor.dat"), 0);
  ASSERT_EQ(symlink((f.Dir() + "/realm/current/duskmoor.dat").c_str(), "node2/duskmoor.dat"), 0);
  ASSERT_EQ(symlink("../node1/duskmoor.dat", "node3/duskmoor.dat"), 0);
  for (const char* d : {"node1", "node2", "node3", "plain"}) {
    ASSERT_EQ(symlink("../duskmoor.1", (std::string(d) + "/duskmoor.1").c_str()), 0);
    // What each folder kept under its own name before: no longer the realm's day.
    ASSERT_TRUE(host::WriteLines(std::string(d) + "/duskmoor.mnt", {yesterday}));
  }

  EnterFrom(f, "node1");
  EXPECT_EQ(GoldIn("realm/files/duskmoor.dat"), 10500);
  EnterFrom(f, "node2");
  EnterFrom(f, "node3");
  EXPECT_EQ(GoldIn("realm/files/duskmoor.dat"), 10500);  // not 11,025 or more
  EXPECT_EQ(Lines("realm/files/duskmoor.mnt"), std::vector<std::string>{today});
  for (const char* d : {"node1", "node2", "node3"})
    EXPECT_EQ(Lines(std::string(d) + "/duskmoor.mnt"), std::vector<std::string>{yesterday}) << d;
  EXPECT_FALSE(host::FileExists("realm/duskmoor.mnt"));  // beside the file, not the link to its folder

  // A plain duskmoor.dat keeps its day beside itself.
  std::ifstream src("realm/files/duskmoor.dat", std::ios::binary);
  std::ofstream("plain/duskmoor.dat", std::ios::binary) << src.rdbuf();
  EnterFrom(f, "plain");
  EXPECT_EQ(GoldIn("plain/duskmoor.dat"), 11025);
  EXPECT_EQ(Lines("plain/duskmoor.mnt"), std::vector<std::string>{today});
  EXPECT_EQ(GoldIn("realm/files/duskmoor.dat"), 10500);
}

// The day beside the real file is written under the same rule as any: a link planted at
// that name is not written through, and the day it cannot record is not paid.
TEST(EntryLinkedRealm, ALinkAtTheRealmsMaintenanceFileIsNotWrittenThrough) {
  DuskmoorRecord a = MakeAccount("TEST CALLER");
  a.SetMoolaGold(10000);
  RealmLayout l;
  l.Players = {MakePlayer("Me", "TEST CALLER")};
  l.Settings.InterestRate = 5;
  l.Settings.MaxBankBalance = 1000000;
  l.OpenDuskmoor = false;
  RealmFixture f(l);
  for (const char* d : {"realm", "node1"}) ASSERT_EQ(mkdir(d, 0755), 0);
  f.WriteAccounts({a});
  ASSERT_EQ(std::rename("duskmoor.dat", "realm/duskmoor.dat"), 0);
  ASSERT_TRUE(host::WriteLines("elsewhere.txt", {"2026-12-21"}));
  ASSERT_EQ(symlink("../elsewhere.txt", "realm/duskmoor.mnt"), 0);
  ASSERT_EQ(symlink("../realm/duskmoor.dat", "node1/duskmoor.dat"), 0);
  ASSERT_EQ(symlink("../duskmoor.1", "node1/duskmoor.1"), 0);
  EnterFrom(f, "node1");
  EXPECT_EQ(GoldIn("realm/duskmoor.dat"), 10000);
  EXPECT_EQ(Lines("elsewhere.txt"), std::vector<std::string>{"2026-12-21"});
}

}  // namespace
