// The caller on our standard input and output (a pseudo-terminal or pipes from the BBS).
// No telnet here: the BBS handles it. End of input, EIO/EPIPE and SIGHUP are lost carrier.
#include <termios.h>

#include "door/link.h"
#include "host/fdio.h"

namespace {

class StdioLink : public FdLink {
 public:
  StdioLink(int inFd, int outFd) : FdLink(inFd, outFd, false) {
    in_flags_ = host::GetStatusFlags(inFd);
    out_flags_ = host::GetStatusFlags(outFd);
    // A terminal arrives in cooked mode (echo, line editing, CR/LF translation).
    raw_ = host::IsTerminal(inFd) && host::MakeRawTerminal(inFd, &saved_);
    host::SetNonBlocking(inFd);
    host::SetNonBlocking(outFd);
  }
  ~StdioLink() override { StdioLink::Close(); }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    FlushPending();
    if (raw_) host::RestoreTerminal(read_fd_, saved_);
    // The descriptors are shared with the BBS: put their flags back as we found them.
    host::SetStatusFlags(read_fd_, in_flags_);
    host::SetStatusFlags(write_fd_, out_flags_);
  }

 private:
  termios saved_{};
  bool raw_ = false;
  bool closed_ = false;
  int in_flags_ = -1, out_flags_ = -1;
};

}  // namespace

std::unique_ptr<FdLink> MakeStdioLink(int inFd, int outFd) {
  return std::make_unique<StdioLink>(inFd, outFd);
}
