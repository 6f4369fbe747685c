// The pack against whatever anyone who can write the folder may have left there: links,
// FIFOs and stale files at duskmoor.tmp, a duskmoor.dat that is a link, and a dmedit run as
// root on the files of the BBS's user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/editfile.h"
#include "editor_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/system_calls.h"

using editor::PackDuskmoorFile;
using editor::PackResult;
using editor::RunEnd;

namespace {

// The tests lay out real files, links and FIFOs in the fixture's folder, call PackDuskmoorFile,
// and check the bytes, file types, modes and link counts found there afterwards. WriteFive writes
// the file to be packed and returns the records that should survive, which Join turns into the
// exact bytes expected in duskmoor.dat. Lstat looks at a name itself, not at what it leads to, so
// a link can be told from its target. Where a pack must fail, the tests also expect its message,
// an unchanged duskmoor.dat and, unless duskmoor.tmp itself is the obstacle, no duskmoor.tmp left
// over.
class PackLinksTest : public EditorTest {
 protected:
  // Five records, the ones listed marked; the records a pack keeps.
  std::vector<DuskmoorRecord> WriteFive(std::initializer_list<int> marked) {
    std::vector<DuskmoorRecord> five, kept;
    for (int i = 0; i < 5; ++i) five.push_back(Record("PLAYER " + std::to_string(i), i));
    // The marks are record indexes and must lie from 0 to 4: {1, 3} marks PLAYER 1 and PLAYER 3,
    // so PLAYER 0, 2 and 4 are returned.
    for (int m : marked) five[static_cast<size_t>(m)].SetMarkedForDeletion(1);
    WriteRecords(five);
    for (const auto& r : five)
      if (r.MarkedForDeletion() == 0) kept.push_back(r);
    return kept;
  }
  static std::string Join(const std::vector<DuskmoorRecord>& records) {
    std::string s;
    // Raw records end to end with nothing between them, so one comparison catches a changed
    // record, a wrong order and bytes left over at the end.
    for (const auto& r : records) s.append(reinterpret_cast<const char*>(r.Bytes.data()), DuskmoorRecord::Size);
    return s;
  }
  static struct stat Lstat(const std::string& path) {
    struct stat st{};
    // An existing file has type bits in its mode, so mode 0 can stand for "nothing at this name",
    // and the tests check for that.
    if (lstat(path.c_str(), &st) != 0) st.st_mode = 0;
    return st;
  }
  std::string Other() const { return Dir() + "/other.txt"; }
};

// Real system calls, except that giving the file an owner is refused.
struct NoChown {
  int Calls = 0;
  // The lambda holds this object's address, so a NoChown must stay where it was built and not be
  // copied or moved.
  system_call::Replaced<host::sys::FchownCall> refused{"fchown", [this](int, uid_t, gid_t) {
                                                         ++Calls;
                                                         // This errno is where "Operation not permitted" at
                                                         // the end of the pack's message comes from.
                                                         errno = EPERM;
                                                         return -1;
                                                       }};
};

}  // namespace

TEST_F(PackLinksTest, WhateverIsAtTheTmpNameIsRemovedAndNothingElseIsTouched) {
  const std::string victim(300, 'v');
  const struct {
    const char* Label;
    std::function<void()> Plant;
  } cases[] = {
      {"link to duskmoor.dat", [this] { ASSERT_EQ(symlink(Dat().c_str(), Tmp().c_str()), 0); }},
      {"hard link to duskmoor.dat", [this] { ASSERT_EQ(link(Dat().c_str(), Tmp().c_str()), 0); }},
      {"link to another file", [this] { ASSERT_EQ(symlink(Other().c_str(), Tmp().c_str()), 0); }},
      {"hard link to another file", [this] { ASSERT_EQ(link(Other().c_str(), Tmp().c_str()), 0); }},
      {"link leading nowhere", [this] {
         ASSERT_EQ(symlink((Dir() + "/made-by-the-pack").c_str(), Tmp().c_str()), 0);
       }},
      {"FIFO", [this] { ASSERT_EQ(mkfifo(Tmp().c_str(), 0644), 0); }},
      // What a pack killed part way leaves: a larger stale copy.
      {"stale larger file", [this] {
         // Twenty records against the three that are kept: written over without being cut short,
         // the file would still end in 17 stale ones.
         std::ofstream(Tmp(), std::ios::binary) << std::string(20 * DuskmoorRecord::Size, 's');
       }},
  };
  for (const auto& c : cases) {
    const std::vector<DuskmoorRecord> kept = WriteFive({1, 3});
    std::ofstream(Other(), std::ios::binary) << victim;
    // Set by chmod so that the umask has no say; a pack that changed the mode through a planted
    // link would show as something other than 0600.
    ASSERT_EQ(chmod(Other().c_str(), 0600), 0);
    // Planted last because link() needs its target to exist. A failed ASSERT in here leaves only
    // the lambda, not the test.
    c.Plant();
    PackResult r = PackDuskmoorFile(Dir());
    EXPECT_EQ(r.Result, PackResult::Done) << c.Label << ": " << r.Message;
    EXPECT_EQ(r.Kept, 3) << c.Label;
    EXPECT_TRUE(S_ISREG(Lstat(Dat()).st_mode)) << c.Label;
    // If duskmoor.tmp were still a hard link to duskmoor.dat, the count would be 2.
    EXPECT_EQ(Lstat(Dat()).st_nlink, 1u) << c.Label;
    EXPECT_EQ(Bytes(Dat()), Join(kept)) << c.Label;
    EXPECT_EQ(Lstat(Tmp()).st_mode, 0u) << c.Label << ": duskmoor.tmp is left";
    EXPECT_EQ(Bytes(Other()), victim) << c.Label;
    EXPECT_EQ(Lstat(Other()).st_mode & 07777, 0600u) << c.Label;
    // Creating duskmoor.tmp through the dangling link would have made this file.
    EXPECT_EQ(Lstat(Dir() + "/made-by-the-pack").st_mode, 0u) << c.Label;
    unlink(Other().c_str());
  }
}

TEST_F(PackLinksTest, ATmpThatCannotBeRemovedFailsThePackAndKeepsTheFile) {
  WriteFive({0});
  const std::string before = Bytes(Dat());
  // unlink() does not remove a directory, which makes this an obstacle even for root.
  ASSERT_EQ(mkdir(Tmp().c_str(), 0755), 0);
  PackResult r = PackDuskmoorFile(Dir());
  EXPECT_EQ(r.Result, PackResult::Failed);
  EXPECT_EQ(r.Message, "Could Not Remove The Old duskmoor.tmp: Is a directory");
  EXPECT_EQ(Bytes(Dat()), before);
  EXPECT_TRUE(S_ISDIR(Lstat(Tmp()).st_mode));
}

TEST_F(PackLinksTest, ALinkedRealmIsPackedWhereItLiesAndTheLinkStays) {
  // The realm lies in a folder of its own; this node's folder links to it.
  const std::string realm = Dir() + "/realm";
  ASSERT_EQ(mkdir(realm.c_str(), 0755), 0);
  const std::vector<DuskmoorRecord> kept = WriteFive({2});
  // WriteFive writes at the usual name; moving the file away frees that name for the link.
  ASSERT_EQ(rename(Dat().c_str(), (realm + "/duskmoor.dat").c_str()), 0);
  ASSERT_EQ(chmod((realm + "/duskmoor.dat").c_str(), 0664), 0);
  // The target is resolved from the folder that holds the link, not from the working directory.
  ASSERT_EQ(symlink("realm/duskmoor.dat", Dat().c_str()), 0);  // relative, as sysops write them
  // A stale scratch file beside the realm, and a link planted at it.
  ASSERT_EQ(symlink(Other().c_str(), (realm + "/duskmoor.tmp").c_str()), 0);
  std::ofstream(Other()) << "keep me";

  PackResult r = PackDuskmoorFile(Dir());
  ASSERT_EQ(r.Result, PackResult::Done) << r.Message;
  EXPECT_TRUE(S_ISLNK(Lstat(Dat()).st_mode));
  char target[256] = {};
  // readlink() adds no terminating zero; the zeroed buffer and the byte held back supply it.
  ASSERT_GT(readlink(Dat().c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "realm/duskmoor.dat");
  EXPECT_TRUE(S_ISREG(Lstat(realm + "/duskmoor.dat").st_mode));
  EXPECT_EQ(Lstat(realm + "/duskmoor.dat").st_mode & 07777, 0664u);
  EXPECT_EQ(Bytes(Dat()), Join(kept));
  EXPECT_EQ(Lstat(realm + "/duskmoor.tmp").st_mode, 0u);
  EXPECT_EQ(Lstat(Tmp()).st_mode, 0u);
  EXPECT_EQ(Bytes(Other()), "keep me");
}

TEST_F(PackLinksTest, ASecondHardLinkIsNotCutOff) {
  WriteFive({2});
  const std::string before = Bytes(Dat());
  const std::string node2 = Dir() + "/node2.dat";
  // Putting a new file at duskmoor.dat would leave node2.dat with the old one, and the two nodes
  // would drift apart.
  ASSERT_EQ(link(Dat().c_str(), node2.c_str()), 0);
  PackResult r = PackDuskmoorFile(Dir());
  EXPECT_EQ(r.Result, PackResult::Failed);
  EXPECT_EQ(r.Message, "duskmoor.dat Has A Second Name (A Hard Link) A Pack Would Cut Off; Link It Symbolically");
  EXPECT_EQ(Bytes(Dat()), before);
  // Equal inode numbers show that both names still lead to one file.
  EXPECT_EQ(Lstat(Dat()).st_ino, Lstat(node2).st_ino);
  EXPECT_EQ(Lstat(Tmp()).st_mode, 0u);
}

TEST_F(PackLinksTest, AFifoOrDeviceForDuskmoorDatIsReportedNotWaitedOn) {
  const struct {
    const char* Label;
    std::function<void()> Plant;
  } cases[] = {
      {"FIFO", [this] { ASSERT_EQ(mkfifo(Dat().c_str(), 0644), 0); }},
      {"link to /dev/zero", [this] { ASSERT_EQ(symlink("/dev/zero", Dat().c_str()), 0); }},
      {"directory", [this] { ASSERT_EQ(mkdir(Dat().c_str(), 0755), 0); }},
  };
  for (const auto& c : cases) {
    // Opening a FIFO for reading can wait for a writer, and /dev/zero never ends, so a mistake
    // here may show as a hang and not as a failed check.
    c.Plant();
    EXPECT_EQ(Run("\r"), RunEnd::FileFailed) << c.Label;
    EXPECT_EQ(Row(2), "duskmoor.dat Could Not Be Opened: It Is No Plain File") << c.Label;
    PackResult r = PackDuskmoorFile(Dir());
    EXPECT_EQ(r.Result, PackResult::Failed) << c.Label;
    EXPECT_EQ(r.Message, "Could Not Open duskmoor.dat: It Is No Plain File") << c.Label;
    EXPECT_EQ(Lstat(Tmp()).st_mode, 0u) << c.Label;
    std::error_code ec;
    // remove_all() removes a link itself, not its target, so /dev/zero is left alone and the name
    // is free for the next case.
    std::filesystem::remove_all(Dat(), ec);
  }
}

TEST_F(PackLinksTest, AnOwnerAlreadyRightNeedsNoChown) {
  // Our own file: a refused chown changes nothing that matters.
  const std::vector<DuskmoorRecord> kept = WriteFive({4});
  NoChown ops;
  PackResult r = PackDuskmoorFile(Dir());
  EXPECT_EQ(r.Result, PackResult::Done) << r.Message;
  // One call shows that the refusal really happened and that the pack went on in spite of it.
  EXPECT_EQ(ops.Calls, 1);
  EXPECT_EQ(Bytes(Dat()), Join(kept));
}

TEST_F(PackLinksTest, OwnerGroupAndModeOfTheBbsUserAreKept) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::vector<DuskmoorRecord> kept = WriteFive({0});
  // User and group differ, so a pack that mixed up the two would be caught.
  ASSERT_EQ(chown(Dat().c_str(), 65534, 65533), 0);
  ASSERT_EQ(chmod(Dat().c_str(), 02640), 0);  // a set-group-id bit too, cleared by a change of owner
  PackResult r = PackDuskmoorFile(Dir());
  ASSERT_EQ(r.Result, PackResult::Done) << r.Message;
  struct stat st = Lstat(Dat());
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65533u);
  // The mask 07777 takes in the set-group-id bit, which 0777 would drop.
  EXPECT_EQ(st.st_mode & 07777, 02640u);
  EXPECT_EQ(Bytes(Dat()), Join(kept));
}

TEST_F(PackLinksTest, AnOwnerThatCannotBeGivenFailsThePack) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to lay out";
  WriteFive({0});
  ASSERT_EQ(chown(Dat().c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(Dat().c_str(), 0666), 0);
  // The open folder and the 0666 file let user 65533 do everything but give the file to user
  // 65534, so only that step can fail.
  ASSERT_EQ(chmod(Dir().c_str(), 0777), 0);
  const std::string before = Bytes(Dat());
  // Seen from the side: the seam refuses as the system would.
  NoChown ops;
  PackResult r = PackDuskmoorFile(Dir());
  EXPECT_EQ(r.Result, PackResult::Failed);
  EXPECT_EQ(r.Message, "Could Not Give duskmoor.tmp The Owner And Group Of duskmoor.dat: Operation not permitted");
  EXPECT_EQ(Bytes(Dat()), before);
  EXPECT_EQ(Lstat(Tmp()).st_mode, 0u);
  // And for real: another user who may write the file and the folder, but not give files away.
  EXPECT_EQ(child::Run([&]() -> std::string {
              // The group goes first, since a process that has given up root may no longer change
              // it. This runs in a child because the test process could not become root again.
              if (setgid(65533) != 0 || setuid(65533) != 0) return "could not become another user";
              PackResult mine = PackDuskmoorFile(Dir());
              if (mine.Result != PackResult::Failed) return "the pack did not fail";
              if (mine.Message !=
                  "Could Not Give duskmoor.tmp The Owner And Group Of duskmoor.dat: Operation not permitted")
                return "the pack failed with: " + mine.Message;
              return "";
            }),
            "");
  EXPECT_EQ(Bytes(Dat()), before);
  EXPECT_EQ(Lstat(Dat()).st_uid, 65534u);
  EXPECT_EQ(Lstat(Tmp()).st_mode, 0u);
}
