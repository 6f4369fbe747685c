// The sysop's local keyboard, as the BIOS keyboard service gave it: ordinary keys as their
// byte, extended keys as a 0 followed by the PC scan code. The real one decodes the local
// terminal's escape sequences (host/keydecoder.cpp).
#pragma once
#include <cstdint>

namespace host {

// PC scan codes of the keys the sysop console acts on.
enum ScanCode : uint8_t {
  kScanAltD = 0x20,
  kScanF6 = 0x40,
  kScanF7 = 0x41,
  kScanF9 = 0x43,
  kScanF10 = 0x44,
  kScanHome = 0x47,
};

class LocalKeyboard {
 public:
  virtual ~LocalKeyboard() = default;
  virtual bool KeyWaiting() = 0;
  virtual uint8_t ReadKey() = 0;        // only after KeyWaiting(); extended keys give 0 then the scan code
  virtual int Descriptor() { return -1; }  // for poll(); -1 when there is nothing to wait on
};

// No local keyboard at all (the caller's link is our standard input and output).
class NoKeyboard : public LocalKeyboard {
 public:
  bool KeyWaiting() override { return false; }
  uint8_t ReadKey() override { return 0; }
};

}  // namespace host
