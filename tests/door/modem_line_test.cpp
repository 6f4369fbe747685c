// The serial link on a port with real modem lines (the stand-in of tests/support/modem_port):
// what the door sets on the line, carrier as DCD, and DTR kept up at close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "door/caller.h"
#include "door/console.h"
#include "door/exit.h"
#include "door/guard.h"
#include "door/link.h"
#include "host/serialport.h"
#include "host/signals.h"
#include "tests/support/door_fixture.h"
#include "tests/support/modem_port.h"
#include "host/seams.h"

namespace {

class ModemLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Seam.Hangup = false;
    host::Seam.Terminate = false;
  }
  // Opens the port as start-up does and puts the serial link on it.
  std::unique_ptr<FdLink> OpenLink(int32_t bps = 9600) {
    std::string why;
    int fd = host::OpenSerialDevice("/dev/ttyUSB3", bps, &why);
    EXPECT_GE(fd, 0) << why;
    return fd < 0 ? nullptr : MakeSerialLink(fd);
  }
  ModemPort port;
};

TEST_F(ModemLineTest, OpenSetsRaw8N1WithHardwareFlowNoHangupAndRaisesDtrAndRts) {
  auto link = OpenLink(9600);
  ASSERT_TRUE(link);
  ASSERT_EQ(port.Opened(), std::vector<std::string>{"/dev/ttyUSB3"});
  EXPECT_TRUE(port.OpenFlags() & O_NONBLOCK);  // a port without carrier must not hold the open
  EXPECT_TRUE(port.OpenFlags() & O_NOCTTY);
  ASSERT_TRUE(port.SettingsWritten());
  const termios& t = port.Settings();
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & HUPCL);  // the port started with it set
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  EXPECT_TRUE(t.c_cflag & CREAD);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(port.Lines() & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS);
  link->Close();
}

TEST_F(ModemLineTest, CarrierIsDcdWhileTheLineStaysOpen) {
  auto link = OpenLink();
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->HasModemLines());
  EXPECT_TRUE(link->CarrierPresent());
  port.SetCarrier(false);  // the modem's far end hung up; the port itself is still open
  EXPECT_FALSE(link->CarrierPresent());
  port.SetCarrier(true);
  EXPECT_TRUE(link->CarrierPresent());
  link->Close();
}

TEST_F(ModemLineTest, CloseKeepsDtrUpForTheBbsAndLowersRts) {
  auto link = OpenLink();
  ASSERT_TRUE(link);
  for (uint8_t b : std::string("bye")) link->SendByte(b);
  link->Close();
  EXPECT_TRUE(port.Closed());
  char got[8] = {};
  EXPECT_EQ(read(port.Master(), got, sizeof got), 3);  // flushed before the close
  EXPECT_EQ(std::string(got, 3), "bye");
  EXPECT_TRUE(port.Lines() & TIOCM_DTR);
  EXPECT_FALSE(port.Lines() & TIOCM_RTS);
}

TEST_F(ModemLineTest, CallerHangingUpMidWaitEndsTheCallWithinASecond) {
  DoorTestEnv env;
  env.link.HangUpWhenDone(false);
  MarkStartTime();
  Door.Guard = &DoorGuard();
  auto link = OpenLink();
  ASSERT_TRUE(link);
  Door.Link = link.get();
  // The look at the start of the wait finds the caller; the next one finds DCD gone, with
  // no byte and no end of input to wake the wait.
  port.DropCarrierAtLook(2);
  const int64_t start = env.clock.MonotonicMs();
  EXPECT_THROW(DoorReadKey(), ProgramEnd);
  const int64_t waited = env.clock.MonotonicMs() - start;
  EXPECT_TRUE(env.ScreenHas("Loss of Carrier Detected!  Returning to BBS!"));
  EXPECT_GE(port.Looks(), 2);
  EXPECT_LE(waited, 2000);
  Door.Link = &env.link;
  link->Close();
}

}  // namespace
