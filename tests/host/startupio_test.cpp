// The folder the door runs in, as the shell's return to it needs: its whole name however
// long, and nothing when the system cannot give it.
#include "host/startupio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/syscalls.h"

namespace {

struct RestoreCalls {
  ~RestoreCalls() { host::RestoreSystemCalls(); }
};

TEST(CurrentFolder, IsTheWholeNameHoweverLongAndNothingWhenTheSystemCannotSay) {
  RestoreCalls restore;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // A name longer than the first buffers: the system says each is too small.
  int asked = 0;
  host::ReplaceSystemCall<host::sys::GetcwdCall>("getcwd", [&](char* buf, size_t size) -> char* {
    ++asked;
    if (size < 16384) {
      errno = ERANGE;
      return nullptr;
    }
    return ::getcwd(buf, size);
  });
  EXPECT_EQ(host::CurrentFolder(), here);
  EXPECT_EQ(asked, 3);  // 4096, 8192, then 16384
  host::ReplaceSystemCall<host::sys::GetcwdCall>("getcwd", [](char*, size_t) -> char* {
    errno = ENOENT;  // the folder was removed under us
    return nullptr;
  });
  EXPECT_EQ(host::CurrentFolder(), "");
}

}  // namespace
