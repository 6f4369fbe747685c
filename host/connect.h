// A stream connection the door makes itself, to a port the BBS listens on for it.
#pragma once
#include <sys/socket.h>

#include <string>

namespace host {

// Connects a stream socket to `address`, waiting for the handshake up to timeoutMs on the
// real clock, or until a hang-up or termination signal. Returns a blocking, close-on-exec
// descriptor, or -1 with *why saying what went wrong.
int ConnectStream(const sockaddr* address, socklen_t length, int timeoutMs, std::string* why);

}  // namespace host
