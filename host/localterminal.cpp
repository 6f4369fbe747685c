#include "host/localterminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/signals.h"
#include "host/syscalls.h"

namespace host {

namespace {
void SetBlocking(int fd, bool blocking) {
  const int flags = sys::Fcntl(fd, F_GETFL);
  if (flags != -1) sys::Fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}
}  // namespace

bool LocalTerminal::Open(int inFd, int outFd, bool ownsFds) {
  if (open_) Close();
  if (!raw_.Enter(inFd)) return false;
  in_fd_ = inFd;
  out_fd_ = outFd;
  owns_ = ownsFds;
  blocking_in_ = !(sys::Fcntl(inFd, F_GETFL) & O_NONBLOCK);
  blocking_out_ = !(sys::Fcntl(outFd, F_GETFL) & O_NONBLOCK);
  stalled_ = false;
  keyboard_ = std::make_unique<TerminalKeyboard>(inFd);
  InstallResizeSignal();
  ReadSize();
  if (!renderer_) renderer_ = std::make_unique<ScreenRenderer>();
  renderer_->SetTerminalSize(columns_, rows_);
  renderer_->Invalidate();
  open_ = true;
  return true;
}

void LocalTerminal::Send(const std::string& bytes) {
  // A terminal that left output behind last time gets what it takes at once, and no wait,
  // until it takes a whole draw again.
  size_t done = 0;
  int waitedMs = stalled_ ? kStallMs : 0;
  while (done < bytes.size()) {
    ssize_t w = sys::Write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR && !HangupSignalled() && !TerminateSignalled()) continue;
    // A terminal nobody reads never holds the door: a short wait, then the rest is dropped.
    if (w < 0 && errno == EAGAIN && waitedMs < kStallMs && !HangupSignalled() && !TerminateSignalled()) {
      pollfd p{out_fd_, POLLOUT, 0};
      sys::Poll(&p, 1, kStallSliceMs);
      waitedMs += kStallSliceMs;
      continue;
    }
    break;
  }
  stalled_ = done < bytes.size();
  if (stalled_) renderer_->Invalidate();  // what it missed is drawn whole once it reads again
}

namespace {
// Columns and rows of the terminal on fd; 0 and 0 when it does not say.
std::pair<int, int> SizeOf(int fd) {
  winsize ws{};
  if (sys::Ioctl(fd, TIOCGWINSZ, &ws) != 0) return {0, 0};
  return {ws.ws_col, ws.ws_row};
}
}  // namespace

bool LocalTerminal::ReadSize() {
  auto [columns, rows] = SizeOf(out_fd_);
  unsigned signals = ResizeSignals();
  bool changed = columns != columns_ || rows != rows_ || signals != resize_signals_;
  columns_ = columns;
  rows_ = rows;
  resize_signals_ = signals;
  return changed;
}

bool LocalTerminal::Resized() {
  if (!open_) return false;
  auto [columns, rows] = SizeOf(out_fd_);
  // Nothing is stored here, so this stays true until Draw takes in the new size.
  return columns != columns_ || rows != rows_ || ResizeSignals() != resize_signals_;
}

void LocalTerminal::Draw(const TextScreen& screen) {
  if (!open_) return;
  // Shrunk and grown back between two draws, the terminal still lost what it showed.
  if (ReadSize()) {
    renderer_->SetTerminalSize(columns_, rows_);
    renderer_->Invalidate();
  }
  Send(renderer_->Update(screen));
}

void LocalTerminal::Release() {
  if (!open_) return;
  Send(ScreenRenderer::Release());
  raw_.Leave();
  // The child gets the terminal as programs expect it, blocking.
  SetBlocking(in_fd_, true);
  SetBlocking(out_fd_, true);
}

void LocalTerminal::Reclaim() {
  if (!open_) return;
  raw_.Enter(in_fd_);
  SetBlocking(in_fd_, blocking_in_);
  SetBlocking(out_fd_, blocking_out_);
  keyboard_->Discard();
  renderer_->Invalidate();
}

void LocalTerminal::Close() {
  if (!open_) return;
  Send(ScreenRenderer::Release());
  raw_.Leave();
  if (owns_) {
    sys::Close(in_fd_);
    if (out_fd_ != in_fd_) sys::Close(out_fd_);
  }
  open_ = false;
  in_fd_ = out_fd_ = -1;
}

}  // namespace host
