// A caller's visit to one place of the town: a realm laid out on disk, the caller's keys
// scripted, and the caller's screen as a terminal shows it. When the script runs out the
// caller hangs up, so a visit always ends; the screen then shows where the caller stopped.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/console.h"
#include "door/exit.h"
#include "game/realm.h"
#include "tests/support/caller_screen.h"
#include "tests/support/realm_fixture.h"

// Ends the run when the caller has hung up, as the door's own guard does. It also counts the
// door's waits for a key and can play "another node": run an action when the door starts
// its n-th wait (from 1), whether or not a key is already there.
class WaitCountingGuard : public WaitGuard {
 public:
  void BeginWait() override {
    if (++waits_ == at_ && action_) action_();
    Check();
  }
  void IdleTick() override { Check(); }
  void BeforeWait(int n, std::function<void()> action) {
    at_ = n;
    action_ = std::move(action);
  }

 private:
  static void Check() {
    if (!Door.Link->CarrierPresent()) EndProgram();
  }
  int waits_ = 0, at_ = 0;
  std::function<void()> action_;
};

enum class VisitEnd { Returned, HungUp };

class TownVisit {
 public:
  explicit TownVisit(RealmLayout layout) : realm(std::move(layout)) {
    Door.Guard = &guard_;
    Realm.AlleyRobberyDone = true;  // tests of the alley robbery switch it back on
  }

  RealmFixture realm;
  CallerScreen screen;

  // Plays one visit: `keys` are typed ("\r" is Enter), `draws` are the random results the
  // place gets, in order. Everything sent is fed to the caller's screen.
  VisitEnd Run(void (*place)(), const std::string& keys, const std::vector<uint32_t>& draws = {}) {
    for (uint32_t d : draws) realm.env.random.Push(d);
    realm.env.link.Type(keys);
    VisitEnd end = VisitEnd::Returned;
    try {
      place();
    } catch (const ProgramEnd&) {
      end = VisitEnd::HungUp;
    }
    sent_ += realm.TakeSent();
    screen.Feed(sent_.substr(fed_));
    fed_ = sent_.size();
    return end;
  }

  // Another node's change, made when the door starts its n-th wait for a key of the visit.
  void BeforeWait(int n, std::function<void()> action) { guard_.BeforeWait(n, std::move(action)); }

  // Every byte the caller got during the visits so far.
  const std::string& Sent() const { return sent_; }
  bool SentHas(const std::string& text) const { return sent_.find(text) != std::string::npos; }
  // How often the text was written.
  size_t SentCount(const std::string& text) const {
    size_t n = 0;
    for (size_t at = sent_.find(text); at != std::string::npos; at = sent_.find(text, at + 1)) ++n;
    return n;
  }
  // What was sent with the escape sequences taken out: the texts in the order written.
  std::string PlainSent() const {
    std::string out;
    for (size_t i = 0; i < sent_.size(); ++i) {
      if (sent_[i] != '\x1b') {
        out += sent_[i];
        continue;
      }
      if (i + 1 < sent_.size() && sent_[i + 1] == '[') {
        i += 2;
        while (i < sent_.size() && !((sent_[i] >= 'A' && sent_[i] <= 'Z') || (sent_[i] >= 'a' && sent_[i] <= 'z'))) ++i;
      }
    }
    return out;
  }
  // Every text found between `before` and `after` in the plain transcript, in order.
  std::vector<std::string> Between(const std::string& before, const std::string& after) const {
    std::vector<std::string> found;
    const std::string plain = PlainSent();
    for (size_t at = plain.find(before); at != std::string::npos; at = plain.find(before, at + 1)) {
      size_t start = at + before.size();
      size_t end = plain.find(after, start);
      if (end == std::string::npos) break;
      found.push_back(plain.substr(start, end - start));
    }
    return found;
  }
  size_t KeysLeft() const { return realm.env.link.Pending(); }
  size_t DrawsLeft() const { return realm.env.random.Queued(); }

  PlayerRecord Me() const { return realm.PlayerOnDisk(Realm.PlayerRecordNumber); }
  DuskmoorRecord MyAccount() const { return realm.AccountOnDisk(Realm.DuskmoorRecordNumber); }

 private:
  WaitCountingGuard guard_;
  std::string sent_;
  size_t fed_ = 0;
};

// The caller alone in the realm, with one account.
inline RealmLayout OnePlayer(const PlayerRecord& me) {
  RealmLayout l;
  l.Players = {me};
  l.Accounts = {MakeAccount(me.RealName())};
  return l;
}
