// The sysop console: the two status rows, the function keys, chat and the drop to a shell.
#pragma once
#include <string>

struct SysopState {
  std::string StatusTitle;
  bool HelpMode = false;
  bool InChat = false;
};
extern SysopState Sysop;
