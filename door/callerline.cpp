#include "door/callerline.h"

#include "door/caller.h"
#include "door/doorconfig.h"
#include "door/exit.h"
#include "door/local.h"
#include "door/stopreport.h"
#include "host/clock.h"
#include "host/fdio.h"
#include "host/serialport.h"
#include "host/signals.h"
#include "host/wait.h"

namespace {

std::unique_ptr<FdLink> caller_link;
int64_t caller_link_opened_ms = 0;

// Keys typed at the BBS before the door started (the Enter after a menu choice) are not
// answers to anything the door asks: what the line holds when it is taken over is dropped.
void NewCallerLink(std::unique_ptr<FdLink> link) {
  caller_link = std::move(link);
  caller_link_opened_ms = host::TheClock().MonotonicMs();
  caller_link->DiscardWaitingInput();
}

// The BBS's keys can still be on their way when the door starts (the Enter after a menu
// choice came 185 ms late on one): what arrives in the first moment is dropped as well,
// before anything that asks for a key is drawn. A line that cannot be read by then stops
// start-up, before the caller's visit is counted.
// The benchmark builds a copy of the door with no settle, to time the door's own work.
#ifndef DM_CALLER_SETTLE_MS
#define DM_CALLER_SETTLE_MS 300
#endif
constexpr int kSettleMs = DM_CALLER_SETTLE_MS;

}  // namespace

FdLink* CallerLink() { return caller_link.get(); }

std::unique_ptr<FdLink> ReleaseCallerLink() { return std::move(caller_link); }

void OpenStdioLink() {
  if (!caller_link) NewCallerLink(MakeStdioLink(0, 1));
}

void SettleCallerLine() {
  if (!caller_link || LocalLogon) return;
  // His screen is cleared at once: the caller sees the door has started while it waits.
  DoorClearScreen();
  DoorFlush();
  const int64_t until = caller_link_opened_ms + kSettleMs;
  for (int64_t now; !caller_link->Lost() && (now = host::TheClock().MonotonicMs()) < until;) {
    if (host::HangupSignalled() || host::TerminateSignalled()) EndProgram();
    host::TheWaiter().WaitReadable({caller_link->Descriptor()}, static_cast<int>(until - now));
    caller_link->DiscardWaitingInput();
  }
  if (caller_link->Lost())
    StartMessageAndEnd("ERROR: The caller's line cannot be read (" + caller_link->LostReason() + ")!");
}

void OpenOptionLink(const StartupOptions& options) {
  if (caller_link) return;
  if (options.SocketFd >= 0) {
    NewCallerLink(options.Raw ? MakeRawSocketLink(options.SocketFd) : MakeTelnetLink(options.SocketFd));
  } else if (!options.Connect.empty()) {
    std::string why;
    int fd = ConnectToBbs(options.Connect, kConnectTimeoutMs, &why);
    if (fd < 0) StartMessageAndEnd("ERROR: Unable to connect to '" + options.Connect + "' (" + why + ")!");
    NewCallerLink(options.Raw ? MakeRawSocketLink(fd, true) : MakeTelnetLink(fd, true));
  }
}

// Port 0 is the only local call: BBSes name any line by a port (Maximus writes COM7: for a
// caller on descriptor 7), and one taken as local would give that caller the console.
bool RemoteSerialCall() {
  if (DropLine.FromDoor32) return DropLine.CommType == 1;
  return CallerInfo.ComPort != 0;
}

bool Door32SerialHandle() {
  return DropLine.FromDoor32 && DropLine.CommType == 1 && DropLine.Handle >= 0 && host::IsTerminal(DropLine.Handle);
}

std::string SerialCallStopText() {
  const std::string where =
      DropLine.FromDoor32 ? std::string("a serial line without a handle") : "serial port COM" + std::to_string(CallerInfo.ComPort);
  return "ERROR: The drop file puts the caller on " + where +
         "; start the door with --stdio (the BBS's standard input and output), --socket FD, --connect HOST:PORT "
         "or --device PATH!";
}

// DOOR32.SYS comm type 0 is "local", but Synchronet (Standard I/O) and WWIV write it for
// every caller on their pseudo-terminal: taken as a local call, the caller would have the
// console and the sysop's keys.
bool Door32SaysLocal() { return DropLine.FromDoor32 && DropLine.CommType == 0; }

std::string Door32LocalStopText() {
  return "ERROR: DOOR32.SYS comm type 0 does not tell where the caller is (BBSes write it for a caller on "
         "their pseudo-terminal); start the door with --stdio, --socket FD or --connect HOST:PORT, or /L for a "
         "local logon!";
}

void OpenCallerLink(const StartupOptions& options) {
  const int32_t speed = DoorConfig.LockedSpeed != 0 ? DoorConfig.LockedSpeed : CallerInfo.ConnectSpeed;
  int serialFd = -1;
  // An option on the command line wins over whatever the drop file says about the line.
  if (options.Stdio) {
    if (!caller_link) NewCallerLink(MakeStdioLink(0, 1));
    Door.ForceRemote = true;
  } else if (options.SocketFd >= 0 || !options.Connect.empty()) {
    OpenOptionLink(options);
    Door.ForceRemote = true;
  } else if (DropLine.FromDoor32 && DropLine.CommType == 2) {
    if (!host::IsSocket(DropLine.Handle))
      StartMessageAndEnd("ERROR: DOOR32.SYS names socket handle " + std::to_string(DropLine.Handle) +
                   ", which is not an open socket! Use --stdio or --socket.");
    NewCallerLink(options.Raw ? MakeRawSocketLink(DropLine.Handle) : MakeTelnetLink(DropLine.Handle));
    Door.ForceRemote = true;
  } else if (!options.Device.empty() && RemoteSerialCall()) {
    std::string why;
    int fd = host::OpenSerialDevice(options.Device, speed, &why);
    if (fd < 0) StartMessageAndEnd("ERROR: Unable to open serial device '" + options.Device + "' (" + why + ")!");
    NewCallerLink(MakeSerialLink(fd));
    serialFd = fd;
  } else if (Door32SerialHandle()) {
    // The BBS's own open serial line, handed over as the handle.
    if (!host::ConfigureSerial(DropLine.Handle, speed))
      StartMessageAndEnd("ERROR: DOOR32.SYS names serial handle " + std::to_string(DropLine.Handle) +
                   ", which is not an open serial device! Use --device.");
    NewCallerLink(MakeSerialLink(DropLine.Handle));
    serialFd = DropLine.Handle;
  } else if (RemoteSerialCall()) {
    // A modem line on Linux is always named by hand. Without a link the caller is on our
    // standard input and output (BBSes write COM1 for a caller on their pseudo-terminal), and
    // a serial device opened on a guess would leave that line to the local console's keys.
    StopRouting.StdoutMayBeCaller = true;
    StartMessageAndEnd(SerialCallStopText());
  } else if (Door32SaysLocal()) {
    StopRouting.StdoutMayBeCaller = true;
    StartMessageAndEnd(Door32LocalStopText());
  }
  if (!caller_link) return;
  const bool hadConsole = HasLocalTerminal();
  Door.Link = caller_link.get();
  // A console on the line's own terminal is dropped now, and gives the terminal back in the
  // mode it found it in: the line's mode goes back on top.
  if (hadConsole && !HasLocalTerminal() && serialFd >= 0) host::ConfigureSerial(serialFd, speed);
}
