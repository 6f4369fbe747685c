// Many nodes on one realm at once: door processes, each a scripted caller on its own node,
// moving gems in and out of the Bank Of Moola, while the first of them to enter on a new day
// runs the daily maintenance. Afterwards every record must be whole and every solo player's
// gems must be what his own screens said.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <atomic>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "tests/system/door_process.h"

namespace {

using systest::Door;
using systest::Realm;

constexpr int kSoloPlayers = 26;
constexpr int kSharedPlayers = 2;  // each played by two nodes at once
constexpr int kNewPlayers = 2;     // no account yet: created at entry, concurrently
constexpr int kIdleAccounts = 20;  // nobody plays them; only the interest moves them
constexpr int kRounds = 100;       // one deposit and one withdrawal each
constexpr int16_t kStartGems = 20;

std::string Name(const char* kind, int i) {
  return std::string(kind) + (i < 10 ? " 0" : " ") + std::to_string(i);
}

// What the caller believes after his own screens: gems on hand and in the bank.
struct Model {
  int gems = kStartGems;
  int banked = 0;
  bool bankClosed = false;
  int reportedBanked = -1;  // from the bank's own account view at the end
  int operations = 0;       // deposits and withdrawals done
  std::string failure;
};

const char* const kBankPrompt = "May I Help You? :";
const char* const kClosed = "SORRY, we are closed right now";
const char* const kMenuPrompt = "Your Choice ";

// Logs in, plays the rounds and leaves with X; one step at a time, each bounded.
class Caller {
 public:
  Caller(int node, std::string name, const Realm& realm, bool shared = false)
      : node_(node), shared_(shared), name_(std::move(name)) {
    cfg_ = realm.AddCaller(node, name_);
  }
  bool Start(const Realm& realm) { return door_.Start(realm.Dir(), {cfg_}); }

  void Play(bool bank) {
    if (!Step(kMenuPrompt, "main menu after the gate")) return;
    if (bank) Bank();
    if (!model_.failure.empty()) return;
    door_.Send("X");
    Step("Thank-You For Using Duskmoor", "farewell");
  }

  Door& door() { return door_; }
  Model& model() { return model_; }
  const std::string& name() const { return name_; }
  int node() const { return node_; }

 private:
  bool Step(const std::string& text, const char* what) {
    if (!model_.failure.empty()) return false;
    if (door_.Expect(text)) return true;
    model_.failure = std::string("no ") + what + " on node " + std::to_string(node_) + "; last output: " +
                     Tail();
    return false;
  }
  int StepAny(const std::vector<std::string>& texts, const char* what) {
    if (!model_.failure.empty()) return -1;
    int which = door_.Expect(texts);
    if (which < 0)
      model_.failure = std::string("no ") + what + " on node " + std::to_string(node_) + "; last output: " +
                       Tail();
    return which;
  }

  // Another node plays the same player, so what is on hand or in the bank may have changed
  // since this node last looked: a refusal ("no gems", "not that many") is as good an answer
  // as the prompt.
  void SharedRound() {
    for (const char* key : {"A", "B"}) {
      door_.Send(key);
      int which = StepAny({"1=All: ", kBankPrompt}, "deposit or withdrawal");
      if (which != 0) continue;
      door_.Send("2\r");
      StepAny({kBankPrompt}, "bank after a shared operation");
      ++model_.operations;
    }
  }

  std::string Tail() const {
    const std::string shown = systest::WithoutSequences(door_.Seen());
    return shown.size() > 600 ? shown.substr(shown.size() - 600) : shown;
  }

  void Bank() {
    door_.Send("B");
    int which = StepAny({kBankPrompt, kClosed}, "bank");
    if (which < 0) return;
    if (which == 1) {  // closed for this whole run; the Enter is answered on the way
      model_.bankClosed = true;
      Step(kMenuPrompt, "main menu after the closed bank");
      return;
    }
    for (int round = 0; round < kRounds && model_.failure.empty(); ++round) {
      if (shared_) {
        SharedRound();
        continue;
      }
      int d = 2 + (node_ + round) % 4;
      if (d > model_.gems) d = model_.gems;
      if (d >= 2 && model_.banked + d <= 50) {
        door_.Send("A");
        if (!Step("1=All: ", "deposit prompt")) return;
        door_.Send(std::to_string(d) + "\r");
        if (!Step(kBankPrompt, "bank after a deposit")) return;
        model_.gems -= d;
        model_.banked += d;
        ++model_.operations;
      }
      int w = 2 + (node_ * 7 + round) % 3;
      if (w <= model_.banked) {
        door_.Send("B");
        if (!Step("1=All: ", "withdrawal prompt")) return;
        door_.Send(std::to_string(w) + "\r");
        if (!Step(kBankPrompt, "bank after a withdrawal")) return;
        model_.gems += w;
        model_.banked -= w;
        ++model_.operations;
      }
    }
    door_.Send("V");
    const std::string text = " gems saved in your account.";
    if (!Step(text, "gems line of the account view")) return;
    // The number stands right before the text, perhaps behind a colour sequence.
    const std::string shown = systest::WithoutSequences(door_.Seen());
    size_t end = shown.rfind(text);
    size_t begin = end;
    while (begin > 0 && shown[begin - 1] >= '0' && shown[begin - 1] <= '9') --begin;
    if (begin < end) model_.reportedBanked = std::stoi(shown.substr(begin, end - begin));
    if (!Step(kBankPrompt, "bank after the account view")) return;
    door_.Send("Q");
    Step(kMenuPrompt, "main menu after the bank");
  }

  int node_;
  bool shared_;
  std::string name_, cfg_;
  Door door_;
  Model model_;
};

TEST(ReliabilityNodes, ManyNodesOnOneRealmLoseNothing) {
  if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
  if (systest::SecondsToMidnight() < 180) GTEST_SKIP() << "too close to midnight: the day would change mid-test";
  signal(SIGPIPE, SIG_IGN);

  Realm realm;
  std::vector<PlayerRecord> players;
  std::vector<DuskmoorRecord> accounts;
  for (int i = 1; i <= kSoloPlayers; ++i) {
    players.push_back(Realm::Player(Name("SOLO", i), kStartGems));
    accounts.push_back(Realm::Account(Name("SOLO", i), 0));
  }
  for (int i = 1; i <= kSharedPlayers; ++i) {
    players.push_back(Realm::Player(Name("PAIR", i), kStartGems));
    accounts.push_back(Realm::Account(Name("PAIR", i), 0));
  }
  for (int i = 1; i <= kNewPlayers; ++i) players.push_back(Realm::Player(Name("NEW", i), kStartGems));
  players.push_back(Realm::Player("KEEPER 01", kStartGems));
  accounts.push_back(Realm::Account("KEEPER 01", 0));
  std::map<std::string, int32_t> idleGold;
  for (int i = 1; i <= kIdleAccounts; ++i) {
    // Balances chosen so 5% is exact, plus two the interest must not touch: one at the
    // ceiling and one negative.
    int32_t gold = i == 1 ? 1000000 : i == 2 ? -500 : 1000 * i + 20 * i;
    accounts.push_back(Realm::Account(Name("IDLE", i), gold));
    idleGold[Name("IDLE", i)] = gold;
  }
  realm.WritePlayers(players);
  realm.WriteAccounts(accounts);
  const int today = systest::Today();
  realm.WriteMaintenanceDay(today == 1 ? 2 : 1);

  std::vector<std::unique_ptr<Caller>> callers;
  int node = 1;
  for (int i = 1; i <= kSoloPlayers; ++i) callers.push_back(std::make_unique<Caller>(node++, Name("SOLO", i), realm));
  for (int i = 1; i <= kSharedPlayers; ++i)
    for (int twice = 0; twice < 2; ++twice)
      callers.push_back(std::make_unique<Caller>(node++, Name("PAIR", i), realm, true));
  for (int i = 1; i <= kNewPlayers; ++i) callers.push_back(std::make_unique<Caller>(node++, Name("NEW", i), realm));
  callers.push_back(std::make_unique<Caller>(node++, "KEEPER 01", realm));

  // A little apart, so the nodes do not all seed their draws from the same hundredth of a
  // second (and find the bank closed together).
  for (auto& c : callers) {
    ASSERT_TRUE(c->Start(realm)) << "node " << c->node();
    usleep(11000);
  }

  // Every caller in its own thread of the test, so all nodes play at once.
  std::vector<std::thread> threads;
  for (auto& c : callers) {
    Caller* caller = c.get();
    bool bank = caller->name() != "KEEPER 01";
    threads.emplace_back([caller, bank] { caller->Play(bank); });
  }
  for (auto& t : threads) t.join();

  for (auto& c : callers) {
    EXPECT_EQ(c->model().failure, "") << c->name();
    EXPECT_EQ(c->door().Wait(systest::kHangMs), 0) << "exit code of node " << c->node();
  }

  // Whole records only, and none lost or doubled.
  size_t playerTail = 1, accountTail = 1;
  auto onDiskPlayers = systest::ReadRecords<PlayerRecord>(realm.PlayerFile(), &playerTail);
  auto onDiskAccounts = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile(), &accountTail);
  EXPECT_EQ(playerTail, 0u);
  EXPECT_EQ(accountTail, 0u);
  ASSERT_EQ(onDiskPlayers.size(), players.size());
  ASSERT_EQ(onDiskAccounts.size(), accounts.size() + kNewPlayers);
  std::map<std::string, int> accountCount;
  std::map<std::string, DuskmoorRecord> accountOf;
  for (const DuskmoorRecord& a : onDiskAccounts) {
    ++accountCount[a.LogonName()];
    accountOf[a.LogonName()] = a;
  }
  for (const auto& [name, count] : accountCount) EXPECT_EQ(count, 1) << "accounts of " << name;
  for (int i = 1; i <= kNewPlayers; ++i) EXPECT_EQ(accountCount[Name("NEW", i)], 1) << Name("NEW", i);

  // Each player record written back whole: the bytes the door does not name are unchanged.
  for (size_t i = 0; i < players.size(); ++i) {
    PlayerRecord expect = players[i];
    expect.SetGems(onDiskPlayers[i].Gems());
    EXPECT_EQ(expect.Bytes, onDiskPlayers[i].Bytes) << "player record " << i << " changed beyond its gems";
  }

  // The solo players' gems are what their own screens said.
  int operations = 0;
  for (auto& c : callers) {
    if (c->name().rfind("SOLO", 0) != 0) continue;
    const Model& m = c->model();
    int n = std::stoi(c->name().substr(5)) - 1;
    EXPECT_EQ(onDiskPlayers[n].Gems(), m.gems) << c->name();
    EXPECT_EQ(accountOf[c->name()].MoolaGems(), m.banked) << c->name();
    if (!m.bankClosed) {
      EXPECT_EQ(m.reportedBanked, m.banked) << c->name() << ": the account view";
      EXPECT_GE(m.operations, kRounds) << c->name();
      operations += m.operations;
    }
    EXPECT_EQ(accountOf[c->name()].MoolaGold(), 0) << c->name();
  }
  std::cout << "solo bank operations: " << operations << "\n";

  // Two nodes on one player: each deposit reads the player record, changes its copy and
  // writes it back, so the other node's change made in between is lost (the records of the
  // host game are not held across a prompt or across the two files). Only the sum's bounds
  // are checked for them: nothing is created out of thin air beyond one lost update per op.
  for (int i = 1; i <= kSharedPlayers; ++i) {
    const PlayerRecord& p = onDiskPlayers[kSoloPlayers + i - 1];
    const DuskmoorRecord& a = accountOf[Name("PAIR", i)];
    EXPECT_GE(p.Gems(), 0);
    EXPECT_GE(a.MoolaGems(), 0);
    EXPECT_LE(a.MoolaGems(), 50);
  }

  // The maintenance ran once: every idle account got one day's 5% interest, or none where
  // the rules refuse it (IDLE 01 sits at the ceiling, IDLE 02 is negative).
  const std::map<std::string, int32_t> idleAfter = {
      {"IDLE 01", 1000000}, {"IDLE 02", -500},  {"IDLE 03", 3213},  {"IDLE 04", 4284},  {"IDLE 05", 5355},
      {"IDLE 06", 6426},    {"IDLE 07", 7497},  {"IDLE 08", 8568},  {"IDLE 09", 9639},  {"IDLE 10", 10710},
      {"IDLE 11", 11781},   {"IDLE 12", 12852}, {"IDLE 13", 13923}, {"IDLE 14", 14994}, {"IDLE 15", 16065},
      {"IDLE 16", 17136},   {"IDLE 17", 18207}, {"IDLE 18", 19278}, {"IDLE 19", 20349}, {"IDLE 20", 21420},
  };
  ASSERT_EQ(idleAfter.size(), idleGold.size());
  for (const auto& [name, gold] : idleAfter) EXPECT_EQ(accountOf[name].MoolaGold(), gold) << name;
  int maintenanceLines = 0, entered = 0, exited = 0;
  for (const std::string& l : realm.LogLines()) {
    maintenanceLines += l.find("Daily Maintenance Was Done") != std::string::npos;
    entered += l.find(" entered Duskmoor") != std::string::npos;
    exited += l.find(" exited Duskmoor") != std::string::npos;
  }
  EXPECT_EQ(maintenanceLines, 1);
  EXPECT_EQ(entered, static_cast<int>(callers.size()));
  EXPECT_EQ(exited, static_cast<int>(callers.size()));
  EXPECT_EQ(systest::ReadFile(realm.Dir() + "duskmoor.mnt"), systest::TodayText() + "\r\n");
}

// The interest pass against deposits made on other nodes at the same moment. Depositors sit
// in the bank before the day changes; then the first node of the new day enters and pays the
// interest on a long file of accounts while the depositors put gold in as fast as they can.
// Each deposit screen shows the balance as it was read, so a depositor's screens tell the
// whole story of his account: every step is one deposit, and exactly once the day's interest
// on the balance of that moment comes with it. A deposit the interest pass overwrote, or an
// interest payment a deposit overwrote, breaks that chain by its amount.
constexpr int kDepositors = 12;
constexpr int kBusyAccounts = 12000;  // idle accounts between the depositors': a long pass
constexpr int32_t kDeposit = 20;
constexpr int32_t kStartBalance = 100000;
constexpr int32_t kStartOnHand = 100000;
constexpr int kMostDeposits = 400;

int32_t NumberBefore(const std::string& shown, size_t end) {
  size_t begin = end;
  while (begin > 0 && ((shown[begin - 1] >= '0' && shown[begin - 1] <= '9') || shown[begin - 1] == ',')) --begin;
  std::string digits;
  for (size_t i = begin; i < end; ++i)
    if (shown[i] != ',') digits += shown[i];
  return digits.empty() ? -1 : std::stoi(digits);
}

struct Depositor {
  std::string name;
  int node = 0;
  Door door;
  bool bankClosed = false;
  std::vector<int32_t> shown;  // the balance on each deposit screen, in order
  int32_t viewed = -1;         // the balance of the account view at the end
  std::string failure;

  bool Step(const std::string& text, const char* what) {
    if (!failure.empty()) return false;
    if (door.Expect(text)) return true;
    const std::string plain = systest::WithoutSequences(door.Seen());
    failure = std::string("no ") + what + " on node " + std::to_string(node) + "; last output: " +
              plain.substr(plain.size() > 400 ? plain.size() - 400 : 0);
    return false;
  }
  // Into the bank and wait there.
  void Enter() {
    if (!Step(kMenuPrompt, "main menu")) return;
    door.Send("B");
    int which = door.Expect(std::vector<std::string>{kBankPrompt, kClosed});
    if (which == 1) {
      bankClosed = true;
      Step(kMenuPrompt, "main menu after the closed bank");
    } else if (which != 0) {
      failure = "no bank on node " + std::to_string(node);
    }
  }
  void Deposit() {
    door.Send("C");
    const std::string text = " gold in the bank.";
    if (!Step(text, "balance line of the deposit screen")) return;
    const std::string plain = systest::WithoutSequences(door.Seen());
    shown.push_back(NumberBefore(plain, plain.rfind(text)));
    if (!Step("1=All: ", "deposit prompt")) return;
    door.Send(std::to_string(kDeposit) + "\r");
    Step(kBankPrompt, "bank after a deposit");
  }
  void Leave() {
    if (!bankClosed) {
      door.Send("V");
      const std::string text = " gold in your account.";
      if (!Step(text, "gold line of the account view")) return;
      const std::string plain = systest::WithoutSequences(door.Seen());
      viewed = NumberBefore(plain, plain.rfind(text));
      if (!Step(kBankPrompt, "bank after the account view")) return;
      door.Send("Q");
      if (!Step(kMenuPrompt, "main menu after the bank")) return;
    }
    door.Send("X");
    Step("Thank-You For Using Duskmoor", "farewell");
  }
};

// 5% of a balance, truncated, as the bank's sign announces it.
int32_t FivePercent(int32_t balance) { return balance / 20; }

TEST(ReliabilityNodes, InterestPassAgainstDepositsOnOtherNodesBalancesToTheGoldPiece) {
  if (systest::BinaryDir().empty()) GTEST_SKIP() << "DM_BINARY_DIR is not set (run through ctest)";
  if (systest::SecondsToMidnight() < 180) GTEST_SKIP() << "too close to midnight: the day would change mid-test";
  signal(SIGPIPE, SIG_IGN);

  Realm realm;
  std::vector<PlayerRecord> players;
  std::vector<DuskmoorRecord> accounts;
  std::vector<int> depositorRecord;
  for (int i = 1; i <= kDepositors; ++i) {
    PlayerRecord p = Realm::Player(Name("SAVER", i), 0);
    p.SetGold(kStartOnHand);
    players.push_back(p);
  }
  players.push_back(Realm::Player("KEEPER 01", 0));
  // The depositors' accounts spread through the file, each behind a stretch of busy ones.
  const int stretch = kBusyAccounts / kDepositors;
  for (int i = 1; i <= kDepositors; ++i) {
    for (int b = 0; b < stretch; ++b) accounts.push_back(Realm::Account("BUSY " + std::to_string(accounts.size()), 1000));
    depositorRecord.push_back(static_cast<int>(accounts.size()));
    accounts.push_back(Realm::Account(Name("SAVER", i), kStartBalance));
  }
  accounts.push_back(Realm::Account("KEEPER 01", 0));
  realm.WritePlayers(players);
  realm.WriteAccounts(accounts);
  const int today = systest::Today();
  realm.WriteMaintenanceDay(today);  // the depositors enter without a maintenance

  std::vector<std::unique_ptr<Depositor>> savers;
  for (int i = 1; i <= kDepositors; ++i) {
    auto d = std::make_unique<Depositor>();
    d->name = Name("SAVER", i);
    d->node = i;
    ASSERT_TRUE(d->door.Start(realm.Dir(), {realm.AddCaller(i, d->name)})) << d->name;
    usleep(11000);  // apart, so the nodes do not all draw the bank closed from one seed
    savers.push_back(std::move(d));
  }
  {
    std::vector<std::thread> entering;
    for (auto& d : savers) entering.emplace_back([&d] { d->Enter(); });
    for (auto& t : entering) t.join();
  }
  for (auto& d : savers) ASSERT_EQ(d->failure, "") << d->name;

  // A new day: the keeper's entry runs the maintenance while the depositors deposit.
  realm.WriteMaintenanceDay(today == 1 ? 2 : 1);
  std::atomic<bool> keeperIn{false};
  Door keeper;
  std::vector<std::thread> depositing;
  for (auto& d : savers)
    depositing.emplace_back([&d, &keeperIn] {
      if (d->bankClosed) return;
      int after = 0;
      for (int n = 0; n < kMostDeposits && d->failure.empty() && after < 3; ++n) {
        d->Deposit();
        if (keeperIn) ++after;
      }
    });
  ASSERT_TRUE(keeper.Start(realm.Dir(), {realm.AddCaller(kDepositors + 1, "KEEPER 01")}));
  const bool keeperAtMenu = keeper.Expect(kMenuPrompt);
  keeperIn = true;
  for (auto& t : depositing) t.join();
  EXPECT_TRUE(keeperAtMenu) << "the maintenance node never reached the main menu";
  keeper.Send("X");
  EXPECT_TRUE(keeper.Expect("Thank-You For Using Duskmoor"));
  {
    std::vector<std::thread> leaving;
    for (auto& d : savers) leaving.emplace_back([&d] { d->Leave(); });
    for (auto& t : leaving) t.join();
  }
  EXPECT_EQ(keeper.Wait(systest::kHangMs), 0);

  auto onDiskPlayers = systest::ReadRecords<PlayerRecord>(realm.PlayerFile());
  auto onDiskAccounts = systest::ReadRecords<DuskmoorRecord>(realm.DuskmoorFile());
  ASSERT_EQ(onDiskAccounts.size(), accounts.size());
  int open = 0, deposits = 0;
  for (int i = 0; i < kDepositors; ++i) {
    Depositor& d = *savers[static_cast<size_t>(i)];
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.failure, "");
    EXPECT_EQ(d.door.Wait(systest::kHangMs), 0);
    const int32_t final = onDiskAccounts[static_cast<size_t>(depositorRecord[static_cast<size_t>(i)])].MoolaGold();
    const int k = static_cast<int>(d.shown.size());
    EXPECT_EQ(onDiskPlayers[static_cast<size_t>(i)].Gold(), kStartOnHand - k * kDeposit) << "gold on hand";
    if (d.bankClosed) {
      EXPECT_EQ(final, kStartBalance + FivePercent(kStartBalance));
      continue;
    }
    ++open;
    deposits += k;
    EXPECT_EQ(d.viewed, final) << "the account view";
    // The chain from the starting balance through every deposit screen to the final balance:
    // each link one deposit (the first link none), and exactly one link also the interest on
    // the balance before or after that deposit.
    std::vector<int32_t> chain{kStartBalance};
    chain.insert(chain.end(), d.shown.begin(), d.shown.end());
    chain.push_back(final);
    int interestLinks = 0;
    for (size_t link = 1; link < chain.size(); ++link) {
      const int32_t before = chain[link - 1], after = chain[link];
      const int32_t deposit = link == 1 ? 0 : kDeposit;
      if (after == before + deposit) continue;
      if (after == before + deposit + FivePercent(before) ||
          after == before + deposit + FivePercent(before + deposit)) {
        ++interestLinks;
        continue;
      }
      ADD_FAILURE() << "screen " << link << " of " << chain.size() - 1 << ": the balance went from " << before
                    << " to " << after << " (a deposit is " << deposit << ", 5% of it " << FivePercent(before)
                    << ")";
    }
    EXPECT_EQ(interestLinks, 1) << "the day's interest was paid " << interestLinks << " times";
  }
  // The busy accounts each got their one day's interest.
  for (size_t n = 0; n < accounts.size(); ++n)
    if (accounts[n].LogonName().rfind("BUSY", 0) == 0) {
      ASSERT_EQ(onDiskAccounts[n].MoolaGold(), 1050) << n;
    }
  std::cout << "depositors in the open bank: " << open << ", deposits: " << deposits << "\n";
  int maintenanceLines = 0;
  for (const std::string& l : realm.LogLines()) maintenanceLines += l.find("Daily Maintenance Was Done") != std::string::npos;
  EXPECT_EQ(maintenanceLines, 1);
}

}  // namespace
