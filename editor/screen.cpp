#include "editor/screen.h"

#include "host/signals.h"
#include "host/wait.h"

namespace editor {

void Console::Write(const std::string& text) {
  for (char c : text) Screen.PutChar(static_cast<uint8_t>(c), attribute_);
}

void Console::WriteLn(const std::string& text) {
  Write(text);
  Write("\r\n");
}

void Console::Present() {
  // shown_version_ starts with all bits set, so the first call draws even an untouched grid.
  if (!display_ || (Screen.Version == shown_version_ && !display_->Outdated())) return;
  display_->Show(Screen);
  shown_version_ = Screen.Version;
}

uint8_t TypeAheadKeyboard::ReadKey() {
  if (ahead_.empty()) return inner_.ReadKey();
  uint8_t k = ahead_.front();
  ahead_.pop_front();
  return k;
}

bool TypeAheadKeyboard::CtrlCTyped() {
  bool typed = false;
  while (inner_.KeyWaiting()) {
    uint8_t k = inner_.ReadKey();
    if (k == 0) {
      // An extended key: its scan code is no Ctrl-C, whatever its value.
      Keep(0);
      if (inner_.KeyWaiting()) Keep(inner_.ReadKey());
    } else if (k == kCtrlC) {
      typed = true;
    } else {
      Keep(k);
    }
  }
  return typed;
}

bool Console::StopAsked() {
  if (host::HangupSignalled() || host::TerminateSignalled()) return true;
  return interrupts_ && interrupts_->CtrlCTyped();
}

uint8_t Console::ReadKey() {
  for (;;) {
    // A hang-up or kill request ends the session at its next key, never inside a save; a
    // search or a pack looks for one between its blocks (StopAsked).
    if (host::HangupSignalled() || host::TerminateSignalled()) throw KeyboardGone{};
    while (!keyboard_.KeyWaiting()) {
      if (host::HangupSignalled() || host::TerminateSignalled()) throw KeyboardGone{};
      Present();
      int fd = keyboard_.Descriptor();
      if (fd < 0) throw KeyboardGone{};
      // The timeout brings the loop round without a key, so signals and a resized terminal are
      // noticed.
      host::TheWaiter().WaitReadable({fd}, 1000);
    }
    uint8_t k = keyboard_.ReadKey();
    if (k != 0) return k;
    // Taken only if already waiting, so a lone 0 does not block here.
    if (keyboard_.KeyWaiting()) keyboard_.ReadKey();
  }
}

std::string Console::ReadLine(size_t maxLength) {
  std::string line;
  for (;;) {
    uint8_t k = ReadKey();
    if (k == 13) {
      WriteLn();
      return line;
    }
    if (k == 8) {
      if (!line.empty()) {
        line.pop_back();
        Write("\b \b");
      }
      continue;
    }
    if (k < 32 || k == 127 || line.size() >= maxLength) continue;
    line += static_cast<char>(k);
    Write(std::string(1, static_cast<char>(k)));
  }
}

}  // namespace editor
