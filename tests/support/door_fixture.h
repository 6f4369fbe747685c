// Test doubles for the door: a caller's link that plays a script of keys and keeps every
// byte sent, and an environment that makes time, randomness and waits repeatable.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "door/console.h"
#include "host/clock.h"
#include "host/keyboard.h"
#include "host/random.h"
#include "host/wait.h"
#include "tests/support/doubles.h"
#include "tests/support/program_state.h"

class ScriptedLink : public SerialLink {
 public:
  // Queue the caller's keys. "\r" is Enter.
  void Type(const std::string& keys) { input_.insert(input_.end(), keys.begin(), keys.end()); }
  void SendByte(uint8_t b) override { sent_ += static_cast<char>(b); }
  bool ByteReady() override { return !input_.empty(); }
  int16_t ReadByte() override {
    if (input_.empty()) return -1;
    uint8_t b = static_cast<uint8_t>(input_.front());
    input_.pop_front();
    return b;
  }
  // Once the script is used up the caller hangs up, so a run always ends.
  bool CarrierPresent() override { return carrier_ && (!input_.empty() || !hang_up_when_done_); }
  void SetCarrier(bool on) { carrier_ = on; }
  void HangUpWhenDone(bool on) { hang_up_when_done_ = on; }
  const std::string& Sent() const { return sent_; }
  void ClearSent() { sent_.clear(); }
  size_t Pending() const { return input_.size(); }

 private:
  std::deque<char> input_;
  std::string sent_;
  bool carrier_ = true;
  bool hang_up_when_done_ = true;
};

// Installs a test clock, a repeatable random source, a waiter that only moves the test clock,
// a scripted remote caller and a queued local keyboard; puts everything back when destroyed
// (its ProgramState, made before the rest).
class DoorTestEnv {
 public:
  DoorTestEnv();
  ~DoorTestEnv();
  DoorTestEnv(const DoorTestEnv&) = delete;
  DoorTestEnv& operator=(const DoorTestEnv&) = delete;

 private:
  ProgramState saved_;

 public:
  host::TestClock clock;
  host::TestRandom random;
  host::TestWaiter waiter;
  ScriptedLink link;
  host::QueuedKeyboard keyboard;

  // Text of a row of the local screen (which mirrors the caller's), trailing blanks removed.
  std::string Row(int row) const;
  // The whole door window (rows 1-23) as lines.
  std::string ScreenText() const;
  // Does any row of the door window contain this text?
  bool ScreenHas(const std::string& text) const;
};
