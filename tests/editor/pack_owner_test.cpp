// Root's editor against a local user who can write the door folder: a duskmoor.dat that is
// a link to a file of another owner, and duskmoor.dat swapped while the editor waits at the
// pack question. The editor runs as a real dmedit process on a pseudo-terminal, on real
// files given to other users with chown.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/editfile.h"
#include "editor_fixture.h"
#include "editor_process.h"
#include "tests/support/child_process.h"
#include "tests/support/system_calls.h"
#include "tests/support/caller_screen.h"

using editor::PackDuskmoorFile;
using editor::PackResult;

namespace {

constexpr uid_t kBbs = 4242;    // the BBS's user, who may write the door folder
constexpr uid_t kOther = 4343;  // some other local user

struct Snapshot {
  std::string Bytes;
  struct stat St{};
  bool operator==(const Snapshot& o) const {
    return Bytes == o.Bytes && St.st_ino == o.St.st_ino && St.st_dev == o.St.st_dev && St.st_uid == o.St.st_uid &&
           St.st_mode == o.St.st_mode && St.st_mtim.tv_sec == o.St.st_mtim.tv_sec &&
           St.st_mtim.tv_nsec == o.St.st_mtim.tv_nsec;
  }
};

class PackOwnerTest : public EditorTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "files of other users need root to lay out";
    const char* d = std::getenv("DM_BINARY_DIR");
    program_ = d ? std::string(d) + "/dmedit" : "";
    // The door folder belongs to the BBS's user; a folder only root may enter holds a
    // root-owned file of the same size and layout as duskmoor.dat.
    ASSERT_EQ(chown(Dir().c_str(), kBbs, kBbs), 0);
    ASSERT_EQ(chmod(Dir().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Secret().c_str(), 0700), 0);
    std::vector<DuskmoorRecord> victim;
    for (int i = 0; i < 5; ++i) victim.push_back(Record("ROOT " + std::to_string(i), 9 + i));
    victim[1].SetMarkedForDeletion(1);
    std::string bytes;
    for (const auto& r : victim) bytes.append(reinterpret_cast<const char*>(r.Bytes.data()), DuskmoorRecord::Size);
    ASSERT_TRUE(Put(Victim(), bytes, 0, 0600));
  }

  std::string Secret() const { return Dir() + "/secret"; }
  std::string Victim() const { return Secret() + "/root.dat"; }

  bool Put(const std::string& path, const std::string& bytes, uid_t owner, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = close(fd) == 0 && ok && fchownat(AT_FDCWD, path.c_str(), owner, owner, 0) == 0 && chmod(path.c_str(), mode) == 0;
    return ok;
  }
  // Five records of the BBS's user at duskmoor.dat, none marked.
  void WriteBbsFile(const std::string& path) {
    std::string bytes;
    for (int i = 0; i < 5; ++i) {
      DuskmoorRecord r = Record("PLAYER " + std::to_string(i), i);
      bytes.append(reinterpret_cast<const char*>(r.Bytes.data()), DuskmoorRecord::Size);
    }
    ASSERT_TRUE(Put(path, bytes, kBbs, 0660));
  }
  static void Link(const std::string& target, const std::string& at, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
    ASSERT_EQ(lchown(at.c_str(), owner, owner), 0);
  }
  Snapshot Take(const std::string& path) const {
    Snapshot s;
    s.Bytes = Bytes(path);
    lstat(path.c_str(), &s.St);
    return s;
  }
  bool Lexists(const std::string& path) const {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
  }

  // The sysop marks PLAYER 2 for deletion and comes to the pack question.
  void MarkAndReachThePack(EditorProcess& e) {
    ASSERT_TRUE(e.WaitFor("(FULL or PARTIAL), <Enter>=Quit:")) << e.ScreenText();
    e.Type("player 2\r");
    ASSERT_TRUE(e.WaitFor("Found: PLAYER 2 y/N?")) << e.ScreenText();
    e.Type("y");
    ASSERT_TRUE(e.WaitFor("Choice, <A - Y>, <Q>uit?")) << e.ScreenText();
    e.Type("Z");
    ASSERT_TRUE(e.WaitFor("Y/N")) << e.ScreenText();
    e.Type("yQ");
    ASSERT_TRUE(e.WaitFor("Pack The Database Now? y/N? :")) << e.ScreenText();
  }

  std::string program_;
};

}  // namespace

TEST_F(PackOwnerTest, ALinkToAFileOfAnotherOwnerIsRefusedAtStart) {
  ASSERT_FALSE(program_.empty()) << "DM_BINARY_DIR is not set (run through ctest)";
  const std::string other = Secret() + "/other.dat";
  WriteBbsFile(other);
  ASSERT_EQ(chown(other.c_str(), kOther, kOther), 0);
  const struct {
    const char* Label;
    std::string Target;
    uid_t LinkOwner;
    std::string Line;
  } cases[] = {
      {"the BBS user's link to root's file", Victim(), kBbs,
       "duskmoor.dat: Link Of User 4242 To A File Of User 0, Not Followed."},
      {"the BBS user's link to another user's file", other, kBbs,
       "duskmoor.dat: Link Of User 4242 To A File Of User 4343, Not Followed."},
  };
  for (const auto& c : cases) {
    const Snapshot victim = Take(c.Target);
    Link(c.Target, Dat(), c.LinkOwner);
    EditorProcess e(program_, Dir());
    ASSERT_TRUE(e.Started());
    EXPECT_TRUE(e.WaitFor(c.Line)) << c.Label << "\n" << e.ScreenText();
    EXPECT_TRUE(e.Screen().Has("A Link Is Followed Only To A File Of Its Own User, Or When Root Owns The Link."))
        << c.Label;
    EXPECT_FALSE(e.Screen().Has("Enter Users Logon Name")) << c.Label;
    EXPECT_EQ(e.Finish(), 1) << c.Label;
    EXPECT_TRUE(Take(c.Target) == victim) << c.Label;
    EXPECT_FALSE(Lexists(Secret() + "/duskmoor.tmp")) << c.Label;
    ASSERT_EQ(unlink(Dat().c_str()), 0);
  }
}

TEST_F(PackOwnerTest, DuskmoorDatSwappedAtThePackQuestionLeavesEveryFileAsItWas) {
  ASSERT_FALSE(program_.empty()) << "DM_BINARY_DIR is not set (run through ctest)";
  const std::string moved = Dir() + "/duskmoor.old";
  const struct {
    const char* Label;
    std::function<void()> Swap;  // what the BBS's user does while the sysop reads the question
  } cases[] = {
      {"a link of the BBS user to root's file", [&] { Link(Victim(), Dat(), kBbs); }},
      // The rule alone would follow this one: only the change at the name refuses it.
      {"a link of root's to root's file", [&] { Link(Victim(), Dat(), 0); }},
      {"a second name of root's file", [&] { ASSERT_EQ(link(Victim().c_str(), Dat().c_str()), 0); }},
      {"another file of the BBS user", [&] { WriteBbsFile(Dat()); }},
  };
  for (const auto& c : cases) {
    WriteBbsFile(Dat());
    const Snapshot victim = Take(Victim());
    EditorProcess e(program_, Dir());
    ASSERT_TRUE(e.Started());
    MarkAndReachThePack(e);
    ASSERT_EQ(rename(Dat().c_str(), moved.c_str()), 0);
    c.Swap();
    const Snapshot original = Take(moved);  // with the mark the sysop saved
    const Snapshot planted = Take(Dat());
    e.Type("y");
    EXPECT_TRUE(e.WaitFor("duskmoor.dat Was Replaced Since The Editor Opened It")) << c.Label << "\n"
                                                                                     << e.ScreenText();
    EXPECT_TRUE(e.Screen().Has("The Pack Failed!")) << c.Label;
    EXPECT_FALSE(e.Screen().Has("DONE!")) << c.Label;
    EXPECT_EQ(e.Finish(), 1) << c.Label;
    EXPECT_TRUE(Take(Victim()) == victim) << c.Label;
    EXPECT_TRUE(Take(moved) == original) << c.Label;
    EXPECT_TRUE(Take(Dat()) == planted) << c.Label;
    EXPECT_FALSE(Lexists(Tmp())) << c.Label;
    EXPECT_FALSE(Lexists(Secret() + "/duskmoor.tmp")) << c.Label;
    ASSERT_EQ(unlink(Dat().c_str()), 0);
    ASSERT_EQ(unlink(moved.c_str()), 0);
  }
}

TEST_F(PackOwnerTest, ALinkOfTheFilesOwnerOrOfRootIsFollowedAndPacked) {
  ASSERT_FALSE(program_.empty()) << "DM_BINARY_DIR is not set (run through ctest)";
  const std::string realm = Dir() + "/realm";
  ASSERT_EQ(mkdir(realm.c_str(), 0755), 0);
  ASSERT_EQ(chown(realm.c_str(), kBbs, kBbs), 0);
  for (uid_t linkOwner : {kBbs, uid_t{0}}) {
    WriteBbsFile(realm + "/duskmoor.dat");
    Link("realm/duskmoor.dat", Dat(), linkOwner);
    EditorProcess e(program_, Dir());
    ASSERT_TRUE(e.Started());
    MarkAndReachThePack(e);
    e.Type("y");
    EXPECT_TRUE(e.WaitFor("Thank-You For Your Support Of Quorvane!")) << linkOwner << "\n" << e.ScreenText();
    EXPECT_EQ(e.Finish(), 0);
    struct stat st{};
    ASSERT_EQ(lstat(Dat().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << linkOwner;
    ASSERT_EQ(lstat((realm + "/duskmoor.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kBbs) << linkOwner;
    EXPECT_EQ(st.st_mode & 07777, 0660u) << linkOwner;
    const std::string packed = Bytes(realm + "/duskmoor.dat");
    EXPECT_EQ(packed.size(), 4 * DuskmoorRecord::Size) << linkOwner;
    EXPECT_EQ(packed.find("PLAYER 2"), std::string::npos) << linkOwner;
    EXPECT_NE(packed.find("PLAYER 3"), std::string::npos) << linkOwner;
    EXPECT_FALSE(Lexists(realm + "/duskmoor.tmp")) << linkOwner;
    ASSERT_EQ(unlink(Dat().c_str()), 0);
  }
}

namespace {

// Real system calls; the first exchange of names is preceded by `before`, what someone
// else does in the moment between the pack's last look and the rename. `exchange` false:
// a file system that cannot exchange names.
struct RaceAtRename {
  std::function<void()> Before;
  bool Exchange = true;
  int Exchanges = 0, Renames = 0;
  int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (flags & RENAME_EXCHANGE) {
      if (++Exchanges == 1 && Before) Before();
      if (!Exchange) {
        errno = EINVAL;
        return -1;
      }
    } else {
      ++Renames;
    }
    return system_call::RenameAt(fromDir, from, toDir, to, flags);
  }
  system_call::Replaced<host::sys::RenameatCall> rename_{
      "renameat2",
      [this](int fd, const char* f, int td, const char* t, unsigned fl) { return RenameAt(fd, f, td, t, fl); }};
};

}  // namespace

TEST_F(PackOwnerTest, ASwapBetweenTheLastLookAndTheRenameIsUndone) {
  WriteBbsFile(Dat());
  const std::string moved = Dir() + "/duskmoor.old";
  const Snapshot victim = Take(Victim());
  Snapshot original, planted;
  RaceAtRename ops;
  ops.Before = [&] {
    ASSERT_EQ(rename(Dat().c_str(), moved.c_str()), 0);
    Link(Victim(), Dat(), kBbs);
    original = Take(moved);
    planted = Take(Dat());
  };
  editor::DuskmoorFile file;
  ASSERT_EQ(file.Open(Dat()), editor::OpenResult::Ok);
  DuskmoorRecord r;
  ASSERT_TRUE(file.ReadRecord(2, r));
  r.SetMarkedForDeletion(1);
  ASSERT_TRUE(file.WriteRecord(2, r));
  PackResult result = PackDuskmoorFile(file);
  EXPECT_EQ(result.Result, PackResult::Failed);
  EXPECT_EQ(result.Message, "duskmoor.dat Was Replaced While It Was Being Packed");
  EXPECT_EQ(ops.Exchanges, 2);  // there and back
  EXPECT_TRUE(Take(Victim()) == victim);
  EXPECT_TRUE(Take(moved) == original);
  EXPECT_TRUE(Take(Dat()) == planted);
  EXPECT_FALSE(Lexists(Tmp()));
}

TEST_F(PackOwnerTest, WithoutAnExchangeOfNamesThePlainRenameFollowsTheLastLook) {
  WriteBbsFile(Dat());
  RaceAtRename ops;
  ops.Exchange = false;
  editor::DuskmoorFile file;
  ASSERT_EQ(file.Open(Dat()), editor::OpenResult::Ok);
  DuskmoorRecord r;
  ASSERT_TRUE(file.ReadRecord(0, r));
  r.SetMarkedForDeletion(1);
  ASSERT_TRUE(file.WriteRecord(0, r));
  PackResult result = PackDuskmoorFile(file);
  EXPECT_EQ(result.Result, PackResult::Done) << result.Message;
  // Into the pack's own folder, and from there in place.
  EXPECT_EQ(ops.Renames, 2);
  EXPECT_EQ(Bytes(Dat()).size(), 4 * DuskmoorRecord::Size);
  struct stat st{};
  ASSERT_EQ(stat(Dat().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kBbs);
  EXPECT_FALSE(Lexists(Tmp()));
}

TEST_F(PackOwnerTest, AFolderOnTheLinksWayIsHeldToTheRuleToo) {
  // The sysop's link leads into a folder of the door folder, which the BBS's user swaps for
  // a link of his own into root's folder.
  const std::string realm = Dir() + "/realm";
  ASSERT_EQ(mkdir(realm.c_str(), 0755), 0);
  ASSERT_EQ(rename(Victim().c_str(), (Secret() + "/duskmoor.dat").c_str()), 0);
  const Snapshot victim = Take(Secret() + "/duskmoor.dat");
  Link("realm/duskmoor.dat", Dat(), 0);
  ASSERT_EQ(rmdir(realm.c_str()), 0);
  Link(Secret(), realm, kBbs);
  editor::DuskmoorFile file;
  EXPECT_EQ(file.Open(Dat()), editor::OpenResult::LinkRefused);
  EXPECT_EQ(file.Error(), "duskmoor.dat: Link Of User 4242 To A File Of User 0, Not Followed.");
  PackResult result = PackDuskmoorFile(Dir());
  EXPECT_EQ(result.Result, PackResult::Failed);
  EXPECT_EQ(result.Message, "duskmoor.dat: Link Of User 4242 To A File Of User 0, Not Followed.");
  EXPECT_TRUE(Take(Secret() + "/duskmoor.dat") == victim);
  EXPECT_FALSE(Lexists(Secret() + "/duskmoor.tmp"));
}

TEST_F(PackOwnerTest, ASwapWhereTheSysopsLinkLeadsIsRefusedToo) {
  // duskmoor.dat is root's link into the realm's folder, which the BBS's user may write:
  // the link stays, the file it leads to is swapped.
  const std::string realm = Dir() + "/realm";
  ASSERT_EQ(mkdir(realm.c_str(), 0755), 0);
  ASSERT_EQ(chown(realm.c_str(), kBbs, kBbs), 0);
  const std::string real = realm + "/duskmoor.dat", moved = realm + "/duskmoor.old";
  const struct {
    const char* Label;
    std::function<void()> Swap;
    std::string Message;
  } cases[] = {
      {"a link of the BBS user to root's file", [&] { Link(Victim(), real, kBbs); },
       "duskmoor.dat: Link Of User 4242 To A File Of User 0, Not Followed."},
      {"a link of root's to root's file", [&] { Link(Victim(), real, 0); },
       "duskmoor.dat Was Replaced Since The Editor Opened It"},
      {"another file of the BBS user", [&] { WriteBbsFile(real); },
       "duskmoor.dat Was Replaced Since The Editor Opened It"},
  };
  Link("realm/duskmoor.dat", Dat(), 0);
  for (const auto& c : cases) {
    WriteBbsFile(real);
    const Snapshot victim = Take(Victim());
    editor::DuskmoorFile file;
    ASSERT_EQ(file.Open(Dat()), editor::OpenResult::Ok) << c.Label;
    DuskmoorRecord r;
    ASSERT_TRUE(file.ReadRecord(2, r));
    r.SetMarkedForDeletion(1);
    ASSERT_TRUE(file.WriteRecord(2, r));
    ASSERT_EQ(rename(real.c_str(), moved.c_str()), 0);
    c.Swap();
    const Snapshot original = Take(moved), planted = Take(real);
    PackResult result = PackDuskmoorFile(file);
    EXPECT_EQ(result.Result, PackResult::Failed) << c.Label;
    EXPECT_EQ(result.Message, c.Message) << c.Label;
    EXPECT_TRUE(Take(Victim()) == victim) << c.Label;
    EXPECT_TRUE(Take(moved) == original) << c.Label;
    EXPECT_TRUE(Take(real) == planted) << c.Label;
    EXPECT_FALSE(Lexists(realm + "/duskmoor.tmp")) << c.Label;
    EXPECT_FALSE(Lexists(Secret() + "/duskmoor.tmp")) << c.Label;
    file.Close();
    ASSERT_EQ(unlink(real.c_str()), 0);
    ASSERT_EQ(unlink(moved.c_str()), 0);
  }
}

namespace {

// Real system calls; `Swap` runs once, at the chosen moment after the pack has written
// duskmoor.tmp: when it closes it, or before its first change of names, or before the
// exchange of names.
struct SwapSeam {
  enum Moment { AtClose, AtRename, AtExchange } When = AtClose;
  std::function<void()> Swap;
  bool Fired() const { return fired_; }

 private:
  int OpenAt(int dir, const char* path, int flags, mode_t mode) {
    int fd = system_call::OpenAt(dir, path, flags, mode);
    if ((flags & O_CREAT) && system_call::LastName(path) == "duskmoor.tmp") tmp_ = fd;
    return fd;
  }
  int Close(int fd) {
    int r = system_call::Close(fd);
    if (fd == tmp_) {
      tmp_ = -1;
      if (When == AtClose) Fire();
    }
    return r;
  }
  int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (When == AtRename || (When == AtExchange && (flags & RENAME_EXCHANGE))) Fire();
    return system_call::RenameAt(fromDir, from, toDir, to, flags);
  }
  void Fire() {
    if (fired_ || !Swap) return;
    fired_ = true;
    Swap();
  }
  int tmp_ = -1;
  bool fired_ = false;
  system_call::Replaced<host::sys::OpenCall> open_{
      "openat", [this](int d, const char* p, int f, mode_t m) { return OpenAt(d, p, f, m); }};
  system_call::Replaced<host::sys::CloseCall> close_{"close", [this](int fd) { return Close(fd); }};
  system_call::Replaced<host::sys::RenameatCall> rename_{
      "renameat2",
      [this](int fd, const char* f, int td, const char* t, unsigned fl) { return RenameAt(fd, f, td, t, fl); }};
};

// What the BBS's user does, in a process of his own; "" when all he tried went as expected.
std::string AsBbsUser(const std::function<std::string()>& body) {
  return child::Run([&]() -> std::string {
    if (setgroups(0, nullptr) != 0 || setgid(kBbs) != 0 || setuid(kBbs) != 0) return "could not become the BBS's user";
    return body();
  });
}

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The names in a folder that begin with `prefix`.
std::vector<std::string> NamesIn(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace

// Root packs; the BBS's user, who may write the door folder, swaps duskmoor.tmp once it is
// written and before it is put in place. What would take duskmoor.dat's place is then not
// the file the pack wrote: the pack is refused and duskmoor.dat stays the very file it was.
TEST_F(PackOwnerTest, DuskmoorTmpSwappedBeforeItIsPutInPlaceIsRefused) {
  const std::string mine = Dir() + "/duskmoor.mine";
  const struct {
    const char* Label;
    std::function<std::string()> Swap;  // run as the BBS's user
  } swaps[] = {
      {"a link to root's file",
       [&]() -> std::string {
         if (rename(Tmp().c_str(), mine.c_str()) != 0) return Failed("rename");
         return symlink(Victim().c_str(), Tmp().c_str()) == 0 ? "" : Failed("symlink");
       }},
      {"a file of his own",
       [&]() -> std::string {
         if (rename(Tmp().c_str(), mine.c_str()) != 0) return Failed("rename");
         int fd = open(Tmp().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0660);
         if (fd < 0) return Failed("open");
         const DuskmoorRecord r = Record("HIS OWN", 7);
         bool ok = write(fd, r.Bytes.data(), DuskmoorRecord::Size) == static_cast<ssize_t>(DuskmoorRecord::Size);
         close(fd);
         return ok ? "" : "short write";
       }},
      {"nothing at all", [&]() -> std::string { return unlink(Tmp().c_str()) == 0 ? "" : Failed("unlink"); }},
  };
  const struct {
    const char* Label;
    SwapSeam::Moment When;
  } moments[] = {{"when it is closed", SwapSeam::AtClose}, {"before the names change", SwapSeam::AtRename}};
  for (const auto& m : moments) {
    for (const auto& s : swaps) {
      const std::string label = std::string(s.Label) + ", " + m.Label;
      WriteBbsFile(Dat());
      const Snapshot victim = Take(Victim());
      SwapSeam ops;
      ops.When = m.When;
      std::string report = "never ran";
      ops.Swap = [&] { report = AsBbsUser(s.Swap); };
      editor::DuskmoorFile file;
      ASSERT_EQ(file.Open(Dat()), editor::OpenResult::Ok) << label;
      DuskmoorRecord r;
      ASSERT_TRUE(file.ReadRecord(2, r));
      r.SetMarkedForDeletion(1);
      ASSERT_TRUE(file.WriteRecord(2, r));
      const Snapshot original = Take(Dat());
      PackResult result = PackDuskmoorFile(file);
      EXPECT_TRUE(ops.Fired()) << label;
      EXPECT_EQ(report, "") << label;
      EXPECT_EQ(result.Result, PackResult::Failed) << label;
      EXPECT_EQ(result.Message, "duskmoor.tmp Was Replaced While It Was Being Packed") << label;
      EXPECT_TRUE(Take(Dat()) == original) << label;
      EXPECT_TRUE(Take(Victim()) == victim) << label;
      EXPECT_FALSE(Lexists(Tmp())) << label;
      EXPECT_TRUE(NamesIn(Dir(), "duskmoor.pack").empty()) << label;
      file.Close();
      unlink(mine.c_str());
      ASSERT_EQ(unlink(Dat().c_str()), 0);
    }
  }
}

// Once duskmoor.tmp is in the pack's own folder, the BBS's user can neither take it out nor
// put anything in; moving the folder away and putting one of his own at its name changes
// nothing of what the pack puts in place.
TEST_F(PackOwnerTest, ThePacksOwnFolderIsOutOfTheBbsUsersReach) {
  WriteBbsFile(Dat());
  const Snapshot victim = Take(Victim());
  SwapSeam ops;
  ops.When = SwapSeam::AtExchange;
  std::string report = "never ran";
  ops.Swap = [&] {
    report = AsBbsUser([&]() -> std::string {
      const std::vector<std::string> found = NamesIn(Dir(), "duskmoor.pack.");
      if (found.size() != 1) return "no one folder of the pack's own: " + std::to_string(found.size());
      const std::string own = Dir() + "/" + found[0];
      if (rename((own + "/duskmoor.tmp").c_str(), (Dir() + "/duskmoor.mine").c_str()) == 0 || errno != EACCES)
        return "took duskmoor.tmp out of the pack's folder";
      if (symlink(Victim().c_str(), (own + "/other").c_str()) == 0 || errno != EACCES)
        return "put a link into the pack's folder";
      if (rename(own.c_str(), (Dir() + "/duskmoor.away").c_str()) != 0) return Failed("rename the folder");
      if (mkdir(own.c_str(), 0755) != 0) return Failed("mkdir");
      return symlink(Victim().c_str(), (own + "/duskmoor.tmp").c_str()) == 0 ? "" : Failed("symlink");
    });
  };
  editor::DuskmoorFile file;
  ASSERT_EQ(file.Open(Dat()), editor::OpenResult::Ok);
  DuskmoorRecord r;
  ASSERT_TRUE(file.ReadRecord(2, r));
  r.SetMarkedForDeletion(1);
  ASSERT_TRUE(file.WriteRecord(2, r));
  PackResult result = PackDuskmoorFile(file);
  EXPECT_TRUE(ops.Fired());
  EXPECT_EQ(report, "");
  EXPECT_EQ(result.Result, PackResult::Done) << result.Message;
  struct stat st{};
  ASSERT_EQ(lstat(Dat().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, kBbs);
  const std::string packed = Bytes(Dat());
  EXPECT_EQ(packed.size(), 4 * DuskmoorRecord::Size);
  EXPECT_EQ(packed.find("PLAYER 2"), std::string::npos);
  EXPECT_NE(packed.find("PLAYER 4"), std::string::npos);
  EXPECT_TRUE(Take(Victim()) == victim);
  EXPECT_FALSE(Lexists(Tmp()));
}
