// The last step of starting a door in a forked child: exec dmdoor as a BBS names it, with the
// options first and then the test's arguments. Never returns; 127 when the exec fails.
#pragma once
#include <unistd.h>

#include <string>
#include <vector>

namespace child {

[[noreturn]] inline void ExecDoor(const std::string& door, const std::vector<std::string>& options,
                                  const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>("dmdoor")};
  for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(door.c_str(), argv.data());
  _exit(127);
}

}  // namespace child
