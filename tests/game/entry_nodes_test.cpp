// Several nodes entering the realm at the same moment, as real processes on one directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "door/caller.h"
#include "door/exit.h"
#include "game/entry.h"
#include "game/realm.h"
#include "host/textfile.h"
#include "tests/support/child_process.h"
#include "tests/support/realm_fixture.h"

namespace {

// Forks one process per node, holds them all at a gate, releases them together, and returns
// what each one reports: "" when its body went as expected, else what went wrong.
std::vector<std::string> RunNodes(int nodes, const std::function<std::string(int)>& body) {
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<child::Child> children;
  for (int i = 0; i < nodes; ++i) {
    children.push_back(child::Start([&]() -> std::string {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }
      return body(i);
    }));
  }
  close(gate[0]);
  close(gate[1]);  // everybody goes
  std::vector<std::string> reports;
  for (child::Child& c : children) reports.push_back(child::Finish(c));
  return reports;
}

std::string NodeName(int i) { return "NEW PLAYER " + std::to_string(i); }

TEST(EntryNodes, NewPlayersEnteringTogetherEachGetTheirOwnRecord) {
  constexpr int kNodes = 8;
  for (int round = 0; round < 4; ++round) {
    RealmLayout l;
    for (int i = 0; i < kNodes; ++i) l.Players.push_back(MakePlayer("P" + std::to_string(i), NodeName(i)));
    l.Accounts = {MakeAccount("OLD TIMER")};
    RealmFixture f(l);
    host::WriteLines("duskmoor.mnt", {"22"});
    auto reports = RunNodes(kNodes, [](int i) {
      CallerInfo.UserName = NodeName(i);
      CallerInfo.NodeNumber = static_cast<int16_t>(i + 1);
      EnterRealm();
      return NameMatches(Realm.Duskmoor.LogonName(), NodeName(i))
                 ? std::string()
                 : "node " + std::to_string(i + 1) + " ended up with the account of " + Realm.Duskmoor.LogonName();
    });
    for (const std::string& r : reports) EXPECT_EQ(r, "");
    ASSERT_EQ(f.AccountsOnDisk(), kNodes + 1) << "round " << round;
    EXPECT_EQ(host::FileSize("duskmoor.dat"), (kNodes + 1) * 186);
    std::multiset<std::string> names;
    for (int n = 0; n <= kNodes; ++n) names.insert(f.AccountOnDisk(n).LogonName());
    EXPECT_EQ(names.count("OLD TIMER"), 1u);
    for (int i = 0; i < kNodes; ++i) EXPECT_EQ(names.count(NodeName(i)), 1u) << NodeName(i);
  }
}

TEST(EntryNodes, OneNewPlayerOnTwoNodesAtOnceGetsOneRecord) {
  for (int round = 0; round < 4; ++round) {
    RealmLayout l;
    l.Players = {MakePlayer("Twin", "SAME PLAYER")};
    RealmFixture f(l);
    host::WriteLines("duskmoor.mnt", {"22"});
    auto reports = RunNodes(2, [](int i) {
      CallerInfo.UserName = "SAME PLAYER";
      CallerInfo.NodeNumber = static_cast<int16_t>(i + 1);
      EnterRealm();
      return Realm.DuskmoorRecordNumber == 0
                 ? std::string()
                 : "node " + std::to_string(i + 1) + " got record " + std::to_string(Realm.DuskmoorRecordNumber);
    });
    for (const std::string& r : reports) EXPECT_EQ(r, "");
    EXPECT_EQ(f.AccountsOnDisk(), 1) << "round " << round;
  }
}

TEST(EntryNodes, NodesEnteringOnANewDayPayInterestOnce) {
  constexpr int kNodes = 6;
  // One block of the interest pass, and several with a part block at the end.
  for (const int kAccounts : {300, 5000})
  for (int round = 0; round < 3; ++round) {
    RealmLayout l;
    l.Settings.InterestRate = 10;
    l.Settings.MaxBankBalance = 2000000000;
    for (int i = 0; i < kNodes; ++i) l.Players.push_back(MakePlayer("P" + std::to_string(i), NodeName(i)));
    for (int n = 0; n < kAccounts; ++n) {
      l.Accounts.push_back(MakeAccount(n < kNodes ? NodeName(n) : "SAVER " + std::to_string(n)));
      l.Accounts.back().SetMoolaGold(1000 + n);
    }
    RealmFixture f(l);
    host::WriteLines("duskmoor.mnt", {"21"});
    auto reports = RunNodes(kNodes, [](int i) {
      CallerInfo.UserName = NodeName(i);
      CallerInfo.NodeNumber = static_cast<int16_t>(i + 1);
      EnterRealm();
      return std::string();
    });
    for (const std::string& r : reports) EXPECT_EQ(r, "");
    ASSERT_EQ(f.AccountsOnDisk(), kAccounts);
    for (int n = 0; n < kAccounts; ++n) {
      int32_t before = 1000 + n;
      ASSERT_EQ(f.AccountOnDisk(n).MoolaGold(), before + before / 10) << "account " << n << " round " << round;
    }
    int maintenanceLines = 0;
    for (const std::string& line : f.LogLines())
      if (line.rfind("* Duskmoor Daily Maintenance Was Done", 0) == 0) ++maintenanceLines;
    EXPECT_EQ(maintenanceLines, 1);
  }
}

}  // namespace
