// The guard DoorReadKey runs while it waits; the endings it starts are in door/ending.cpp.
#include "door/guard.h"

#include <cstdint>

#include "door/caller.h"
#include "door/console.h"
#include "door/ending.h"
#include "door/exit.h"
#include "door/link.h"
#include "door/sysop.h"
#include "host/clock.h"
#include "host/signals.h"

namespace {

// Idle minutes are counted on the monotonic clock, as the caller's are.
int64_t WholeSecondsSince(int64_t ms) { return (host::TheClock().MonotonicMs() - ms) / 1000; }

// Three idle minutes: a key wait ends after three periods of more than a minute; output that
// has made no progress for as long counts the same.
constexpr int64_t kIdleLimitMs = 180000;

bool InSysopChat() { return Sysop.InChat; }

class DoorWaitGuard : public WaitGuard {
 public:
  void BeginWait() override {
    mark_ms_ = host::TheClock().MonotonicMs();
    DrawStatusLine(false);
    InactivityCount = 0;
    CheckSignals();
    if (RemoteMode() && !Door.Link->CarrierPresent()) ExpiryMessageAndEnd(kCarrierLost, 0);
    last_carrier_check_ms_ = host::TheClock().MonotonicMs();
    // On every key read, idle or not: a caller whose keys are always waiting (typed ahead,
    // or a flood) never lets the door reach an idle pass. The sysop's chat is left alone.
    CheckTimeLimit();
  }

  void IdleTick() override {
    CheckSignals();
    if (WholeSecondsSince(mark_ms_) > 60) {
      DrawStatusLine(false);
      mark_ms_ = host::TheClock().MonotonicMs();
      if (++InactivityCount >= 3) ExpiryMessageAndEnd(kIdleExpired, 1000);
    }
    CheckTimeLimit();
    // A caller who hangs up mid-wait must not hold the node for the three idle minutes:
    // look at the carrier on the idle passes too, at most once a second.
    int64_t ms = host::TheClock().MonotonicMs();
    // A link that has already seen the end of its input needs no system call to tell, and
    // one whose end shows as input is looked at by DoorReadKey whenever the poll wakes.
    auto* fdLink = dynamic_cast<FdLink*>(Door.Link);
    if (RemoteMode() && fdLink && fdLink->Lost()) ExpiryMessageAndEnd(kCarrierLost, 0);
    const bool lookAtCarrier = !fdLink || fdLink->HasModemLines();
    if (RemoteMode() && lookAtCarrier && ms - last_carrier_check_ms_ >= 1000) {
      last_carrier_check_ms_ = ms;
      if (!Door.Link->CarrierPresent()) ExpiryMessageAndEnd(kCarrierLost, 0);
    }
  }

  bool OutputWait(int64_t stalledMs, bool held) override {
    // Once the run is ending, its last output gets its few seconds and no more.
    if (Door.EndingByMs >= 0) return host::TheClock().MonotonicMs() < Door.EndingByMs;
    CheckSignals();
    CheckTimeLimit();
    // An XOFF that never ends is a caller gone idle; a line that takes nothing for as long
    // is lost, which the link finds and reports as lost carrier.
    if (held && stalledMs >= kIdleLimitMs) ExpiryMessageAndEnd(kIdleExpired, 1000);
    return true;
  }

  static void CheckTimeLimit() {
    if (DoorTimeLeft() < 1 && !InSysopChat()) ExpiryMessageAndEnd(kTimeExpired, 1000);
  }

  static void CheckSignals() {
    if (host::TerminateSignalled()) EndProgram();
    // A hang-up signal ends local and remote calls alike: the terminal is gone.
    if (host::HangupSignalled()) ExpiryMessageAndEnd(kCarrierLost, 0);
  }

 private:
  int64_t mark_ms_ = 0;
  int InactivityCount = 0;
  int64_t last_carrier_check_ms_ = 0;
};

DoorWaitGuard door_guard;

}  // namespace

WaitGuard& DoorGuard() { return door_guard; }

bool DoorBusyWaitMayGoOn() {
  return !host::TerminateSignalled() && !host::HangupSignalled() && !(DoorTimeLeft() < 1 && !InSysopChat());
}

void EndRunForBusyWait() {
  DoorWaitGuard::CheckSignals();
  DoorWaitGuard::CheckTimeLimit();
  EndProgram();
}
