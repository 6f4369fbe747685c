// TCP over loopback, as a telnet BBS hands a door its caller: for the whole-door tests and the
// benchmark alike.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A connected pair: *server is the door's end, *client the caller's. With bufferBytes, the
// caller's receive buffer and the door's send buffer are that small, so a caller who stops
// reading stops the door's writes soon. socketFlags go to both socket() calls (SOCK_CLOEXEC).
inline bool LoopbackPair(int* server, int* client, int bufferBytes = 0, int socketFlags = 0) {
  *server = *client = -1;
  int listener = socket(AF_INET, SOCK_STREAM | socketFlags, 0);
  if (listener < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bool ok = bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  if (ok) *client = socket(AF_INET, SOCK_STREAM | socketFlags, 0);
  ok = ok && *client >= 0;
  if (ok && bufferBytes > 0) setsockopt(*client, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
  ok = ok && connect(*client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (ok) *server = accept(listener, nullptr, nullptr);
  close(listener);
  ok = ok && *server >= 0;
  if (ok && bufferBytes > 0) setsockopt(*server, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
  return ok;
}

// A listener on a free loopback port; the port in *port. -1 when none could be made.
inline int LoopbackListener(int backlog, int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}
