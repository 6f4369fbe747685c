#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "door/exit.h"
#include "door/link.h"
#include "host/serialport.h"
#include "host/signals.h"
#include "host/seams.h"

namespace {

// Stops at the first moment nothing is ready and does not wait, so it suits sockets and pipes,
// where written bytes are readable at once. Polling also consumes protocol and flow-control bytes,
// so an empty result can still have changed the link's state.
std::string Drain(SerialLink& link) {
  std::string got;
  while (link.ByteReady()) got += static_cast<char>(link.ReadByte());
  return got;
}

// A short write counts as a failure. ASSERT_EQ returns only from this helper, so the calling test
// carries on after it.
void WriteAll(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// Everything readable on fd right now.
std::string ReadAvailable(int fd) {
  std::string got;
  char buf[4096];
  // Without O_NONBLOCK the read after the last byte would block for more. The old flags go back
  // afterwards because later reads of the same descriptor, as in ReadExactly, may need to block.
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  fcntl(fd, F_SETFL, flags);
  return got;
}

// Blocks until n bytes are in, and returns fewer only at end of file or on an error. Each read is
// capped at what is still missing, so bytes after the n-th stay in the descriptor.
std::string ReadExactly(int fd, size_t n) {
  std::string got;
  char buf[4096];
  while (got.size() < n) {
    ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, static_cast<size_t>(r));
  }
  return got;
}

// Waits for an event that comes at once on any machine; only a test gone wrong waits this
// long, and then fails instead of hanging.
constexpr int kNeverMs = 60000;

// Takes the caller's bytes as they arrive until done() holds, waiting in poll() between.
std::string DrainUntil(FdLink& link, const std::function<bool(const std::string&)>& done) {
  // The condition is tested before each poll, so input that already satisfies it costs no wait.
  // Terminal input needs this, since it can arrive a moment after the write to the master.
  std::string got = Drain(link);
  while (!done(got)) {
    pollfd p{link.Descriptor(), POLLIN, 0};
    if (poll(&p, 1, kNeverMs) <= 0) {
      ADD_FAILURE() << "nothing more arrived; got \"" << got << "\"";
      break;
    }
    got += Drain(link);
  }
  return got;
}

// Kept as a separate string because a hex escape takes in every hex digit after it: "\xffB" would
// be read as one oversized escape, not as 255 followed by B.
const std::string kIac = "\xff";

class TelnetLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::InstallDoorSignals();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    link = MakeTelnetLink(fds[0]);
  }
  // The link goes first, since destroying it still works on the descriptor. It leaves the
  // descriptor open, so the fixture closes both ends; -1 marks one that a test has closed already.
  void TearDown() override {
    link.reset();
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
  int fds[2] = {-1, -1};
  std::unique_ptr<FdLink> link;
};

// One link serves all the cases, so decoder state carries from one to the next and a sequence left
// open would spoil the case after it. Commands differ in length: 0xfb and 0xfe take an option byte
// with them, 0xf1 and 0xf6 stand alone. A, ff fb 01, B, ff fe 03, C therefore comes out as ABC.
TEST_F(TelnetLinkTest, IncomingProtocolIsTakenOut) {
  struct Case {
    const char* Label;
    std::string Wire;
    std::string Caller;
  } cases[] = {
      {"IAC IAC is one 255 byte", "A" + kIac + kIac + "B", "A\xff" "B"},
      {"option negotiation is consumed", "A" + kIac + "\xfb\x01" + "B" + kIac + "\xfe\x03" + "C", "ABC"},
      {"two-byte commands are consumed", "A" + kIac + "\xf1" + "B" + kIac + "\xf6" + "C", "ABC"},
      {"subnegotiation is consumed, 255 inside it too",
       "A" + kIac + "\xfa\x18\x00VT100" + kIac + kIac + "x" + kIac + "\xf0" + "B", "AB"},
      {"CR NUL is one CR", "A\r" + std::string(1, '\0') + "B", "A\rB"},
      {"CR LF is one CR", "A\r\nB", "A\rB"},
      {"a bare LF stays", "A\nB", "A\nB"},
      {"CR CR LF is two CRs", "\r\r\n", "\r\r"},
      {"CR then IAC IAC", "\r" + kIac + kIac, "\r\xff"},
  };
  for (const Case& c : cases) {
    WriteAll(fds[1], c.Wire);
    EXPECT_EQ(Drain(*link), c.Caller) << c.Label;
  }
}

// Every break falls inside a sequence, so the decoder has to remember where it was. The CR is
// delivered at once and the LF opening the next piece is dropped; two lone 255s make one 255 byte;
// ff, fd, 01 vanishes before Z; and the subnegotiation spread over four pieces vanishes before W.
TEST_F(TelnetLinkTest, ProtocolSplitAcrossReadsIsStillDecoded) {
  const std::string pieces[] = {"X\r", "\nY", kIac, kIac, kIac, "\xfd", "\x01Z", kIac + "\xfa", "\x1f", kIac, "\xf0W"};
  std::string got;
  for (const std::string& p : pieces) {
    WriteAll(fds[1], p);
    got += Drain(*link);
  }
  EXPECT_EQ(got, "X\rY\xffZW");
}

// Only 255 is altered on the way out; CR LF passes as it is.
TEST_F(TelnetLinkTest, OutgoingIacIsDoubledAndNothingGoesOutBeforeTheFlush) {
  for (uint8_t b : std::string("a\xff" "b\r\n")) link->SendByte(b);
  EXPECT_EQ(ReadAvailable(fds[1]), "");
  link->Flush();
  EXPECT_EQ(ReadAvailable(fds[1]), "a\xff\xff" "b\r\n");
}

// The caller's XON/XOFF work over telnet as on any line: taken out of the input, XOFF holds
// output, XON or any other byte lifts the hold; telnet commands around them change nothing.
TEST_F(TelnetLinkTest, XonXoffAreConsumedAndHoldOutput) {
  struct Step {
    const char* Label;
    std::string Wire;
    std::string Caller;  // bytes the game gets
    bool Held;
  } steps[] = {
      {"XOFF holds", "\x13", "", true},
      {"XON lifts", "\x11", "", false},
      {"XOFF after a telnet command", kIac + "\xf1" + "\x13", "", true},
      {"a telnet command alone keeps the hold", kIac + "\xfb\x01", "", true},
      {"XON after a CR: the CR is the caller's", "\r\x11", "\r", false},
      {"XOFF then a key: the key lifts the hold", "\x13k", "k", false},
      {"IAC IAC is a caller's byte and lifts the hold", "\x13" + kIac + kIac, "\xff", false},
  };
  // The order of the steps matters, since each starts with the hold the one before left: the
  // fourth proves that a telnet command keeps the hold only because the third set it.
  for (const Step& st : steps) {
    WriteAll(fds[1], st.Wire);
    EXPECT_EQ(Drain(*link), st.Caller) << st.Label;
    EXPECT_EQ(link->OutputHeld(), st.Held) << st.Label;
  }
}

// Text sent whole goes out as sent byte by byte: every 255 doubled, wherever it stands.
TEST_F(TelnetLinkTest, TextSentWholeHasEvery255Doubled) {
  const struct {
    std::string Text, Wire;
  } cases[] = {
      {"\xff", "\xff\xff"},
      {"\xff\xff", "\xff\xff\xff\xff"},
      {"a\xff", "a\xff\xff"},
      {"\xff" "b", "\xff\xff" "b"},
      {"ab\xff\xff" "c\xff" "d", "ab\xff\xff\xff\xff" "c\xff\xff" "d"},
      {"no byte to double\r\n", "no byte to double\r\n"},
  };
  for (const auto& c : cases) {
    link->SendBytes(reinterpret_cast<const uint8_t*>(c.Text.data()), c.Text.size());
    EXPECT_EQ(ReadAvailable(fds[1]), "") << c.Wire;
    link->Flush();
    EXPECT_EQ(ReadAvailable(fds[1]), c.Wire);
  }
}

TEST_F(TelnetLinkTest, LargeOutputArrivesWholeAndInOrder) {
  std::string want;
  for (int i = 0; i < 100000; ++i) want += static_cast<char>('A' + i % 23);
  std::string got;
  std::thread reader([&] { got = ReadExactly(fds[1], want.size()); });
  for (uint8_t b : want) link->SendByte(b);
  link->Flush();
  reader.join();
  EXPECT_TRUE(got == want);
  EXPECT_FALSE(link->Lost());
  // The same sent whole, larger than one write's buffer, with 255s at its edges.
  const std::string whole = "\xff" + want + "\xff";
  std::thread again([&] { got = ReadExactly(fds[1], whole.size() + 2); });
  link->SendBytes(reinterpret_cast<const uint8_t*>(whole.data()), whole.size());
  link->Flush();
  again.join();
  EXPECT_TRUE(got == "\xff\xff" + want + "\xff\xff");
  EXPECT_FALSE(link->Lost());
}

TEST_F(TelnetLinkTest, ClosedConnectionIsLostCarrierAndWritesAreDropped) {
  EXPECT_TRUE(link->CarrierPresent());
  close(fds[1]);
  // Tells TearDown not to close the number again, as it could by then belong to another
  // descriptor.
  fds[1] = -1;
  EXPECT_FALSE(link->CarrierPresent());
  EXPECT_EQ(link->Descriptor(), -1);  // nothing left to wait on
  link->SendByte('x');
  link->Flush();  // must neither raise SIGPIPE nor block
  EXPECT_TRUE(link->Lost());
}

// Here nothing asks about the carrier before the write, so the loss has to be noticed on the
// output path.
TEST_F(TelnetLinkTest, WriteToAResetConnectionIsLostCarrier) {
  close(fds[1]);
  fds[1] = -1;
  link->SendByte('x');
  link->Flush();
  EXPECT_TRUE(link->Lost());
  EXPECT_FALSE(link->CarrierPresent());
}

TEST_F(TelnetLinkTest, CloseLeavesTheConnectionToTheBbs) {
  link->SendByte('q');
  // No Flush comes before this: Close itself sends what is queued.
  link->Close();
  EXPECT_EQ(ReadAvailable(fds[1]), "q");
  // Still connected both ways: no shutdown happened.
  ASSERT_EQ(send(fds[0], "z", 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(ReadAvailable(fds[1]), "z");
  WriteAll(fds[1], "y");
  char c = 0;
  EXPECT_EQ(recv(fds[0], &c, 1, 0), 1);
  EXPECT_EQ(c, 'y');
}

class StdioPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::InstallDoorSignals();
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    link = MakeStdioLink(in[0], out[1]);
  }
  void TearDown() override {
    link.reset();
    for (int fd : {in[0], in[1], out[0], out[1]})
      if (fd >= 0) close(fd);
  }
  void CloseFd(int& fd) {
    close(fd);
    fd = -1;
  }
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  std::unique_ptr<FdLink> link;
};

TEST_F(StdioPipeTest, BytesPassUnchangedWithoutTelnet) {
  WriteAll(in[1], "a\xff\r\n\x1b[A");
  EXPECT_EQ(Drain(*link), "a\xff\r\n\x1b[A");
  for (uint8_t b : std::string("\xff\r\n")) link->SendByte(b);
  link->Flush();
  EXPECT_EQ(ReadAvailable(out[0]), "\xff\r\n");
}

TEST_F(StdioPipeTest, XonXoffAreConsumedAndHoldOutput) {
  WriteAll(in[1], "\x13");
  // This call is what reads the XOFF. It returns false because the byte is not the game's, yet it
  // sets the hold.
  EXPECT_FALSE(link->ByteReady());
  EXPECT_TRUE(link->OutputHeld());
  WriteAll(in[1], "\x11");
  EXPECT_FALSE(link->ByteReady());
  EXPECT_FALSE(link->OutputHeld());
  WriteAll(in[1], "\x13k");
  EXPECT_TRUE(link->ByteReady());
  EXPECT_FALSE(link->OutputHeld());  // any other byte lifts the hold
  EXPECT_EQ(Drain(*link), "k");
}

TEST_F(StdioPipeTest, HeldOutputWaitsForXon) {
  // Tells the caller's side when the flush has come to wait under the hold.
  struct HeldWaitSeen : WaitGuard {
    void BeginWait() override {}
    void IdleTick() override {}
    bool OutputWait(int64_t, bool held) override {
      if (held) seen = true;
      return true;
    }
    std::atomic<bool> seen{false};
  } guard;
  WaitGuard* before = Door.Guard;
  Door.Guard = &guard;
  WriteAll(in[1], "\x13");
  EXPECT_FALSE(link->ByteReady());
  link->SendByte('h');
  // Starts as something other than the expected empty string, so the check below passes only if
  // the thread has really looked.
  std::string whileHeld = "not looked at";
  std::atomic<bool> flushed{false};
  // The main thread sits inside Flush, so the XON must come from a second one. It also means Flush
  // has to read input while it waits, or it would never see the XON.
  std::thread caller([&] {
    pollfd none{-1, 0, 0};
    // A poll on no descriptors is a one-millisecond sleep. The loop also ends when the flush has
    // returned without waiting, so a broken hold fails the test at once and not after a minute.
    for (int waited = 0; !guard.seen && !flushed && waited < kNeverMs; ++waited) poll(&none, 0, 1);
    whileHeld = ReadAvailable(out[0]);
    WriteAll(in[1], "\x11");
  });
  link->Flush();
  flushed = true;
  caller.join();
  Door.Guard = before;
  EXPECT_TRUE(guard.seen);
  EXPECT_EQ(whileHeld, "");  // nothing went out while held
  EXPECT_EQ(ReadAvailable(out[0]), "h");
}

// Held output must not wait for an XON that can no longer come: the flush meets the end of input,
// marks the line lost and drops the byte.
TEST_F(StdioPipeTest, HeldOutputIsDroppedWhenCarrierGoes) {
  WriteAll(in[1], "\x13");
  EXPECT_FALSE(link->ByteReady());
  link->SendByte('h');
  CloseFd(in[1]);
  link->Flush();
  EXPECT_TRUE(link->Lost());
  EXPECT_EQ(ReadAvailable(out[0]), "");
}

TEST_F(StdioPipeTest, FullRingDropsNewBytes) {
  std::string sent;
  for (int i = 0; i < 1500; ++i) sent += static_cast<char>('a' + i % 26);
  WriteAll(in[1], sent);
  std::string got = Drain(*link);
  // The surplus is read from the pipe and thrown away, not left there; otherwise Drain would go on
  // to collect all 1500 bytes. The next check shows that the oldest bytes are the ones kept.
  EXPECT_EQ(got.size(), kReceiveRingSize - 1);
  EXPECT_EQ(got, sent.substr(0, kReceiveRingSize - 1));
  EXPECT_EQ(link->ReadByte(), -1);
}

TEST_F(StdioPipeTest, EndOfInputIsLostCarrier) {
  EXPECT_TRUE(link->CarrierPresent());
  WriteAll(in[1], "last");
  CloseFd(in[1]);
  EXPECT_EQ(Drain(*link), "last");  // what came before the end is still delivered
  EXPECT_FALSE(link->CarrierPresent());
  EXPECT_EQ(link->Descriptor(), -1);
}

TEST_F(StdioPipeTest, BrokenPipeIsLostCarrierNotDeath) {
  CloseFd(out[0]);
  link->SendByte('x');
  link->Flush();
  EXPECT_TRUE(link->Lost());
  EXPECT_FALSE(link->CarrierPresent());
}

TEST_F(StdioPipeTest, HangupSignalIsLostCarrier) {
  host::Seam.Hangup = true;
  host::Seam.Terminate = false;
  EXPECT_FALSE(link->CarrierPresent());
  link->SendByte('x');
  link->Flush();
  EXPECT_EQ(ReadAvailable(out[0]), "");
}

TEST_F(StdioPipeTest, OutputThatCannotGoOutWithinItsBudgetIsDropped) {
  // Fill the pipe so the far end looks stuck.
  fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
  std::string block(4096, 'f');
  while (write(out[1], block.data(), block.size()) > 0) {
  }
  // The flush gives up after 50 ms and discards the byte. The filler is all 'f', so an 'x' in the
  // pipe could only come from the link.
  link->SetSendBudgetMs(50);
  link->SendByte('x');
  link->Flush();
  EXPECT_FALSE(link->Lost());  // a slow caller is not a lost caller
  std::string got = ReadAvailable(out[0]);
  EXPECT_EQ(got.find('x'), std::string::npos);
}

// Fills the pipe so the far end looks as if it reads nothing.
void FillPipe(int fd) {
  // Non-blocking, so that the loop ends when the pipe is full; a blocking write would hang there.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
}

TEST_F(StdioPipeTest, OutputThatMakesNoProgressForTheStallLimitIsLostCarrier) {
  // Three writes of 200 ms each against a limit of 500 ms: the waits add up.
  FillPipe(out[1]);
  link->SetSendBudgetMs(200);
  link->SetStallLimitMs(500);
  // Each flush uses up its 200 ms and drops its byte, but the stalled time is carried over: 200
  // and 400 stay under 500, and 600 is past it.
  for (int write = 1; write <= 3; ++write) {
    link->SendByte('x');
    link->Flush();
    EXPECT_EQ(link->Lost(), write == 3) << write;
  }
  EXPECT_FALSE(link->CarrierPresent());
  // Written to a gone line, output is dropped at once.
  link->SendByte('y');
  link->Flush();
}

TEST_F(StdioPipeTest, AnyProgressStartsTheStallCountAgain) {
  // Two stalled writes (400 ms), then the caller reads and the next write goes out; two more
  // stalled writes must count from nothing again.
  FillPipe(out[1]);
  link->SetSendBudgetMs(200);
  link->SetStallLimitMs(500);
  for (int write = 1; write <= 6; ++write) {
    // Writes 3 and 6 find room. If write 3 did not clear the count, write 4 would bring it to 600
    // ms, past the limit of 500, and the line would be lost.
    const bool reads = write % 3 == 0;
    if (reads) ReadAvailable(out[0]);
    link->SendByte('x');
    link->Flush();
    if (reads) FillPipe(out[1]);
    EXPECT_FALSE(link->Lost()) << write;
  }
}

// A guard that notes every pass of an output wait and answers from a script.
struct WaitWatcher : public WaitGuard {
  void BeginWait() override {}
  void IdleTick() override {}
  bool OutputWait(int64_t stalledMs, bool held) override {
    // Noted before onPass runs, so a pass that ends in an exception is counted too.
    passes.push_back({stalledMs, held});
    if (onPass) onPass();
    // The answer turns false on pass number giveUpAt: with 1 the first pass gives up, with 2 the
    // first says go on and the second gives up.
    return static_cast<int>(passes.size()) < giveUpAt;
  }
  std::vector<std::pair<int64_t, bool>> passes;
  int giveUpAt = 1;
  std::function<void()> onPass;
};

// Restores the guard from the destructor, so it also happens when an ASSERT returns early or an
// exception passes. Declare it after the guard it installs, so that it is destroyed first.
struct GuardInstalled {
  explicit GuardInstalled(WaitGuard* g) : saved(Door.Guard) { Door.Guard = g; }
  ~GuardInstalled() { Door.Guard = saved; }
  WaitGuard* saved;
};

TEST_F(StdioPipeTest, EveryWaitForOutputAsksTheGuardWhichMayGiveItUp) {
  struct Case {
    const char* What;
    bool Xoff;
  } cases[] = {{"a full line", false}, {"the caller's XOFF", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    link = MakeStdioLink(in[0], out[1]);
    ReadAvailable(out[0]);
    if (c.Xoff) {
      WriteAll(in[1], "\x13");
      EXPECT_FALSE(link->ByteReady());
    } else {
      FillPipe(out[1]);
    }
    WaitWatcher guard;
    guard.giveUpAt = 2;
    GuardInstalled installed(&guard);
    link->SendByte('h');
    link->Flush();
    // Two passes a slice of waiting apart; the second answer gave the wait up.
    ASSERT_EQ(guard.passes.size(), 2u);
    EXPECT_EQ(guard.passes[1].first - guard.passes[0].first, FdLink::kWaitSliceMs);
    EXPECT_EQ(guard.passes[1].second, c.Xoff);
    EXPECT_FALSE(link->Lost());
    // In the XOFF case this lifts the hold, so the next flush would send an 'h' that was still
    // queued. In the other case the byte is merely consumed.
    WriteAll(in[1], "\x11");
    EXPECT_FALSE(link->ByteReady());
    link->Flush();
    EXPECT_EQ(ReadAvailable(out[0]).find('h'), std::string::npos);  // dropped
  }
}

TEST_F(StdioPipeTest, AGuardThatEndsTheRunMidWaitLeavesItsMessageForTheExit) {
  WriteAll(in[1], "\x13");
  EXPECT_FALSE(link->ByteReady());
  link->SendByte('a');
  WaitWatcher guard;
  // High enough that the wait can end only through the exception, not through the guard's answer.
  guard.giveUpAt = 100;
  guard.onPass = [&] {
    // The expiry message is written from inside the wait; it cannot flush from there.
    link->SendByte('b');
    link->Flush();
    throw ProgramEnd{};
  };
  {
    GuardInstalled installed(&guard);
    EXPECT_THROW(link->Flush(), ProgramEnd);
  }
  // A single pass shows that the nested Flush returned without a wait of its own; such a wait
  // would have called the guard, and so onPass, again. Both bytes stay queued in order, and "ab"
  // goes out once the hold is lifted.
  EXPECT_EQ(guard.passes.size(), 1u);
  EXPECT_EQ(ReadAvailable(out[0]), "");
  WriteAll(in[1], "\x11");
  EXPECT_FALSE(link->ByteReady());
  link->Flush();
  EXPECT_EQ(ReadAvailable(out[0]), "ab");
}

TEST_F(StdioPipeTest, CloseRestoresTheDescriptorFlags) {
  // O_NONBLOCK belongs to the open file description, which other holders of the descriptor share,
  // so leaving it set would change their reads as well.
  EXPECT_TRUE(fcntl(in[0], F_GETFL) & O_NONBLOCK);
  link.reset();  // destroying the link closes it
  EXPECT_FALSE(fcntl(in[0], F_GETFL) & O_NONBLOCK);
  int in2[2];
  ASSERT_EQ(pipe(in2), 0);
  int before = fcntl(in2[0], F_GETFL);
  auto l = MakeStdioLink(in2[0], in2[1]);
  EXPECT_NE(fcntl(in2[0], F_GETFL), before);  // non-blocking while the door runs
  l->Close();
  EXPECT_EQ(fcntl(in2[0], F_GETFL), before);
  close(in2[0]);
  close(in2[1]);
}

// The link gets the slave side or opens it by name; the test holds the master and acts as the far
// end of the line.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::InstallDoorSignals();
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  }
  void TearDown() override {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  int master = -1, slave = -1;
  char name[256] = {};
};

TEST_F(PtyTest, StdioTerminalIsRawWhileTheDoorRunsAndRestoredAfter) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);
  auto link = MakeStdioLink(slave, slave);
  termios during{};
  ASSERT_EQ(tcgetattr(slave, &during), 0);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(during.c_oflag & OPOST);

  // No echo, no translation either way.
  WriteAll(master, "k\r");
  // In the terminal's usual mode this would fail twice over: input is held back until a line ends,
  // and ICRNL turns the CR into LF.
  EXPECT_EQ(DrainUntil(*link, [](const std::string& got) { return got.size() >= 2; }), "k\r");
  for (uint8_t b : std::string("a\nb")) link->SendByte(b);
  link->Flush();
  // Echo would put the typed k in front, and output processing would usually send LF as CR LF,
  // making the first three bytes "a\r\n".
  EXPECT_EQ(ReadExactly(master, 3), "a\nb");

  link->Close();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// Output as the BBS hands it: the same open terminal as input under a second number, or a file
// of its own (a pipe). Each is non-blocking while the door runs and blocking again after,
// and a pipe gets its flags back even when the terminal has hung up.
TEST_F(PtyTest, StdioOutputFlagsAreHandedBackWhetherOrNotItIsTheTerminal) {
  for (bool pipeOut : {false, true}) {
    for (bool hangUp : {false, true}) {
      const std::string label = std::string(pipeOut ? "pipe" : "second number") + (hangUp ? ", hung up" : "");
      if (master < 0) {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      }
      int p[2] = {-1, -1};
      ASSERT_EQ(pipe(p), 0);
      const int out = pipeOut ? p[1] : dup(slave);
      const int inBefore = fcntl(slave, F_GETFL), outBefore = fcntl(out, F_GETFL);
      ASSERT_FALSE((inBefore | outBefore) & O_NONBLOCK) << label;
      auto link = MakeStdioLink(slave, out);
      EXPECT_TRUE(fcntl(slave, F_GETFL) & O_NONBLOCK) << label;
      EXPECT_TRUE(fcntl(out, F_GETFL) & O_NONBLOCK) << label;
      if (hangUp) {
        close(master);
        master = -1;
        EXPECT_FALSE(link->CarrierPresent()) << label;
      }
      link->Close();
      if (pipeOut || !hangUp) {
        EXPECT_EQ(fcntl(out, F_GETFL), outBefore) << label;
      }
      if (!hangUp) {
        EXPECT_EQ(fcntl(slave, F_GETFL), inBefore) << label;
      }
      link.reset();
      close(out);
      close(p[0]);
      if (!pipeOut) close(p[1]);
      if (hangUp) {
        close(slave);
        slave = -1;
      }
    }
  }
}

TEST_F(PtyTest, StdioTerminalClosedByTheBbsIsLostCarrier) {
  auto link = MakeStdioLink(slave, slave);
  EXPECT_TRUE(link->CarrierPresent());
  close(master);
  master = -1;
  EXPECT_FALSE(link->CarrierPresent());  // EIO on the slave
}

TEST_F(PtyTest, SerialDeviceIsRaw8N1WithHardwareFlowAndNoHangupOnClose) {
  std::string why;
  int fd = host::OpenSerialDevice(name, 9600, &why);
  ASSERT_GE(fd, 0) << why;
  termios t{};
  ASSERT_EQ(tcgetattr(fd, &t), 0);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // HUPCL must be off because closing the device would otherwise drop the modem lines and hang up
  // on the caller.
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | HUPCL));
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));

  auto link = MakeSerialLink(fd);
  WriteAll(master, "hi\x13");
  // Waits on the hold and not on the text, since the XOFF never shows up among the bytes and may
  // arrive after "hi".
  EXPECT_EQ(DrainUntil(*link, [&](const std::string&) { return link->OutputHeld(); }), "hi");
  WriteAll(master, "\x11");
  EXPECT_EQ(DrainUntil(*link, [&](const std::string&) { return !link->OutputHeld(); }), "");
  EXPECT_FALSE(link->ByteReady());
  for (uint8_t b : std::string("ok\xff")) link->SendByte(b);
  link->Flush();
  EXPECT_EQ(ReadExactly(master, 3), "ok\xff");  // no telnet on a serial line
  EXPECT_TRUE(link->CarrierPresent());  // a pseudo-terminal has no DCD to drop
  close(master);
  master = -1;
  EXPECT_FALSE(link->CarrierPresent());
  link->Close();
}

TEST(SerialDevice, MissingDeviceReportsWhy) {
  std::string why;
  EXPECT_EQ(host::OpenSerialDevice("/nonexistent/ttyS9", 2400, &why), -1);
  EXPECT_FALSE(why.empty());
  // Unlike the missing path, this one can be opened; it is refused because it is not a terminal.
  EXPECT_EQ(host::OpenSerialDevice("/dev/null", 2400, &why), -1);  // not a serial device
}

TEST(ReceiveRingTest, HoldsOneLessThanItsSizeAndDropsNewBytes) {
  ReceiveRing r;
  // Bytes come back as 0 to 255, so -1 can only mean empty.
  EXPECT_EQ(r.Get(), -1);
  for (size_t i = 0; i < kReceiveRingSize - 1; ++i) EXPECT_TRUE(r.Put(static_cast<uint8_t>(i)));
  EXPECT_TRUE(r.Full());
  EXPECT_FALSE(r.Put(0xAA));
  // Values wrap at 256, hence the mask. The refused 0xAA must not turn up in place of a stored
  // byte.
  for (size_t i = 0; i < kReceiveRingSize - 1; ++i) EXPECT_EQ(r.Get(), static_cast<int16_t>(i & 0xFF));
  EXPECT_TRUE(r.Empty());
  // Wrapping round keeps order.
  for (int round = 0; round < 3; ++round) {
    // Three rounds store 2100 bytes, more than the ring has slots, so the positions must pass its
    // end at least once.
    for (int i = 0; i < 700; ++i) r.Put(static_cast<uint8_t>(i));
    for (int i = 0; i < 700; ++i) EXPECT_EQ(r.Get(), static_cast<int16_t>(i & 0xFF));
  }
}

}  // namespace
