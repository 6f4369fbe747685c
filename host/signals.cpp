#include "host/signals.h"

#include <signal.h>

#include <initializer_list>

#include "host/syscalls.h"
#include "host/seams.h"

namespace host {

namespace {
volatile sig_atomic_t resize_count = 0;

void OnHangup(int) { Seam.Hangup = 1; }
void OnTerminate(int) { Seam.Terminate = 1; }
void OnResize(int) { resize_count = resize_count + 1; }

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a poll() or read() in progress must return so the flag is seen.
  sa.sa_flags = 0;
  sys::Sigaction(sig, &sa, nullptr);
}
}  // namespace

void InstallDoorSignals() {
  Install(SIGHUP, OnHangup);
  Install(SIGTERM, OnTerminate);
  // Interrupt and quit come only from kill (the terminals are raw): the run ends as on
  // SIGTERM, through the exit chain, instead of dying with the screens left as they were.
  Install(SIGINT, OnTerminate);
  Install(SIGQUIT, OnTerminate);
  Install(SIGPIPE, SIG_IGN);
  // A door stopped by job control holds its node for good: nobody is there to continue it.
  // The console is taken only where the door is in the terminal's foreground.
  for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) Install(sig, SIG_IGN);
}

void InstallResizeSignal() {
  struct sigaction sa {};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sys::Sigaction(SIGWINCH, &sa, nullptr);
}

unsigned ResizeSignals() { return static_cast<unsigned>(resize_count); }

bool HangupSignalled() { return Seam.Hangup != 0; }
bool TerminateSignalled() { return Seam.Terminate != 0; }

}  // namespace host
