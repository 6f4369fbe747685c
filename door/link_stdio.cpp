// The caller on our standard input and output (a pseudo-terminal or pipes from the BBS).
// No telnet here: the BBS handles it. End of input, EIO/EPIPE and SIGHUP are lost carrier.
#include <fcntl.h>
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
    // Output is normally the same open terminal as input under another number: it then
    // shows input's new flag already, and needs no call of its own.
    const int outNow = host::GetStatusFlags(outFd);
    same_open_file_ = inFd == outFd || (outNow != -1 && out_flags_ != -1 && !(out_flags_ & O_NONBLOCK) &&
                                        (outNow & O_NONBLOCK));
    if (outNow != -1 && !(outNow & O_NONBLOCK)) host::SetStatusFlags(outFd, outNow | O_NONBLOCK);
  }
  ~StdioLink() override { StdioLink::Close(); }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    FlushPending();
    // A terminal that hung up answers the BBS too with nothing but EIO: nothing set on it
    // can matter.
    const bool hungUp = raw_ && !host::RestoreTerminal(read_fd_, saved_);
    // The descriptors are shared with the BBS: put their flags back as we found them.
    if (!hungUp) host::SetStatusFlags(read_fd_, in_flags_);
    if (!hungUp || !same_open_file_) host::SetStatusFlags(write_fd_, out_flags_);
  }

 private:
  termios saved_{};
  bool raw_ = false;
  bool same_open_file_ = false;  // output is input's open terminal (or pipe) under another number
  bool closed_ = false;
  int in_flags_ = -1, out_flags_ = -1;
};

}  // namespace

std::unique_ptr<FdLink> MakeStdioLink(int inFd, int outFd) {
  return std::make_unique<StdioLink>(inFd, outFd);
}
