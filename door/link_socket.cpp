// The caller on a TCP socket that the BBS connected and negotiated telnet on. Telnet
// commands and subnegotiations from the client are consumed, IAC IAC is a 255 byte, CR LF
// and CR NUL are one CR; every 255 we send is doubled. Carrier is the connection being open.
// We never shut the socket down: the BBS keeps the call after the door. A socket the door
// connected itself is only closed, which tells the BBS the door is done.
// The raw form is the same line without any telnet layer.
#include <cstring>

#include "door/link.h"
#include "host/fdio.h"

namespace {

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

class SocketLink : public FdLink {
 public:
  SocketLink(int fd, bool closeAtEnd) : FdLink(fd, fd, true), close_at_end_(closeAtEnd) {}
  ~SocketLink() override { SocketLink::Close(); }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    FlushPending();
    if (close_at_end_) {
      host::CloseDescriptor(read_fd_);
      lost_ = true;
    }
  }

 private:
  bool close_at_end_;
  bool closed_ = false;
};

class TelnetLink : public SocketLink {
 public:
  TelnetLink(int fd, bool closeAtEnd) : SocketLink(fd, closeAtEnd) {}

 protected:
  void Decode(const uint8_t* data, size_t n) override {
    for (size_t i = 0; i < n; ++i) Step(data[i]);
  }
  void Encode(uint8_t b, std::vector<uint8_t>& out) override {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
  void EncodeBytes(const uint8_t* data, size_t n, std::vector<uint8_t>& out) override {
    // Each run up to and with a 255, then the 255 again.
    while (n > 0) {
      const auto* iac = static_cast<const uint8_t*>(std::memchr(data, kIac, n));
      const size_t run = iac ? static_cast<size_t>(iac - data) + 1 : n;
      out.insert(out.end(), data, data + run);
      if (iac) out.push_back(kIac);
      data += run;
      n -= run;
    }
  }

 private:
  enum class State { Data, AfterCr, Command, Option, Sub, SubIac };

  void Step(uint8_t b) {
    switch (state_) {
      case State::AfterCr:
        state_ = State::Data;
        if (b == 0 || b == '\n') return;  // CR NUL and CR LF are one CR
        [[fallthrough]];
      case State::Data:
        if (b == kIac) {
          state_ = State::Command;
        } else {
          Receive(b);
          if (b == '\r') state_ = State::AfterCr;
        }
        return;
      case State::Command:
        if (b == kIac) {
          Receive(kIac);
          state_ = State::Data;
        } else if (b == kSb) {
          state_ = State::Sub;
        } else if (b >= kWill && b <= kDont) {
          state_ = State::Option;  // the option byte follows
        } else {
          state_ = State::Data;  // NOP, GA, AYT and the rest: nothing for the game
        }
        return;
      case State::Option:
        state_ = State::Data;
        return;
      case State::Sub:
        if (b == kIac) state_ = State::SubIac;
        return;
      case State::SubIac:
        state_ = b == kSe ? State::Data : State::Sub;
        return;
    }
  }

  State state_ = State::Data;
};

}  // namespace

std::unique_ptr<FdLink> MakeTelnetLink(int fd, bool closeAtEnd) { return std::make_unique<TelnetLink>(fd, closeAtEnd); }

std::unique_ptr<FdLink> MakeRawSocketLink(int fd, bool closeAtEnd) {
  return std::make_unique<SocketLink>(fd, closeAtEnd);
}
