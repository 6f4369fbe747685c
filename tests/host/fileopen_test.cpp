#include "host/fileopen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "host/filewhy.h"
#include "host/textfile.h"
#include "tests/support/system_calls.h"
#include "tests/support/temp_dir.h"

using host::NameRule;
using host::OpenFailure;
using host::ReadResult;

namespace {

class FileOpenTest : public ::testing::Test {
 protected:
  std::string P(const std::string& name) const { return tmp_.Dir() + name; }
  std::string Make(const std::string& name, const std::string& bytes) const { return tmp_.Write(name, bytes); }
  std::string Bytes(const std::string& name) const { return tmp_.Read(name); }
  void Fifo(const std::string& name) const { ASSERT_EQ(mkfifo(P(name).c_str(), 0644), 0); }
  void Link(const std::string& target, const std::string& name) const {
    ASSERT_EQ(symlink(target.c_str(), P(name).c_str()), 0);
  }
  void HardLink(const std::string& target, const std::string& name) const {
    ASSERT_EQ(link(target.c_str(), P(name).c_str()), 0);
  }
  void Move(const std::string& from, const std::string& to) const {
    ASSERT_EQ(rename(P(from).c_str(), P(to).c_str()), 0);
  }
  TempDir tmp_;
};

}  // namespace

TEST_F(FileOpenTest, OnlyARegularFileOpensAndLinksOnlyWhereTheRuleAllows) {
  Make("target", "data\n");
  const struct {
    const char* Label;
    std::function<void()> Lay;
    // The outcome expected under each of the two rules, with None meaning that the open succeeds.
    OpenFailure MayBeLink, OwnNameOnly;
  } cases[] = {
      {"plain file", [&] { Make("x", "data\n"); }, OpenFailure::None, OpenFailure::None},
      {"symbolic link to a file", [&] { Link(P("target"), "x"); }, OpenFailure::None, OpenFailure::NotAFile},
      {"hard link to a file", [&] { HardLink(P("target"), "x"); }, OpenFailure::None, OpenFailure::NotAFile},
      {"FIFO", [&] { Fifo("x"); }, OpenFailure::NotAFile, OpenFailure::NotAFile},
      {"link to a FIFO", [&] { Fifo("f"), Link(P("f"), "x"); }, OpenFailure::NotAFile, OpenFailure::NotAFile},
      {"link to /dev/zero", [&] { Link("/dev/zero", "x"); }, OpenFailure::NotAFile, OpenFailure::NotAFile},
      {"link to /dev/null", [&] { Link("/dev/null", "x"); }, OpenFailure::NotAFile, OpenFailure::NotAFile},
      {"directory", [&] { ASSERT_EQ(mkdir(P("x").c_str(), 0755), 0); }, OpenFailure::NotAFile, OpenFailure::NotAFile},
      {"link leading nowhere", [&] { Link(P("nowhere"), "x"); }, OpenFailure::NotFound, OpenFailure::NotAFile},
      {"nothing", [] {}, OpenFailure::NotFound, OpenFailure::NotFound},
  };
  for (const auto& c : cases) {
    c.Lay();
    for (NameRule rule : {NameRule::MayBeLink, NameRule::OwnNameOnly}) {
      const OpenFailure want = rule == NameRule::MayBeLink ? c.MayBeLink : c.OwnNameOnly;
      // Every access mode is tried because a FIFO behaves differently in each: a plain blocking
      // open for reading would wait for a writer, and one for writing would wait for a reader.
      for (int access : {O_RDONLY, O_WRONLY, O_RDWR}) {
        // Failed is not expected in any case, so the check below also proves that OpenFile sets
        // the reason, even on success.
        OpenFailure why = OpenFailure::Failed;
        int fd = host::OpenFile(P("x"), access, 0, rule, &why);
        EXPECT_EQ(why, want) << c.Label << " rule " << int(rule) << " access " << access;
        EXPECT_EQ(fd >= 0, want == OpenFailure::None) << c.Label;
        if (fd >= 0) {
          // Handed back blocking, like any other file descriptor.
          EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.Label;
          close(fd);
        }
      }
    }
    std::error_code ec;
    // Clears the name for the next case. A symbolic link is removed without touching what it
    // points to, and removing the hard link brings "target" back to a single name.
    std::filesystem::remove_all(P("x"), ec);
    unlink(P("f").c_str());
  }
  EXPECT_EQ(Bytes("target"), "data\n");
}

TEST_F(FileOpenTest, NothingIsEverCreatedOrEmptiedThroughALink) {
  // A link leading nowhere: creating under it would make a file wherever it points.
  Link(P("made-elsewhere"), "dangling");
  for (NameRule rule : {NameRule::MayBeLink, NameRule::OwnNameOnly}) {
    OpenFailure why = OpenFailure::None;
    // With O_CREAT even MayBeLink reports NotAFile, whereas the same kind of link opened without
    // O_CREAT is NotFound in the table above.
    EXPECT_LT(host::OpenFile(P("dangling"), O_WRONLY | O_CREAT, 0644, rule, &why), 0);
    EXPECT_EQ(why, OpenFailure::NotAFile);
  }
  EXPECT_FALSE(host::AppendLine(P("dangling"), "line"));
  EXPECT_FALSE(host::WriteLines(P("dangling"), {"23"}));
  EXPECT_FALSE(host::TruncateFile(P("dangling")));
  EXPECT_FALSE(host::CreateIfMissing(P("dangling")));
  struct stat st{};
  // lstat must fail, meaning that nothing at all was made at the place the link points to.
  EXPECT_NE(lstat(P("made-elsewhere").c_str(), &st), 0);

  // Links to a file that holds something: no write of any kind reaches it.
  const std::string before(400000, 'k');
  Make("other", before);
  Link(P("other"), "sym");
  HardLink(P("other"), "hard");
  for (const char* name : {"sym", "hard"}) {
    EXPECT_FALSE(host::AppendLine(P(name), "line")) << name;
    EXPECT_FALSE(host::WriteLines(P(name), {"23"})) << name;
    EXPECT_FALSE(host::TruncateFile(P(name))) << name;
    // 400,000 bytes is well over the 250,000 limit, so size cannot be the reason for the refusal.
    EXPECT_FALSE(host::EmptyIfLarger(P(name), 250000)) << name;
    EXPECT_FALSE(host::CreateIfMissing(P(name))) << name;
    // The system empties a file during the open itself, so a check made only on the resulting
    // descriptor would come too late to save the contents.
    EXPECT_LT(host::OpenFile(P(name), O_WRONLY | O_TRUNC, 0, NameRule::OwnNameOnly), 0) << name;
  }
  EXPECT_EQ(Bytes("other"), before);
}

TEST_F(FileOpenTest, WritesToAFifoOrADeviceGiveUpAtOnce) {
  Fifo("fifo");
  Link("/dev/null", "null");
  // Nobody reads the FIFO, so a blocking open for writing would hang the test here instead of
  // failing it.
  for (const char* name : {"fifo", "null"}) {
    EXPECT_FALSE(host::AppendLine(P(name), "line")) << name;
    EXPECT_FALSE(host::WriteLines(P(name), {"23"})) << name;
    EXPECT_FALSE(host::TruncateFile(P(name))) << name;
    EXPECT_FALSE(host::EmptyIfLarger(P(name), 0)) << name;
  }
}

TEST_F(FileOpenTest, PlainFilesStillWork) {
  EXPECT_TRUE(host::CreateIfMissing(P("log")));
  EXPECT_FALSE(host::CreateIfMissing(P("log")));  // there already
  EXPECT_TRUE(host::AppendLine(P("log"), "one"));
  EXPECT_TRUE(host::AppendLine(P("LOG"), "two"));  // found without regard to case
  // Both lines went to the one file, each with CR LF added: 3 + 2 + 3 + 2 = 10 bytes, the size
  // that the next checks build on.
  EXPECT_EQ(Bytes("log"), "one\r\ntwo\r\n");
  EXPECT_FALSE(host::EmptyIfLarger(P("log"), 10));  // exactly 10 bytes: kept
  EXPECT_TRUE(host::EmptyIfLarger(P("log"), 9));
  EXPECT_EQ(Bytes("log"), "");
  EXPECT_FALSE(host::AppendLine(P("news"), "x", false));  // not made when asked not to
  EXPECT_FALSE(host::FileExists(P("news")));
  // The rewrite of an existing file empties it first.
  Make("mnt", "22 and a long tail\r\n");
  // The old text is 20 bytes and the new only 4, so without emptying first, 16 bytes of the old
  // tail would remain.
  EXPECT_TRUE(host::WriteLines(P("mnt"), {"23"}));
  EXPECT_EQ(Bytes("mnt"), "23\r\n");
}

// The log kept open between lines: a later line goes through the kept descriptor only while
// the name is still that file; whatever was done to the name, the line lands where a fresh
// open would put it, or nowhere where the open would refuse.
TEST_F(FileOpenTest, AKeptLogIsWrittenOnlyWhileItsNameIsStillThatFile) {
  struct Opens {
    int Count = 0;
    system_call::Replaced<host::sys::OpenCall> Counting{
        "openat", [this](int dir, const char* path, int flags, mode_t mode) {
          ++Count;
          return system_call::OpenAt(dir, path, flags, mode);
        }};
  };
  const struct {
    const char* Label;
    std::function<void()> Change;  // between the first line and the second
    bool Written;                  // the second line
    std::string Log;               // what then holds the name
    const char* Old;               // where the first line went, when no longer at the name
    bool Opened;                   // the second line opened the name afresh
  } cases[] = {
      {"the same file", [] {}, true, "one\r\ntwo\r\n", nullptr, false},
      {"emptied in place", [&] { ASSERT_EQ(truncate(P("log").c_str(), 0), 0); }, true, "two\r\n", nullptr, false},
      {"rotated", [&] { Move("log", "log.1"); }, true, "two\r\n", "log.1",
       true},
      {"removed", [&] { ASSERT_EQ(unlink(P("log").c_str()), 0); }, true, "two\r\n", nullptr, true},
      {"replaced by another file",
       [&] { Move("log", "old");
         Make("log", "x\r\n"); }, true,
       "x\r\ntwo\r\n", "old", true},
      // Refused as a fresh open refuses them, before any open.
      {"a link put in its place",
       [&] { Move("log", "old");
         Link(P("old"), "log"); }, false, "one\r\n",
       "old", false},
      {"a second name", [&] { HardLink(P("log"), "hard"); }, false, "one\r\n", nullptr, false},
      {"a FIFO put in its place",
       [&] { Move("log", "old");
         Fifo("log"); }, false, "", "old", false},
  };
  for (const auto& c : cases) {
    host::CloseKeptLineFile();
    for (const char* name : {"log", "log.1", "old", "hard"}) unlink(P(name).c_str());
    ASSERT_TRUE(host::AppendLineKeptOpen(P("log"), "one")) << c.Label;
    c.Change();
    Opens opens;
    EXPECT_EQ(host::AppendLineKeptOpen(P("log"), "two"), c.Written) << c.Label;
    EXPECT_EQ(opens.Count > 0, c.Opened) << c.Label;
    struct stat st{};
    if (lstat(P("log").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      EXPECT_EQ(Bytes("log"), c.Log) << c.Label;
    }
    if (c.Old) {
      EXPECT_EQ(Bytes(c.Old), "one\r\n") << c.Label;
    }
  }
  host::CloseKeptLineFile();
}

TEST_F(FileOpenTest, AKeptLogFoundUnderAnotherCaseIsOpenedForEachLineAndClosedAtTheEnd) {
  auto openDescriptors = [] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n += !e.path().empty();
    return n;
  };
  host::CloseKeptLineFile();
  const int before = openDescriptors();
  Make("LOG", "");
  EXPECT_TRUE(host::AppendLineKeptOpen(P("log"), "one"));
  EXPECT_EQ(openDescriptors(), before);  // not kept: the exact name may appear and is the one to take
  Make("log", "");
  EXPECT_TRUE(host::AppendLineKeptOpen(P("log"), "two"));
  EXPECT_EQ(openDescriptors(), before + 1);
  host::CloseKeptLineFile();
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(Bytes("LOG"), "one\r\n");
  EXPECT_EQ(Bytes("log"), "two\r\n");
}

TEST_F(FileOpenTest, TextReadsAreBounded) {
  const host::TextLimits& l = host::kSmallTextLimits;
  // The limits themselves are allowed and one more is refused. Text after the last line end counts
  // as a line, which is why a single "x" after the most lines is too much.
  const struct {
    const char* Label;
    std::string Bytes;
    ReadResult Want;
  } cases[] = {
      {"empty", "", ReadResult::Ok},
      {"the most lines", std::string(l.MaxLines, '\n'), ReadResult::Ok},
      {"one line too many", std::string(l.MaxLines, '\n') + "x", ReadResult::TooLarge},
      {"the longest line", std::string(l.MaxLineBytes, 'x') + "\r\n", ReadResult::TooLarge},  // the CR counts
      {"the longest line with LF", std::string(l.MaxLineBytes, 'x') + "\n", ReadResult::Ok},
      {"a line a byte too long", std::string(l.MaxLineBytes + 1, 'x'), ReadResult::TooLarge},
      {"too many bytes in short lines", [] {
         std::string s;
         while (s.size() <= host::kSmallTextLimits.MaxBytes) s += std::string(255, 'y') + "\n";
         return s;
       }(), ReadResult::TooLarge},
  };
  for (const auto& c : cases) {
    Make("t", c.Bytes);
    // Starts with content so that a refused read has to clear the string, not merely leave it
    // alone.
    std::string data = "stale";
    EXPECT_EQ(host::ReadTextFile(P("t"), NameRule::MayBeLink, l, &data), c.Want) << c.Label;
    EXPECT_EQ(data, c.Want == ReadResult::Ok ? c.Bytes : "") << c.Label;
    // ReadLines must refuse the same contents, giving no value at all instead of a shortened list.
    EXPECT_EQ(host::ReadLines(P("t")).has_value(), c.Want == ReadResult::Ok) << c.Label;
  }
}

TEST_F(FileOpenTest, EndlessAndHugeFilesAreRefusedWithoutReadingThem) {
  // A sparse file of 4 GiB: its size alone refuses it.
  int fd = open(P("huge").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // The cast comes first because 4 << 30 does not fit a 32-bit int. ftruncate sets the size
  // without storing data, so the file takes almost no disk space.
  ASSERT_EQ(ftruncate(fd, off_t{4} << 30), 0);
  close(fd);
  Link("/dev/zero", "zero");
  Link("/dev/urandom", "random");
  Fifo("fifo");
  const struct {
    const char* Name;
    ReadResult Want;
  } cases[] = {
      {"huge", ReadResult::TooLarge},
      {"zero", ReadResult::NotAFile},
      {"random", ReadResult::NotAFile},
      {"fifo", ReadResult::NotAFile},
      {"missing", ReadResult::NotFound},
  };
  for (const auto& c : cases) {
    std::string data;
    EXPECT_EQ(host::ReadTextFile(P(c.Name), NameRule::MayBeLink, host::kSmallTextLimits, &data), c.Want) << c.Name;
    // Looks at capacity because a cleared string would still reveal through it that a large buffer
    // had been set aside.
    EXPECT_EQ(data.capacity() <= 2 * host::kSmallTextLimits.MaxBytes, true) << c.Name;
    EXPECT_FALSE(host::ReadLines(P(c.Name))) << c.Name;
    // A file that cannot be read gets CR LF as its line end.
    EXPECT_EQ(host::LineEndOf(P(c.Name)), "\r\n") << c.Name;
  }
}

TEST_F(FileOpenTest, PartsOfAFileAreReadAtTheirOffset) {
  Make("users", std::string(400, 'a') + std::string(400, 'b'));
  std::string part;
  // Skips the 400 "a" bytes and returns exactly the second block.
  EXPECT_EQ(host::ReadFilePart(P("users"), NameRule::MayBeLink, 400, 400, &part), ReadResult::Ok);
  EXPECT_EQ(part, std::string(400, 'b'));
  // Only 399 bytes remain from offset 401, and a part shorter than asked for is a failure that
  // also clears the output.
  EXPECT_EQ(host::ReadFilePart(P("users"), NameRule::MayBeLink, 401, 400, &part), ReadResult::ReadFailed);
  EXPECT_EQ(part, "");
  Fifo("fifo");
  EXPECT_EQ(host::ReadFilePart(P("fifo"), NameRule::MayBeLink, 0, 128, &part), ReadResult::NotAFile);
  EXPECT_EQ(host::ReadFilePart(P("none"), NameRule::MayBeLink, 0, 128, &part), ReadResult::NotFound);
}

TEST_F(FileOpenTest, EveryFolderOfAPathIsFoundWithoutRegardToCase) {
  ASSERT_EQ(mkdir(P("node1").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(P("node1/Drop").c_str(), 0755), 0);
  Make("node1/Drop/door.sys", "x");
  const std::string root = tmp_.Path();  // as created: its own case is exact
  const struct {
    // Found takes the spelling on disk for each part that matches, but keeps "." and doubled
    // slashes just as they were asked.
    std::string Asked, Found;
  } cases[] = {
      {root + "/NODE1/DROP/DOOR.SYS", root + "/node1/Drop/door.sys"},
      {root + "/node1/drop/Door.Sys", root + "/node1/Drop/door.sys"},
      {root + "/./NODE1//drop/DOOR.SYS", root + "/./node1//Drop/door.sys"},
      {root + "/node1/Drop/door.sys", root + "/node1/Drop/door.sys"},
      // Nothing matches from NODE2 on: the rest stays as asked.
      {root + "/NODE2/DROP/DOOR.SYS", root + "/NODE2/DROP/DOOR.SYS"},
      {root + "/NODE1/NONE/DOOR.SYS", root + "/node1/NONE/DOOR.SYS"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::FindCaseBlindPath(c.Asked), c.Found) << c.Asked;
  // A relative path, from the current directory.
  char cwd[4096];
  // The current directory belongs to the whole process, so it is saved here and restored below for
  // the tests that follow.
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(root.c_str()), 0);
  // EXPECT, not ASSERT: a mismatch must not skip the change back to the saved directory.
  EXPECT_EQ(host::FindCaseBlindPath("NODE1/DROP/DOOR.SYS"), "node1/Drop/door.sys");
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(FileOpenTest, BothChecksRefuseOnTheirOwn) {
  // Each of the two checks holds without the other: the look before the open, and the
  // check of what was opened (for a name that changed in between).
  Make("file", "x");
  Fifo("fifo");
  Link(P("file"), "sym");
  HardLink(P("file"), "hard");
  EXPECT_FALSE(host::NothingElseAt(P("file"), NameRule::OwnNameOnly));  // two names now
  EXPECT_TRUE(host::NothingElseAt(P("file"), NameRule::MayBeLink));
  // A name with nothing behind it passes, since there is nothing there to refuse.
  EXPECT_TRUE(host::NothingElseAt(P("none"), NameRule::OwnNameOnly));
  EXPECT_FALSE(host::NothingElseAt(P("fifo"), NameRule::MayBeLink));
  EXPECT_FALSE(host::NothingElseAt(P("sym"), NameRule::OwnNameOnly));
  // The link leads to a file with two names, which matters only under OwnNameOnly.
  EXPECT_TRUE(host::NothingElseAt(P("sym"), NameRule::MayBeLink));
  EXPECT_FALSE(host::NothingElseAt("/dev/zero", NameRule::MayBeLink));

  const struct {
    const char* Name;
    NameRule Rule;
    bool Accepted;
  } opened[] = {
      {"fifo", NameRule::MayBeLink, false},
      {"hard", NameRule::OwnNameOnly, false},
      {"hard", NameRule::MayBeLink, true},
      {"sym", NameRule::MayBeLink, true},
  };
  for (const auto& c : opened) {
    // Opens directly, without the look beforehand, so that AcceptOpened alone has to decide. The
    // flags must keep the FIFO from waiting for a writer, or this line would never return.
    int fd = open(P(c.Name).c_str(), O_RDONLY | host::kOpenByNameFlags);
    ASSERT_GE(fd, 0) << c.Name;
    EXPECT_EQ(host::AcceptOpened(fd, c.Rule), c.Accepted) << c.Name;
    if (c.Accepted) {
      // Acceptance also puts the descriptor back to blocking, so callers can read from it in the
      // usual way.
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.Name;
    }
    close(fd);
  }
  // A device opens without trouble, so only the check of the descriptor can turn it down.
  int fd = open("/dev/null", O_RDONLY | host::kOpenByNameFlags);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(host::AcceptOpened(fd, NameRule::MayBeLink));
  close(fd);
}

// What the sysop is told when a refused open stops the door: the errno the refusal leaves,
// put into words for the thing at the name. Each kind has its own text.
TEST_F(FileOpenTest, ARefusedOpenIsToldAsWhatIsAtTheName) {
  Make("target", "data\n");
  ASSERT_EQ(mkdir(P("folder").c_str(), 0755), 0);
  const struct {
    const char* Label;
    std::function<void()> Lay;
    std::string Why;
  } cases[] = {
      {"hard link to a file", [&] { HardLink(P("target"), "x"); }, "Has a second hard link, where it must have one name"},
      {"symbolic link to a file", [&] { Link(P("target"), "x"); }, "Is a symbolic link, where the file itself must be"},
      {"link leading nowhere", [&] { Link(P("nowhere"), "x"); }, "Is a symbolic link that leads nowhere"},
      {"FIFO", [&] { Fifo("x"); }, "Is a FIFO, not a file"},
      {"link to /dev/null", [&] { Link("/dev/null", "x"); }, "Is a device, not a file"},
      {"directory", [&] { ASSERT_EQ(mkdir(P("x").c_str(), 0755), 0); }, "Is a directory"},
      {"link to a directory", [&] { Link(P("folder"), "x"); }, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    c.Lay();
    for (int access : {O_RDONLY, O_WRONLY | O_APPEND, O_RDWR | O_CREAT}) {
      errno = 0;
      const int fd = host::OpenFile(P("x"), access, 0600, NameRule::OwnNameOnly, nullptr);
      const int err = errno;
      EXPECT_LT(fd, 0) << access;
      if (fd >= 0) close(fd);
      EXPECT_EQ(host::WhyFailed(P("x"), err), c.Why) << "access " << access << ", errno " << err;
    }
    std::error_code ec;
    std::filesystem::remove_all(P("x"), ec);
  }
  // The hard link gone, the file has one name again and its own failures their own words.
  EXPECT_EQ(host::WhyFailed(P("target"), EACCES), std::strerror(EACCES));
  EXPECT_EQ(host::WhyFailed(P("target"), 0), std::strerror(EIO));
}

// A look taken before the name changed stands in for the look before the open only: what
// the open gives is still checked, so a FIFO, a device or a second name put there since is
// refused, without a wait, and a file that passes is blocking again and keeps its O_APPEND.
TEST_F(FileOpenTest, AnOpenOnAnEarlierLookStillChecksWhatItOpened) {
  Make("target", "data\n");
  const struct {
    const char* Label;
    std::function<void()> Lay;
    NameRule Rule;
    OpenFailure Expected;
  } cases[] = {
      {"FIFO", [&] { Fifo("x"); }, NameRule::MayBeLink, OpenFailure::NotAFile},
      {"link to /dev/zero", [&] { Link("/dev/zero", "x"); }, NameRule::MayBeLink, OpenFailure::NotAFile},
      {"symbolic link to a file", [&] { Link(P("target"), "x"); }, NameRule::OwnNameOnly, OpenFailure::NotAFile},
      {"hard link to a file", [&] { HardLink(P("target"), "x"); }, NameRule::OwnNameOnly, OpenFailure::NotAFile},
      {"symbolic link to a file", [&] { Link(P("target"), "x"); }, NameRule::MayBeLink, OpenFailure::None},
      {"plain file", [&] { Make("x", "new\n"); }, NameRule::OwnNameOnly, OpenFailure::None},
  };
  for (const auto& c : cases) {
    Make("x", "old\n");
    struct stat looked{};
    ASSERT_EQ(lstat(P("x").c_str(), &looked), 0);
    ASSERT_TRUE(S_ISREG(looked.st_mode));
    ASSERT_EQ(unlink(P("x").c_str()), 0);
    c.Lay();
    OpenFailure why = OpenFailure::Failed;
    int fd = host::OpenFileLooked(P("x"), O_WRONLY | O_APPEND, 0, c.Rule, looked, &why);
    EXPECT_EQ(why, c.Expected) << c.Label;
    EXPECT_EQ(fd >= 0, c.Expected == OpenFailure::None) << c.Label;
    if (fd >= 0) {
      EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_APPEND), O_APPEND) << c.Label;
      close(fd);
    }
    std::string data = "unchanged";
    const ReadResult read = host::ReadTextFileLooked(P("x"), c.Rule, host::kSmallTextLimits, looked, &data);
    EXPECT_EQ(read == ReadResult::Ok, c.Expected == OpenFailure::None) << c.Label;
    if (read != ReadResult::Ok) {
      EXPECT_EQ(data, "") << c.Label;
    }
    std::filesystem::remove(P("x"));
    std::filesystem::remove(P("f"));
  }
  EXPECT_EQ(Bytes("target"), "data\n");
}

// A read found without regard to case: another case of the name is read, nothing at any
// case is NotFound, and something that is no file is refused for what it is.
TEST_F(FileOpenTest, ACaseBlindReadTellsMissingFromRefused) {
  Make("Info.1", "one\r\ntwo\r\n");
  std::string data;
  EXPECT_EQ(host::ReadTextFileCaseBlind(P("INFO.1"), NameRule::OwnNameOnly, host::kSmallTextLimits, &data),
            ReadResult::Ok);
  EXPECT_EQ(data, "one\r\ntwo\r\n");
  EXPECT_EQ(host::ReadTextFileCaseBlind(P("info.2"), NameRule::OwnNameOnly, host::kSmallTextLimits, &data),
            ReadResult::NotFound);
  EXPECT_EQ(data, "");
  EXPECT_EQ(host::ReadTextFileCaseBlind(P("none/info.1"), NameRule::MayBeLink, host::kSmallTextLimits, &data),
            ReadResult::NotFound);
  Fifo("Fifo.1");
  EXPECT_EQ(host::ReadTextFileCaseBlind(P("fifo.1"), NameRule::MayBeLink, host::kSmallTextLimits, &data),
            ReadResult::NotAFile);
  Link(P("Info.1"), "Link.1");
  EXPECT_EQ(host::ReadTextFileCaseBlind(P("Link.1"), NameRule::OwnNameOnly, host::kSmallTextLimits, &data),
            ReadResult::NotAFile);
  EXPECT_EQ(host::ReadTextFileCaseBlind(P("LINK.1"), NameRule::MayBeLink, host::kSmallTextLimits, &data),
            ReadResult::Ok);
  EXPECT_EQ(data, "one\r\ntwo\r\n");
}
