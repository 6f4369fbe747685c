// dmdoor --check: the set-up looked at as a run would find it, one line each, before any
// caller does. Nothing is written and no lock is taken.
#pragma once
#include <string>
#include <vector>

struct StartupOptions;

struct SetupReport {
  std::vector<std::string> Lines;
  bool Runs = true;  // false once anything would stop the door or play it wrongly
  void Ok(const std::string& text) { Lines.push_back("ok    " + text); }
  void Warn(const std::string& text) { Lines.push_back("warn  " + text); }
  void Fail(const std::string& text) {
    Lines.push_back("FAIL  " + text);
    Runs = false;
  }
};

// The door layer's part: the options, the folder (entered, as the run does), the
// configuration file, the drop file (read into CallerInfo) and the caller's line. What the
// realm's part can look at after it.
enum class DoorCheck { NoFolder, NoCaller, Caller };
DoorCheck CheckDoorSetup(const StartupOptions& options, SetupReport* report);
// A file of the door's folder: present, a plain file, readable and writable by this user,
// its owner. Missing is fine when the folder lets the door create it.
void CheckDoorFile(const std::string& name, SetupReport* report);
// "--check" anywhere on the command line.
bool HasCheckOption(int argc, char** argv);
