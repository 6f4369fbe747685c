// The caller on a serial device (a modem line). Carrier is DCD.
#include "door/link.h"
#include "host/fdio.h"
#include "host/serialport.h"

namespace {

class SerialDeviceLink : public FdLink {
 public:
  // A descriptor handed over by the BBS (DOOR32.SYS) is usually blocking, and its flags are
  // shared with the BBS: reads and writes here must never block, and the flags go back as
  // they came.
  explicit SerialDeviceLink(int fd) : FdLink(fd, fd, false), flags_(host::GetStatusFlags(fd)) {
    host::SetNonBlocking(fd);
  }
  ~SerialDeviceLink() override { SerialDeviceLink::Close(); }

  void Close() override {
    if (read_fd_ < 0) return;
    FlushPending();
    host::SetStatusFlags(read_fd_, flags_);
    // DTR stays raised (HUPCL is clear), so the modem keeps the call for the BBS.
    host::CloseSerialDevice(read_fd_);
    read_fd_ = write_fd_ = -1;
    lost_ = true;
  }

 protected:
  bool HasModemLines() const override { return true; }
  bool LineCarrier() override { return read_fd_ >= 0 && host::SerialCarrier(read_fd_); }

 private:
  int flags_;
};

}  // namespace

std::unique_ptr<FdLink> MakeSerialLink(int fd) { return std::make_unique<SerialDeviceLink>(fd); }
