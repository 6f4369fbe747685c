// A visit to one place of the town by a scripted caller: the realm fixture with the caller's
// two records, a caller who hangs up once his keys are used up (so a test can stop at any
// prompt and look at the screen), and a hook that lets "another node" write the files
// between two of the caller's keys.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/console.h"
#include "door/exit.h"
#include "game/realm.h"
#include "game/screens.h"
#include "tests/support/realm_fixture.h"

namespace screens_test {

// Ends the run the way a lost carrier does once the script is used up; counts nothing.
class HangUpOnlyGuard : public WaitGuard {
 public:
  void BeginWait() override { Check(); }
  void IdleTick() override { Check(); }

 private:
  static void Check() {
    if (!Door.Link->CarrierPresent()) EndProgram();
  }
};

// The caller's keys; `BeforeByteRead(n, f)` runs f just before the n-th byte of the script
// (from 1) is read off the line, however many waits came before it.
class NodeLink : public ScriptedLink {
 public:
  void BeforeByteRead(size_t n, std::function<void()> f) {
    at_ = n;
    action_ = std::move(f);
  }
  int16_t ReadByte() override {
    if (Pending() > 0 && ++reads_ == at_ && action_) action_();
    return ScriptedLink::ReadByte();
  }

 private:
  size_t reads_ = 0, at_ = 0;
  std::function<void()> action_;
};

struct Stage {
  PlayerRecord Player = MakePlayer("`2Bob", "Bob Caller");
  DuskmoorRecord Account = MakeAccount("Bob Caller");
  RealmSettings Settings = RealmLayout::DefaultRealmSettings();
};

inline RealmLayout LayoutOf(const Stage& s) {
  RealmLayout l;
  l.Settings = s.Settings;
  l.Players = {s.Player};
  l.Accounts = {s.Account};
  return l;
}

class Visit {
 public:
  explicit Visit(const Stage& s) : realm(LayoutOf(s)) {
    Door.Link = &link;
    Door.Guard = &guard;
  }
  ~Visit() { DoorConsoleReset(); }

  // Types the keys and runs the place: true when it returned to the menu, false when the
  // caller's keys ran out at a prompt.
  bool Run(void (*place)(), const std::string& keys) {
    link.Type(keys);
    try {
      place();
      return true;
    } catch (const ProgramEnd&) {
      return false;
    }
  }

  PlayerRecord Player() const { return realm.PlayerOnDisk(0); }
  DuskmoorRecord Account() const { return realm.AccountOnDisk(0); }
  // `length` characters of the screen at the spot.
  std::string Text(Spot at, size_t length) const {
    return Door.Screen.RowText(at.Row).substr(static_cast<size_t>(at.Column - 1), length);
  }
  // Does the text stand at the spot?
  bool Shows(Spot at, const std::string& text) const { return Text(at, text.size()) == text; }
  uint8_t Attr(Spot at) const { return Door.Screen.At(at.Column, at.Row).Attr; }
  std::string Row(int row) const { return realm.env.Row(row); }
  void PushRandom(const std::vector<uint32_t>& values) {
    for (uint32_t v : values) realm.env.random.Push(v);
  }

  // Declared before the fixture so they outlive its clean-up.
  NodeLink link;
  HangUpOnlyGuard guard;
  RealmFixture realm;
};

}  // namespace screens_test
