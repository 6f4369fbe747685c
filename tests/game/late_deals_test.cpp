// What the same player did on another node while this node's deal was under way, found
// when the deal is settled: a robbery already tried today, a stake no longer on hand, a
// player record a local user keeps locked. Another process really holds the record at the
// moment of the deal (as a node between its read and its write does) and makes its change
// just before it lets go.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

#include "door/caller.h"
#include "game/config.h"
#include "game/locations.h"
#include "game/realm.h"
#include "host/recordfile.h"
#include "tests/game/town_visit.h"
#include "tests/support/child_process.h"

namespace {

constexpr int32_t kToday = DayNumber({2026, 12, 22});

PlayerRecord Robber() {
  PlayerRecord p = MakePlayer("`2Robber", "ROB BER");
  p.SetLevel(3);
  p.SetGold(18500);
  p.SetGems(4);
  p.SetExperience(5000);
  return p;
}

// The other node's robbery of the same place, finished while this node's "$"s ran.
TEST(LateDeals, ARobberyTriedOnAnotherNodeMeanwhileIsRefusedWithNothingGiven) {
  ASSERT_TRUE(child::LockWaitsVisible()) << "/proc/locks cannot be read: a lock wait cannot be seen";
  struct Case {
    const char* Name;
    void (*Place)();
    const char* Keys;
    void (DuskmoorRecord::*SetStamp)(int32_t);
    int Column;
    const char* Refusal;
  } cases[] = {
      {"bank", BankOfMoola, "RY\rQ", &DuskmoorRecord::SetRobbedBankDay, 15,
       "Sorry, you have already tried to rob the bank today!"},
      {"store", GeneralStore, "RY\rQ", &DuskmoorRecord::SetRobbedStoreDay, 15,
       "Sorry, you have already tried to rob the store today!"},
      {"gym", GymOfLife, "RY\rQ", &DuskmoorRecord::SetRobbedGymDay, 15,
       "Sorry, you have already tried to rob the gym today!"},
      {"casino", CasinoCasablanca, "ry\rq", &DuskmoorRecord::SetRobbedCasinoDay, 14,
       "Sorry, you have already tried to rob the casino today!"},
      {"underground", UnderGround, "ry\rq", &DuskmoorRecord::SetRobbedUnderGroundDay, 12,
       "Sorry, you have already tried to rob the underground today!"},
  };
  for (const Case& c : cases) {
    for (uint32_t outcome : {0u, 1u}) {  // a success and a failure that would have been drawn
      SCOPED_TRACE(std::string(c.Name) + (outcome == 0 ? ", a success" : ", a failure"));
      TownVisit v(OnePlayer(Robber()));
      child::OtherNodeHolds other("duskmoor.dat", 0, DuskmoorRecord::Size, false, [&](int fd) {
        DuskmoorRecord d;
        if (pread(fd, d.Bytes.data(), DuskmoorRecord::Size, 0) != DuskmoorRecord::Size) return;
        (d.*c.SetStamp)(kToday);
        if (pwrite(fd, d.Bytes.data(), DuskmoorRecord::Size, 0) != DuskmoorRecord::Size) return;
      });
      ASSERT_TRUE(other.Held());
      v.Run(c.Place, c.Keys, {outcome, 2});
      EXPECT_EQ(other.Finish(), "") << "the robbery's outcome did not wait for the other node";
      // Refused on a screen of its own, the way a second try is refused before the question.
      const size_t bang = v.Sent().rfind("$!");
      ASSERT_NE(bang, std::string::npos);
      const size_t refused = v.Sent().find(c.Refusal, bang);
      ASSERT_NE(refused, std::string::npos);
      EXPECT_LT(v.Sent().find("\x1b[2J", bang), refused);
      EXPECT_FALSE(v.SentHas("SUCCESS!"));
      EXPECT_FALSE(v.SentHas("FAILURE!"));
      EXPECT_EQ(v.DrawsLeft(), 2u);
      EXPECT_TRUE(v.realm.NewsLines().empty());
      const PlayerRecord after = v.Me();
      EXPECT_EQ(after.Gold(), 18500);
      EXPECT_EQ(after.Gems(), 4);
      EXPECT_EQ(after.Experience(), 5000);
    }
  }
}

// The same player banked all his gold on another node while this node's bet was played: the
// stake is no longer on hand when the bet is settled, so it is neither lost (the gold would
// go below 0) nor won on.
TEST(LateDeals, AStakeNoLongerOnHandIsNeitherLostNorWon) {
  ASSERT_TRUE(child::LockWaitsVisible()) << "/proc/locks cannot be read: a lock wait cannot be seen";
  struct Case {
    const char* Name;
    const char* Keys;
    std::vector<uint32_t> Draws;
  } cases[] = {
      {"pick a number, would win", "p18500\r5", std::vector<uint32_t>(30, 5)},
      {"pick a number, would lose", "p18500\r4", std::vector<uint32_t>(30, 5)},
      // Seven digits 5 and next digits 5: every guess of H is a hit.
      {"high - low, would win", "h18500\rhhhhhhh", std::vector<uint32_t>(14, 5)},
      {"high - low, would lose", "h18500\rl", {5, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TownVisit v(OnePlayer(Robber()));
    child::OtherNodeHolds other(v.realm.HostDir() + "PLAYER.DAT", 0, PlayerRecord::Size, false, [](int fd) {
      PlayerRecord p;
      if (pread(fd, p.Bytes.data(), PlayerRecord::Size, 0) != PlayerRecord::Size) return;
      p.SetGold(0);  // all 18,500 deposited in the Bank Of Moola
      if (pwrite(fd, p.Bytes.data(), PlayerRecord::Size, 0) != PlayerRecord::Size) return;
    });
    ASSERT_TRUE(other.Held());
    v.Run(CasinoCasablanca, std::string(c.Keys) + "\rq", c.Draws);
    EXPECT_EQ(other.Finish(), "") << "the bet was settled without waiting for the other node";
    EXPECT_EQ(v.Me().Gold(), 0);
    EXPECT_TRUE(v.SentHas("Sorry, you don't have that much gold!"));
    EXPECT_FALSE(v.SentHas("YOU WIN!"));
    EXPECT_FALSE(v.SentHas("YOU LOSE!"));
  }
}

// A local user who can read PLAYER.DAT keeps a read lock on the caller's record. The fairy
// trade cannot hold the record, so neither the info file nor the gold changes, and the
// refusal is one line in duskmoor.log.
TEST(LateDeals, AFairyTradeWhosePlayerRecordIsKeptLockedChangesNothing) {
  // The door's own bound: the reader keeps his lock until the trade has given up on it.
  host::Seam.LockWaitBoundMs = host::RecordFile::kLockWaitBoundMs;
  for (const char* keys : {"ey\r", "fy\r"}) {
    SCOPED_TRACE(keys);
    const bool selling = keys[0] == 'e';
    PlayerRecord me = Robber();
    me.SetGold(100000);
    TownVisit v(OnePlayer(me));
    CallerInfo.NodeNumber = 1;
    const std::vector<std::string> info = {"1", "2", "3", selling ? "FAIRY YES" : "FAIRY NO", "30", "6", "Rob", "Ber"};
    v.realm.WriteInfoFile(1, info);
    ReadInfoFile();
    const size_t logBefore = v.realm.LogLines().size();
    const int reader = open((v.realm.HostDir() + "PLAYER.DAT").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    struct flock fl{};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = PlayerRecord::Size;
    ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &fl), 0);
    v.Run(UnderGround, std::string(keys) + "q");
    close(reader);
    EXPECT_TRUE(v.SentHas(selling ? "Sorry, I am not buying any fairies at this time today."
                                  : "Sorry, I am not selling any fairies at this time today."));
    EXPECT_EQ(v.Me().Gold(), 100000);
    EXPECT_EQ(Realm.InfoLines[4], info[3]);
    EXPECT_EQ(v.realm.FileLines(v.realm.HostDir() + "info.1"), info);
    const std::vector<std::string> log = v.realm.LogLines();
    ASSERT_EQ(log.size(), logBefore + 1);
    EXPECT_NE(log.back().find(std::string("'s fairy ") + (selling ? "sale" : "purchase") + " was not made"),
              std::string::npos)
        << log.back();
  }
}

// The gold cannot be written once the info file holds the trade (the disk refuses the write:
// the file may not grow past the caller's record, as a full disk would refuse it). The info
// file is put back, so the fairy and its gold still change together or not at all, and the
// failed trade is one line in duskmoor.log. Run in a child, whose file size limit does not
// reach the test runner.
TEST(LateDeals, AFairyWhoseGoldCannotBeWrittenGoesBackToTheInfoFile) {
  for (const char* keys : {"ey\r", "fy\r"}) {
    SCOPED_TRACE(keys);
    const bool selling = keys[0] == 'e';
    RealmLayout l;
    l.Players = {MakePlayer("`3Other", "OTHER ONE"), Robber()};
    l.Players[1].SetGold(100000);
    l.Accounts = {MakeAccount("ROB BER")};
    l.PlayerRecordNumber = 1;  // past the size limit below
    TownVisit v(std::move(l));
    CallerInfo.NodeNumber = 1;
    const std::vector<std::string> info = {"1", "2", "3", selling ? "FAIRY YES" : "FAIRY NO", "30", "6", "Rob", "Ber"};
    v.realm.WriteInfoFile(1, info);
    ReadInfoFile();
    const size_t logBefore = v.realm.LogLines().size();
    EXPECT_EQ(child::Run([&]() -> std::string {
                signal(SIGXFSZ, SIG_IGN);
                rlimit lim{static_cast<rlim_t>(PlayerRecord::Size), RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &lim);
                v.Run(UnderGround, std::string(keys) + "q");
                if (!v.SentHas(selling ? "Sorry, I am not buying any fairies at this time today."
                                       : "Sorry, I am not selling any fairies at this time today."))
                  return "no refusal shown";
                if (Realm.InfoLines[4] != info[3]) return "the fairy changed in memory: " + Realm.InfoLines[4];
                return "";
              }),
              "");
    EXPECT_EQ(v.realm.PlayerOnDisk(1).Gold(), 100000);
    EXPECT_EQ(v.realm.FileLines(v.realm.HostDir() + "info.1"), info);
    const std::vector<std::string> log = v.realm.LogLines();
    ASSERT_EQ(log.size(), logBefore + 1);
    EXPECT_NE(log.back().find("PLAYER.DAT cannot be written"), std::string::npos) << log.back();
  }
}

}  // namespace
