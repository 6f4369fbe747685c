// The command line: the options beginning with "--" (where the caller's line is, where the
// door's files are), --help and --version, and what is left for the configuration.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Options beginning with "--", taken out of the command line before anything else.
struct StartupOptions {
  std::vector<std::string> Args;  // what is left, in order: config file, then "/L" or an IRQ
  std::string Device;             // --device PATH: the serial device for the drop file's port
  int SocketFd = -1;              // --socket FD: a connected telnet socket from the BBS
  int SocketNamed = -1;           // the number given with --socket, whether open or not
  bool Stdio = false;             // --stdio: the caller is on fd 0 and fd 1
  std::string Connect;            // --connect HOST:PORT: a port the BBS listens on for the door
  bool Raw = false;               // --raw: no telnet layer on a socket link
  bool Console = false;           // --console: the sysop's console on the door's terminal
  std::string DropFile;           // --dropfile PATH: the drop file itself, or its folder
  std::string Dir;                // --dir PATH: the door's folder, entered before anything is read
  bool DirGiven = false;          // --dir appeared (even without a usable value)
  int16_t Node = 0;               // --node N: the node, where the drop file gives none; 0 = not given
  std::string Error;              // a stop text when an option is unknown or malformed
};
StartupOptions TakeLinkOptions(int argc, char** argv);
// --help or --version anywhere on the command line: the usage or the version on stdout, and
// true (the program then ends with nothing else done).
bool PrintInfoOption(int argc, char** argv);
// How long --connect waits for the BBS to answer.
constexpr int kConnectTimeoutMs = 5000;
