// Several nodes entering the realm at the same moment, as real processes on one directory.
#include <fcntl.h>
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

// The interleaving that makes two records of one player, made certain: the first node is
// held inside its append (at the lock on the record it is about to write, which this test
// holds) while the second arrives, finds no record and waits for the append lock. Only a
// search again under that lock finds the first node's record.
TEST(EntryNodes, OneNewPlayerOnTwoNodesAtOnceGetsOneRecord) {
  ASSERT_TRUE(child::LockWaitsVisible()) << "/proc/locks cannot be read: a lock wait cannot be seen";
  RealmLayout l;
  l.Players = {MakePlayer("Twin", "SAME PLAYER")};
  RealmFixture f(l);
  host::WriteLines("duskmoor.mnt", {"22"});
  const std::string path = "duskmoor.dat";
  const int hold = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(hold, 0);
  struct flock first{};
  first.l_type = F_WRLCK;
  first.l_whence = SEEK_SET;
  first.l_start = 0;
  first.l_len = DuskmoorRecord::Size;
  ASSERT_EQ(fcntl(hold, F_OFD_SETLK, &first), 0);
  auto enter = [](int node) {
    return [node]() -> std::string {
      CallerInfo.UserName = "SAME PLAYER";
      CallerInfo.NodeNumber = static_cast<int16_t>(node);
      EnterRealm();
      return Realm.DuskmoorRecordNumber == 0
                 ? std::string()
                 : "node " + std::to_string(node) + " got record " + std::to_string(Realm.DuskmoorRecordNumber);
    };
  };
  child::Child one = child::Start(enter(1));
  const bool oneInAppend =
      child::AwaitLockWaiter(path, 0, DuskmoorRecord::Size, [&] { return child::Finished(one); });
  child::Child two;
  bool twoAtAppendLock = false;
  if (oneInAppend) {
    two = child::Start(enter(2));
    // The append lock lies next to the range every running door holds. A node that took no
    // append lock would wait at the first record beside node 1 instead.
    twoAtAppendLock = child::AwaitLockWaiter(path, kDoorRunningLockOffset + 1, 1, [&] {
      return child::Finished(two) || child::LockWaitersOn(path, 0, DuskmoorRecord::Size) > 1;
    });
  }
  // Node 1 goes on; unlocked by hand, since both children hold a copy of this descriptor.
  first.l_type = F_UNLCK;
  ASSERT_EQ(fcntl(hold, F_OFD_SETLK, &first), 0);
  close(hold);
  EXPECT_EQ(child::Finish(one), "");
  if (oneInAppend) {
    EXPECT_EQ(child::Finish(two), "");
  }
  ASSERT_TRUE(oneInAppend) << "node 1 did not write its new record under the record's lock";
  EXPECT_TRUE(twoAtAppendLock) << "node 2 did not wait for node 1's append";
  EXPECT_EQ(f.AccountsOnDisk(), 1);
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
