// What the three links share: the receive ring, XON/XOFF and the buffered sends.
#include "door/link.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "host/clock.h"
#include "host/fdio.h"
#include "host/signals.h"

namespace {
// Output is written when this much is buffered, else before every wait and delay; a whole
// screen normally goes out in one write.
constexpr size_t kFlushAt = 16384;
// Reads per drain, so a caller flooding the line cannot keep us from our own work.
constexpr int kMaxReadsPerDrain = 16;
}  // namespace

bool ReceiveRing::Put(uint8_t b) {
  if (Full()) return false;
  Bytes[Tail] = b;
  Tail = (Tail + 1) % kReceiveRingSize;
  return true;
}

int16_t ReceiveRing::Get() {
  if (Empty()) return -1;
  uint8_t b = Bytes[Head];
  Head = (Head + 1) % kReceiveRingSize;
  return b;
}

FdLink::FdLink(int readFd, int writeFd, bool socket)
    : read_fd_(readFd), write_fd_(writeFd), socket_(socket) {}

void FdLink::Receive(uint8_t b) {
  if (b == kXoff) {
    output_held_ = true;
  } else if (b == kXon) {
    output_held_ = false;
  } else {
    output_held_ = false;
    ring_.Put(b);
  }
}

void FdLink::Decode(const uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) Receive(data[i]);
}

void FdLink::Drain() {
  if (lost_) return;
  uint8_t buf[512];
  for (int i = 0; i < kMaxReadsPerDrain; ++i) {
    host::ReadOutcome r = host::ReadNow(read_fd_, buf, sizeof buf, socket_);
    if (r.Count > 0) Decode(buf, r.Count);
    if (r.Closed) {
      lost_ = true;
      lost_error_ = r.Error;
      return;
    }
    if (r.Count < sizeof buf) return;
  }
}

void FdLink::DiscardWaitingInput() {
  // A terminal's queue is flushed at once; what a pipe or socket holds is read without
  // waiting (through the decoder, so a telnet command in it still counts as one) and dropped.
  if (!lost_) host::DiscardInput(read_fd_);
  Drain();
  ring_.Head = ring_.Tail;
}

std::string FdLink::LostReason() const { return lost_error_ != 0 ? std::strerror(lost_error_) : "end of input"; }

bool FdLink::ByteReady() {
  if (ring_.Empty()) Drain();
  return !ring_.Empty();
}

int16_t FdLink::ReadByte() {
  if (ring_.Empty()) Drain();
  return ring_.Get();
}

bool FdLink::CarrierPresent() {
  Drain();
  if (host::HangupSignalled()) lost_ = true;
  return !lost_ && LineCarrier();
}

void FdLink::SendByte(uint8_t b) {
  if (lost_) return;  // a byte that cannot be sent is dropped
  Encode(b, out_);
  if (out_.size() >= kFlushAt) FlushPending();
}

void FdLink::SendBytes(const uint8_t* data, size_t n) {
  // In pieces that end where byte by byte would have flushed, so the writes are the same.
  while (n > 0 && !lost_) {
    const size_t piece = std::min(n, out_.size() < kFlushAt ? kFlushAt - out_.size() : size_t{1});
    EncodeBytes(data, piece, out_);
    data += piece;
    n -= piece;
    if (out_.size() >= kFlushAt) FlushPending();
  }
}

void FdLink::Flush() { FlushPending(); }

bool FdLink::StillWaiting(bool held) { return Door.Guard->OutputWait(stalled_ms_, held); }

void FdLink::FlushPending() {
  // The guard may end the run from inside a wait here; what the expiry message writes then
  // waits in the buffer for the exit's flush.
  if (out_.empty() || flushing_) return;
  if (lost_ || host::HangupSignalled()) {
    lost_ = true;
    out_.clear();
    return;
  }
  flushing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{flushing_};
  int budgetSpentMs = 0;  // this write's waiting without progress
  while (!out_.empty()) {
    // The caller's XOFF holds output until XON, any other byte, or the carrier going.
    if (output_held_ && !host::TerminateSignalled()) {
      if (!CarrierPresent()) break;
      if (!output_held_) continue;
      if (!StillWaiting(true)) break;
      const int64_t before = host::TheClock().MonotonicMs();
      const bool input = host::WaitForInput(read_fd_, kWaitSliceMs);
      stalled_ms_ += input ? host::TheClock().MonotonicMs() - before : kWaitSliceMs;
      continue;
    }
    const int slice = std::min(kWaitSliceMs, send_budget_ms_ - budgetSpentMs);
    host::WriteOutcome w = host::WriteBudgeted(write_fd_, out_.data(), out_.size(), slice, socket_);
    if (w.Written > 0) {
      out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(w.Written));
      stalled_ms_ = 0;
      budgetSpentMs = 0;
    }
    if (w.Broken || host::HangupSignalled()) {
      lost_ = true;
      break;
    }
    if (!w.TimedOut) {
      if (w.Interrupted) break;
      continue;
    }
    stalled_ms_ += slice;
    budgetSpentMs += slice;
    // A line that has taken nothing for the whole idle limit is a line gone.
    if (stalled_ms_ >= stall_limit_ms_) {
      lost_ = true;
      break;
    }
    // A write whose budget is spent drops the rest, as the UART driver dropped a byte.
    if (budgetSpentMs >= send_budget_ms_) break;
    if (!StillWaiting(false)) break;
  }
  out_.clear();
}
