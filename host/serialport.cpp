#include "host/serialport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/syscalls.h"

namespace host {

namespace {
struct Rate {
  int32_t bps;
  speed_t code;
};
constexpr Rate kRates[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
};

// The modem lines, TIOCM_* bits.
int GetLines(int fd, int* lines) { return sys::Ioctl(fd, TIOCMGET, lines); }
int RaiseLines(int fd, int lines) { return sys::Ioctl(fd, TIOCMBIS, &lines); }
int LowerLines(int fd, int lines) { return sys::Ioctl(fd, TIOCMBIC, &lines); }

speed_t CodeFor(int32_t rate) {
  for (const Rate& r : kRates)
    if (r.bps == rate) return r.code;
  return B0;
}
}  // namespace

int32_t SerialRateFor(int32_t bps) {
  if (bps <= 0) return 0;
  if (bps > 115200) {
    // Above the UART's base clock only the host's own rates exist: take the highest not above.
    int32_t best = 115200;
    for (const Rate& r : kRates)
      if (r.bps <= bps) best = r.bps;
    return best;
  }
  int32_t rate = 115200 / (115200 / bps);
  // Divisor rates such as 14400 or 28800 have no host code: take the next rate below.
  int32_t best = 300;
  for (const Rate& r : kRates)
    if (r.bps <= rate) best = r.bps;
  return best;
}

bool ConfigureSerial(int fd, int32_t bps) {
  termios t{};
  if (sys::Tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | HUPCL);
  t.c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);  // XON/XOFF are the link's own business
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  int32_t rate = SerialRateFor(bps);
  if (rate != 0) {
    speed_t code = CodeFor(rate);
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
  }
  if (sys::Tcsetattr(fd, TCSANOW, &t) != 0) return false;
  // Raise DTR and RTS, as the UART driver did before every byte.
  RaiseLines(fd, TIOCM_DTR | TIOCM_RTS);  // a pseudo-terminal refuses; harmless
  return true;
}

int OpenSerialDevice(const std::string& path, int32_t bps, std::string* error) {
  int fd = sys::Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return -1;
  }
  if (!sys::Isatty(fd) || !ConfigureSerial(fd, bps)) {
    if (error) *error = "not a serial device";
    sys::Close(fd);
    return -1;
  }
  return fd;
}

bool SerialCarrier(int fd) {
  int lines = 0;
  if (GetLines(fd, &lines) != 0) return true;  // no modem lines on this device
  return (lines & TIOCM_CD) != 0;
}

void CloseSerialDevice(int fd) {
  if (fd < 0) return;
  // Lower RTS as the UART driver did; DTR stays up because HUPCL is clear.
  LowerLines(fd, TIOCM_RTS);
  sys::Close(fd);
}

}  // namespace host
