// Hang-up and signals at the prompts: the caller's line closed either way, SIGHUP, SIGTERM,
// and a stray SIGPIPE. Each run must end (or, for SIGPIPE, go on) through the exit chain
// with exit code 0, well before the idle limit, leaving both record files whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/system/door_process.h"

namespace {

// A run that has been ended (a hang-up, a signal, X) ends then; one that missed its end would
// sit out its three idle minutes. A bound well inside those tells the two apart however busy
// the machine is.
constexpr int kBeforeTheIdleLimitMs = 60000;

using systest::Door;
using systest::Realm;

enum class Place { MainMenu, AmountPrompt, StatusScreen };
enum class HangUp { CloseInput, CloseOutputThenKey, Hup, Term };

struct Case {
  const char* name;
  Place place;
  HangUp how;
};

const Case kCases[] = {
    {"menu, input closed", Place::MainMenu, HangUp::CloseInput},
    {"menu, output closed then a key", Place::MainMenu, HangUp::CloseOutputThenKey},
    {"menu, SIGHUP", Place::MainMenu, HangUp::Hup},
    {"menu, SIGTERM", Place::MainMenu, HangUp::Term},
    {"amount prompt, input closed", Place::AmountPrompt, HangUp::CloseInput},
    {"amount prompt, SIGHUP", Place::AmountPrompt, HangUp::Hup},
    {"amount prompt, SIGTERM", Place::AmountPrompt, HangUp::Term},
    {"status screen, input closed", Place::StatusScreen, HangUp::CloseInput},
    {"status screen, SIGHUP", Place::StatusScreen, HangUp::Hup},
    {"status screen, output closed then a key", Place::StatusScreen, HangUp::CloseOutputThenKey},
};

class ReliabilitySignals : public ::testing::Test {
 protected:
  void SetUp() override {
    if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
    signal(SIGPIPE, SIG_IGN);
    players = {Realm::Player("SOLO 01", 20)};
    accounts = {Realm::Account("SOLO 01", 700)};
    realm.WritePlayers(players);
    realm.WriteAccounts(accounts);
    cfg = realm.AddCaller(1, "SOLO 01");
  }

  // Both files whole: same sizes, the player's record unchanged, the account still his.
  void ExpectFilesWhole(const std::string& what) {
    size_t tail = 1;
    auto p = systest::ReadRecords<PlayerRecord>(realm.PlayerFile(), &tail);
    EXPECT_EQ(tail, 0u) << what;
    ASSERT_EQ(p.size(), 1u) << what;
    EXPECT_EQ(p[0].Bytes, players[0].Bytes) << what;
    auto a = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile(), &tail);
    EXPECT_EQ(tail, 0u) << what;
    ASSERT_EQ(a.size(), 1u) << what;
    EXPECT_EQ(a[0].LogonName(), "SOLO 01") << what;
    EXPECT_EQ(a[0].MoolaGold(), 700) << what;
    EXPECT_EQ(a[0].MoolaGems(), 0) << what;
  }

  Realm realm;
  std::vector<PlayerRecord> players;
  std::vector<DuskmoorRecord> accounts;
  std::string cfg;
};

TEST_F(ReliabilitySignals, EveryHangUpEndsTheRunCleanly) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Door door;
    ASSERT_TRUE(door.Start(realm.Dir(), {cfg}));
    ASSERT_TRUE(door.Expect("Your Choice ")) << door.Fresh();
    switch (c.place) {
      case Place::MainMenu: break;
      case Place::AmountPrompt: {
        // The bank is closed on one run in ten, drawn at entry: a run that draws it closed is
        // ended and another started (each seeds from the time, a little later), so the
        // hang-up always meets the amount prompt. Thirty closed draws in a row would be a
        // fault of the draw.
        int closedRuns = 0;
        for (;;) {
          door.Send("B");
          int which = door.Expect(std::vector<std::string>{"May I Help You? :", "SORRY, we are closed"});
          ASSERT_GE(which, 0) << door.Fresh();
          if (which == 0) break;
          ASSERT_LT(++closedRuns, 30) << "the bank was drawn closed on every run";
          door.Kill();
          usleep(11000);
          ASSERT_TRUE(door.Start(realm.Dir(), {cfg}));
          ASSERT_TRUE(door.Expect("Your Choice ")) << door.Fresh();
        }
        door.Send("A");
        ASSERT_TRUE(door.Expect("1=All: ")) << door.Fresh();
        break;
      }
      case Place::StatusScreen:
        door.Send("V");
        ASSERT_TRUE(door.Expect("Gold In LORD Bank")) << door.Fresh();
        break;
    }
    door.Pump(50);
    switch (c.how) {
      case HangUp::CloseInput: door.CloseInput(); break;
      case HangUp::CloseOutputThenKey:
        door.CloseOutput();
        door.Send("V");  // the answer to it meets a closed line
        break;
      case HangUp::Hup: door.Signal(SIGHUP); break;
      case HangUp::Term: door.Signal(SIGTERM); break;
    }
    EXPECT_EQ(door.Wait(kBeforeTheIdleLimitMs), 0) << "exit code, or -1: the door lingered and was killed";
    ExpectFilesWhole(c.name);
  }
}

// A stray SIGPIPE is no reason to stop: the caller plays on and leaves with X.
TEST_F(ReliabilitySignals, SigpipeDoesNotEndTheRun) {
  Door door;
  ASSERT_TRUE(door.Start(realm.Dir(), {cfg}));
  ASSERT_TRUE(door.Expect("Your Choice ")) << door.Fresh();
  door.Signal(SIGPIPE);
  door.Pump(100);
  door.Send("V");
  ASSERT_TRUE(door.Expect("Gold In LORD Bank")) << door.Fresh();
  ASSERT_TRUE(door.Expect("Your Choice ")) << door.Fresh();  // the Enter is answered on the way
  door.Send("X");
  EXPECT_TRUE(door.Expect("Thank-You For Using Duskmoor")) << door.Fresh();
  EXPECT_EQ(door.Wait(kBeforeTheIdleLimitMs), 0);
  ExpectFilesWhole("after SIGPIPE");
  bool exited = false;
  for (const std::string& l : realm.LogLines()) exited |= l.find("SOLO 01 exited Duskmoor") != std::string::npos;
  EXPECT_TRUE(exited);
}

// Interrupt and quit are no way to kill the door: like SIGTERM they end the run through the
// exit chain, whose colour reset is the last thing the caller gets.
TEST_F(ReliabilitySignals, InterruptAndQuitEndTheRunAsTerminateDoes) {
  for (int sig : {SIGINT, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    Door door;
    ASSERT_TRUE(door.Start(realm.Dir(), {cfg}));
    ASSERT_TRUE(door.Expect("Your Choice ")) << door.Fresh();
    door.Pump(50);
    const size_t before = door.Seen().size();
    door.Signal(sig);
    EXPECT_EQ(door.Wait(kBeforeTheIdleLimitMs), 0) << "exit code";
    const std::string after = door.Seen().substr(before);
    EXPECT_NE(after.find("\x1b[0;37;40m"), std::string::npos) << after;
    ExpectFilesWhole(strsignal(sig));
  }
}

}  // namespace
