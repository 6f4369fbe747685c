// Listing a folder through the door's own small buffer: every name once, however many reads
// it takes, and an end rather than a crash when the system fails part way.
#include "host/folder.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "host/syscalls.h"
#include "tests/support/temp_dir.h"

namespace {

struct RestoreCalls {
  ~RestoreCalls() { host::RestoreSystemCalls(); }
};

std::map<std::string, int> Listed(const std::string& folder) {
  std::map<std::string, int> seen;
  host::FolderReader reader(folder);
  while (const char* name = reader.Next()) ++seen[name];
  return seen;
}

// Far more than one read's worth, with names of every length up to the longest a folder takes.
TEST(FolderReader, EveryNameComesOnceAcrossManyReads) {
  TempDir dir;
  std::map<std::string, int> made{{".", 1}, {"..", 1}};
  for (int i = 0; i < 300; ++i) {
    std::string name = std::to_string(i) + "-" + std::string(static_cast<size_t>(i % 250), 'n');
    dir.Write(name, "");
    made[name] = 1;
  }
  EXPECT_EQ(Listed(dir.Path()), made);
}

TEST(FolderReader, WhatIsNoFolderListsNothing) {
  TempDir dir;
  dir.Write("plain", "x");
  for (const std::string& path : {dir.Dir() + "missing", dir.Dir() + "plain"}) {
    host::FolderReader reader(path);
    EXPECT_FALSE(reader.IsOpen()) << path;
    EXPECT_EQ(reader.Next(), nullptr) << path;
  }
  dir.Write("only", "");
  std::map<std::string, int> one{{".", 1}, {"..", 1}, {"only", 1}, {"plain", 1}};
  EXPECT_EQ(Listed(dir.Path()), one);
}

// An interrupted read is made again; a failed one, or one the system fills with a record
// that claims more than it read, ends the listing with what came before it.
TEST(FolderReader, AFailedReadEndsTheListingAndAnInterruptedOneIsMadeAgain) {
  RestoreCalls restore;
  TempDir dir;
  for (int i = 0; i < 200; ++i) dir.Write("file-with-a-long-name-" + std::to_string(i) + std::string(40, 'x'), "");
  const size_t all = Listed(dir.Path()).size();
  ASSERT_EQ(all, 202u);  // with "." and ".."

  struct Case {
    const char* What;
    int FailOnCall;  // 0: never
    int Errno;
    bool Truncate;   // the read says it filled less than the records it holds
    bool Whole;      // every name still comes
  };
  const Case cases[] = {
      {"interrupted first read", 1, EINTR, false, true},
      {"interrupted later read", 2, EINTR, false, true},
      {"failed later read", 2, EIO, false, false},
      {"a record cut short", 1, 0, true, false},
  };
  for (const Case& c : cases) {
    int calls = 0;
    host::ReplaceSystemCall<host::sys::Getdents64Call>("getdents64", [&](int fd, void* buf, size_t n) {
      ++calls;
      if (calls == c.FailOnCall && c.Errno != 0) {
        errno = c.Errno;
        return ssize_t{-1};
      }
      ssize_t got = ::getdents64(fd, buf, n);
      if (c.Truncate && calls == c.FailOnCall && got > 8) got -= 8;
      return got;
    });
    const auto seen = Listed(dir.Path());
    for (const auto& [name, times] : seen) EXPECT_EQ(times, 1) << c.What << ": " << name;
    if (c.Whole) {
      EXPECT_EQ(seen.size(), all) << c.What;
    } else {
      EXPECT_LT(seen.size(), all) << c.What;
    }
    host::RestoreSystemCalls();
  }
}

}  // namespace
