// The door connecting to a port the BBS listens on for it (a BBS that offers the caller's
// line as a socket rather than handing one over). Addresses are numeric, or localhost: a
// name lookup would pull the system's resolver libraries into the static door.
#include <arpa/inet.h>
#include <netinet/in.h>

#include "door/link.h"
#include "host/connect.h"

namespace {

struct Address {
  sockaddr_storage Storage{};
  socklen_t Length = 0;
};

bool ParseHostPort(const std::string& text, Address* out) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  std::string host = text.substr(0, colon), port = text.substr(colon + 1);
  if (port.size() > 5) return false;
  long number = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 65535) return false;
  const auto netPort = htons(static_cast<uint16_t>(number));

  if (host == "localhost") host = "127.0.0.1";
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&out->Storage);
    a6->sin6_family = AF_INET6;
    a6->sin6_port = netPort;
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &a6->sin6_addr) != 1) return false;
    out->Length = sizeof(sockaddr_in6);
    return true;
  }
  auto* a4 = reinterpret_cast<sockaddr_in*>(&out->Storage);
  a4->sin_family = AF_INET;
  a4->sin_port = netPort;
  if (inet_pton(AF_INET, host.c_str(), &a4->sin_addr) != 1) return false;
  out->Length = sizeof(sockaddr_in);
  return true;
}

}  // namespace

bool ValidHostPort(const std::string& text) {
  Address a;
  return ParseHostPort(text, &a);
}

int ConnectToBbs(const std::string& hostPort, int timeoutMs, std::string* why) {
  Address a;
  if (!ParseHostPort(hostPort, &a)) {
    *why = "not HOST:PORT";
    return -1;
  }
  return host::ConnectStream(reinterpret_cast<const sockaddr*>(&a.Storage), a.Length, timeoutMs, why);
}
