// The caller's line on Linux, behind SerialLink: a serial device, a socket handed over by the
// BBS or connected to it (telnet or plain bytes), or our own standard input and output. All
// of them share the UART driver's semantics: a 1024-byte receive ring that drops new bytes
// when full, XON/XOFF taken out of the input and holding our output, and sends buffered and
// written in order. Start-up opens the caller's (door/callerline.h) and the ending hands it
// back (door/ending.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "door/console.h"

constexpr size_t kReceiveRingSize = 1024;
constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;

// Empty when Head == Tail; full when one more byte would make them equal.
struct ReceiveRing {
  uint8_t Bytes[kReceiveRingSize] = {};
  size_t Head = 0, Tail = 0;
  bool Empty() const { return Head == Tail; }
  bool Full() const { return (Tail + 1) % kReceiveRingSize == Head; }
  // false when full: the byte is dropped.
  bool Put(uint8_t b);
  int16_t Get();  // -1 when empty
};

class FdLink : public SerialLink {
 public:
  ~FdLink() override = default;
  void SendByte(uint8_t b) override;
  void SendBytes(const uint8_t* data, size_t n) override;
  bool ByteReady() override;
  int16_t ReadByte() override;
  bool CarrierPresent() override;
  void Flush() override;
  bool ByteBuffered() override { return !ring_.Empty(); }
  // A line whose carrier can drop without any input (DCD on a modem line). On pipes, pseudo-
  // terminals and sockets the end of the line is input that wakes the idle poll.
  virtual bool HasModemLines() const { return false; }
  int Descriptor() override { return lost_ ? -1 : read_fd_; }

  bool OutputHeld() const { return output_held_; }
  bool Lost() const { return lost_; }
  // Why the line was lost on a read: the system's reason, or "end of input".
  std::string LostReason() const;
  // Hands the line back: output flushed, the descriptor left as the BBS needs it.
  virtual void Close() = 0;
  // Drops the input already waiting: keys typed at the BBS before the door started.
  void DiscardWaitingInput();
  // How long a write may go without progress before the rest is dropped. The UART driver
  // allowed each byte about 119 seconds of CTS and transmitter waiting.
  void SetSendBudgetMs(int ms) { send_budget_ms_ = ms; }
  static constexpr int kSendBudgetMs = 119000;
  // Output that makes no progress at all for this long, over one write or several, is a line
  // gone: lost carrier. The door's idle limit.
  void SetStallLimitMs(int ms) { stall_limit_ms_ = ms; }
  static constexpr int kStallLimitMs = 180000;
  // Each wait for output is cut into slices of this much; the guard looks at the time and
  // the limits between them.
  static constexpr int kWaitSliceMs = 1000;

 protected:
  FdLink(int readFd, int writeFd, bool socket);
  // Turns raw input into caller bytes (the telnet link strips its protocol here).
  virtual void Decode(const uint8_t* data, size_t n);
  // Appends the wire form of one caller byte.
  virtual void Encode(uint8_t b, std::vector<uint8_t>& out) { out.push_back(b); }
  // The wire form of n caller bytes; a link that changes Encode changes this with it.
  virtual void EncodeBytes(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
    out.insert(out.end(), data, data + n);
  }
  // Carrier as the line itself reports it (DCD on a serial device).
  virtual bool LineCarrier() { return true; }
  // One byte from the caller: XON/XOFF change the hold, anything else lifts it and is stored.
  void Receive(uint8_t b);
  void Drain();
  void FlushPending();
  // One pass of a wait for output: the guard may give the wait up or end the run.
  bool StillWaiting(bool held);

  int read_fd_;
  int write_fd_;
  bool socket_;
  bool lost_ = false;
  int lost_error_ = 0;  // errno of the read that found the line gone
  bool output_held_ = false;
  int send_budget_ms_ = kSendBudgetMs;
  int stall_limit_ms_ = kStallLimitMs;
  int64_t stalled_ms_ = 0;  // waited since output last made progress
  bool flushing_ = false;
  ReceiveRing ring_;
  std::vector<uint8_t> out_;
};

// A serial device opened by start-up (OpenSerialDevice); owns the descriptor.
std::unique_ptr<FdLink> MakeSerialLink(int fd);
// A connected TCP socket the BBS has negotiated telnet on; the BBS keeps the connection
// unless closeAtEnd (a connection the door made itself is closed by Close()).
std::unique_ptr<FdLink> MakeTelnetLink(int fd, bool closeAtEnd = false);
// A connected TCP socket carrying the caller's plain bytes: no telnet either way.
std::unique_ptr<FdLink> MakeRawSocketLink(int fd, bool closeAtEnd = false);
// Connects to "HOST:PORT" (an IPv4 address, [IPv6] or localhost) within timeoutMs. The
// connected socket, or -1 with the reason in *why.
int ConnectToBbs(const std::string& hostPort, int timeoutMs, std::string* why);
// True when text is a HOST:PORT that ConnectToBbs can try.
bool ValidHostPort(const std::string& text);
// The caller on inFd/outFd (normally 0 and 1); a terminal there is put in raw mode and
// restored by Close().
std::unique_ptr<FdLink> MakeStdioLink(int inFd = 0, int outFd = 1);
