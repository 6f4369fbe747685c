// The game's draws with the real generator under a clock that does not move: every draw of
// these visits falls in the same hundredth of a second, as when a caller types a whole game
// ahead. The draws must still behave as independent uniform draws. Fixed seeds: the counts
// below are the same on every run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "door/exit.h"
#include "game/locations.h"
#include "game/realm.h"
#include "game/town.h"
#include "host/random.h"
#include "tests/game/town_visit.h"
#include "host/seams.h"

namespace {

// A caller who answers each prompt as it appears: the prompt written last since the previous
// answer picks the keys. A prompt with no answer (or none left) is a hang-up.
class AnsweringCaller : public SerialLink {
 public:
  struct Answer {
    std::string Prompt;
    std::string Keys;
    int Times = -1;  // -1: every time
  };
  explicit AnsweringCaller(std::vector<Answer> answers) : answers_(std::move(answers)) {}

  void SendByte(uint8_t b) override { sent_ += static_cast<char>(b); }
  bool ByteReady() override {
    Respond();
    return !input_.empty();
  }
  int16_t ReadByte() override {
    Respond();
    if (input_.empty()) return -1;
    uint8_t b = static_cast<uint8_t>(input_.front());
    input_.erase(0, 1);
    return b;
  }
  bool CarrierPresent() override {
    Respond();
    return !input_.empty();
  }

  const std::string& Sent() const { return sent_; }
  size_t Count(const std::string& text) const {
    size_t n = 0;
    for (size_t at = sent_.find(text); at != std::string::npos; at = sent_.find(text, at + 1)) ++n;
    return n;
  }
  // Every number written between the two texts (colour sequences left out).
  std::vector<long> Amounts(const std::string& before, const std::string& after) const {
    std::string plain;
    for (size_t i = 0; i < sent_.size(); ++i) {
      if (sent_[i] != '\x1b') {
        plain += sent_[i];
        continue;
      }
      while (i < sent_.size() && !((sent_[i] >= 'A' && sent_[i] <= 'Z') || (sent_[i] >= 'a' && sent_[i] <= 'z'))) ++i;
    }
    std::vector<long> found;
    for (size_t at = plain.find(before); at != std::string::npos; at = plain.find(before, at + 1)) {
      size_t start = at + before.size(), end = plain.find(after, start);
      if (end == std::string::npos) break;
      std::string digits;
      for (char c : plain.substr(start, end - start))
        if (c >= '0' && c <= '9') digits += c;
      if (!digits.empty()) found.push_back(std::atol(digits.c_str()));
    }
    return found;
  }

 private:
  void Respond() {
    if (!input_.empty()) return;
    size_t best = std::string::npos;
    Answer* pick = nullptr;
    const std::string_view fresh = std::string_view(sent_).substr(from_);
    for (auto& a : answers_) {
      size_t at = fresh.rfind(a.Prompt);
      if (at == std::string::npos) continue;
      if (best == std::string::npos || at > best) best = at, pick = &a;
    }
    if (!pick || pick->Times == 0) return;
    if (pick->Times > 0) --pick->Times;
    input_ = pick->Keys;
    from_ = sent_.size();
  }

  std::vector<Answer> answers_;
  std::string sent_, input_;
  size_t from_ = 0;
};

// The real generator, except that the 1-in-15 draws that bring a lost bag or the alley robber
// always come up, so every visit reaches the draws under test.
class EventsAlwaysHappen : public host::RandomSource {
 public:
  explicit EventsAlwaysHappen(uint64_t state) : real_(state) {}
  void Seed(uint32_t seed) override { real_.Seed(seed); }
  uint32_t Below(uint32_t n) override { return n == 15 ? 0 : real_.Below(n); }

 private:
  host::SeededRandom real_;
};

// Runs a place with the caller until it hangs up or the place returns.
void Visit(void (*place)(), AnsweringCaller& caller) {
  Door.Link = &caller;
  try {
    place();
  } catch (const ProgramEnd&) {
  }
}

PlayerRecord Rich(int16_t level = 1) {
  PlayerRecord p = MakePlayer("Lucky", "LUCKY LUKE");
  p.SetGold(2000000000);
  p.SetLevel(level);
  p.SetExperience(100000);
  p.SetHitPoints(50);
  return p;
}

TEST(DrawsAtOneInstant, TypedAheadHighLowWinsOnlyAtItsOdds) {
  TownVisit v(OnePlayer(Rich()));
  host::SeededRandom real(0x5eed0001);
  host::Seam.Random = &real;
  constexpr int kGames = 3000;
  Realm.BetsLeft = kGames;
  AnsweringCaller caller({{"May I Help You? :", "h", 1},
                          {"0=Abort: ", "1\r"},
                          {"<H>igher or <L>ower :", "H"},
                          {"Play Again y/N? :", "y"},
                          {"<Enter>", "\r"}});
  Visit(CasinoCasablanca, caller);
  const size_t wins = caller.Count("YOU WIN!"), losses = caller.Count("YOU LOSE!");
  ASSERT_EQ(wins + losses, static_cast<size_t>(kGames));
  // "Higher" hits when the next digit is not lower: 55 of the 100 pairs. Seven in a row:
  // 0.55^7, about 1.5 %, so about 46 wins in 3000 games.
  EXPECT_GE(wins, 25u);
  EXPECT_LE(wins, 70u);
  const size_t guesses = caller.Count("<H>igher or <L>ower :");
  const double hitRate = static_cast<double>(guesses - losses) / static_cast<double>(guesses);
  EXPECT_GT(hitRate, 0.52);
  EXPECT_LT(hitRate, 0.58);
}

struct AmountCase {
  const char* What;
  void (*Place)();
  std::vector<AnsweringCaller::Answer> Answers;
  std::string Before, After;  // the amount stands between these
  bool AlleyOpen;             // the alley robbery may happen on the way in
};

TEST(DrawsAtOneInstant, AmountsDrawnAfterATwoWayDrawTakeBothParities) {
  const AmountCase cases[] = {
      {"gold in the Lost & Found bag", MainMenu,
       {{"Your Choice ", "?", 1}, {"open the bag y/N? : ", "y"}, {"<Enter>", "\r"}},
       "- Some gold in the bag! ", " gold to be exact!", false},
      {"the alley fight's reward", UnderGround,
       {{"all your gold y/N? :", "n"}, {"<Enter>", "\r"}, {"What Do You Want KID? :", "q"}},
       "You search the stranger and find... ", " experience!", true},
      {"the casino robbery's haul", CasinoCasablanca,
       {{"May I Help You? :", "r", 1}, {"rob the casino? y/N : ", "y"}, {"<Enter>", "\r"}},
       "Your success has brought you ", " gold!", false},
      {"the UnderGround robbery's haul", UnderGround,
       {{"What Do You Want KID? :", "r", 1}, {"rob the underground? y/N : ", "y"}, {"<Enter>", "\r"}},
       "Your success has brought you ", " experience points!", false},
  };
  uint64_t seed = 0x5eed0100;
  for (const AmountCase& c : cases) {
    SCOPED_TRACE(c.What);
    TownVisit v(OnePlayer(Rich()));
    EventsAlwaysHappen random(++seed);
    host::Seam.Random = &random;
    std::vector<long> amounts;
    for (int visit = 0; visit < 4000 && amounts.size() < 400; ++visit) {
      // Each visit as the first of the day, with a fresh player.
      v.realm.WritePlayers({Rich()});
      v.realm.WriteAccounts({MakeAccount("LUCKY LUKE")});
      Realm.AlleyRobberyDone = !c.AlleyOpen;
      Realm.LostAndFoundSeeded = false;
      AnsweringCaller caller(c.Answers);
      Visit(c.Place, caller);
      for (long a : caller.Amounts(c.Before, c.After)) amounts.push_back(a);
    }
    ASSERT_EQ(amounts.size(), 400u);
    size_t odd = 0;
    for (long a : amounts) odd += a % 2;
    EXPECT_GT(odd, 150u);
    EXPECT_LT(odd, 250u);
  }
}

TEST(DrawsAtOneInstant, RobberCaughtOnOneMenuPassInTwenty) {
  PlayerRecord robber = Rich();
  DuskmoorRecord robbed = MakeAccount("LUCKY LUKE");
  const int16_t today = static_cast<int16_t>(DayNumber({2026, 12, 22}));  // the test clock's date
  robbed.SetRobbedBankDay(today);
  robbed.SetRobbedStoreDay(today);
  robbed.SetRobbedGymDay(today);
  robbed.SetRobbedCasinoDay(today);
  robbed.SetRobbedUnderGroundDay(today);
  robbed.SetVisitDay(today);
  TownVisit v(OnePlayer(robber));
  host::SeededRandom real(0x5eed0200);
  host::Seam.Random = &real;
  constexpr size_t kPasses = 8000;
  size_t passes = 0, caught = 0;
  while (passes < kPasses) {
    v.realm.WritePlayers({robber});
    v.realm.WriteAccounts({robbed});
    Realm.LostAndFoundSeeded = false;
    AnsweringCaller caller({{"Your Choice ", "?", static_cast<int>(kPasses - passes)},
                            {"open the bag y/N? : ", "n"},
                            {"<Enter>", "\r"}});
    Visit(MainMenu, caller);
    const size_t escaped = caller.Count("The Cops Are Looking For You!");
    const bool executed = caller.Count("-* ROBBER CAUGHT *-") > 0;
    passes += escaped + (executed ? 1 : 0);
    caught += executed ? 1 : 0;
    if (!executed) break;  // the caller's passes are used up
  }
  ASSERT_GE(passes, kPasses);
  // 400 expected. Replayed draws made the outcome of a pass the same on every pass of a visit.
  EXPECT_GT(caught, 330u);
  EXPECT_LT(caught, 470u);
}

}  // namespace
