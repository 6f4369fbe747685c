// A door killed with SIGKILL at random moments while it moves gems in and out of the bank,
// run after run on the same realm: every record on disk stays whole. A kill between the
// player's write and the account's write of one operation may lose or double that one
// amount (the two files cannot be written at once), never more, and never a torn record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/system/door_process.h"

namespace {

using systest::Door;
using systest::Realm;

constexpr int kRuns = 300;  // every one of them, however long a slow machine takes
constexpr int kAmount = 2;  // what one operation moves

TEST(ReliabilityKill, KilledMidWriteNeverLeavesATornRecord) {
  if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
  signal(SIGPIPE, SIG_IGN);
  Realm realm;
  const std::vector<PlayerRecord> players = {Realm::Player("SOLO 01", 20), Realm::Player("SOLO 02", 20)};
  realm.WritePlayers(players);
  realm.WriteAccounts({Realm::Account("SOLO 01", 0)});
  const std::string cfg = realm.AddCaller(1, "SOLO 01");

  std::mt19937 rng(20261222);
  std::string burst = "B";
  for (int i = 0; i < 40; ++i) burst += "A" + std::to_string(kAmount) + "\rB" + std::to_string(kAmount) + "\r";

  int lastSum = 20;
  for (int runs = 0; runs < kRuns; ++runs) {
    Door door;
    ASSERT_TRUE(door.Start(realm.Dir(), {cfg}));
    ASSERT_TRUE(door.Expect("Your Choice ")) << "run " << runs << ": " << door.Fresh();
    door.Send(burst);
    usleep(std::uniform_int_distribution<int>(0, 15000)(rng));
    door.Kill();

    size_t tail = 1;
    auto p = systest::ReadRecords<PlayerRecord>(realm.PlayerFile(), &tail);
    ASSERT_EQ(tail, 0u) << "run " << runs;
    ASSERT_EQ(p.size(), players.size()) << "run " << runs;
    // Only the caller's gems may change; the other player is never touched.
    PlayerRecord expect = players[0];
    expect.SetGems(p[0].Gems());
    ASSERT_EQ(p[0].Bytes, expect.Bytes) << "run " << runs << ": player record torn";
    ASSERT_EQ(p[1].Bytes, players[1].Bytes) << "run " << runs;

    auto a = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile(), &tail);
    ASSERT_EQ(tail, 0u) << "run " << runs;
    ASSERT_EQ(a.size(), 1u) << "run " << runs;
    ASSERT_EQ(a[0].LogonName(), "SOLO 01") << "run " << runs << ": account record torn";
    ASSERT_EQ(a[0].MoolaGold(), 0) << "run " << runs;
    ASSERT_GE(a[0].MoolaGems(), 0) << "run " << runs;
    ASSERT_LE(a[0].MoolaGems(), 50) << "run " << runs;
    ASSERT_GE(p[0].Gems(), 0) << "run " << runs;
    // One kill interrupts at most one operation between its two writes.
    const int sum = p[0].Gems() + a[0].MoolaGems();
    ASSERT_LE(std::abs(sum - lastSum), kAmount) << "run " << runs;
    lastSum = sum;
  }
}

}  // namespace
