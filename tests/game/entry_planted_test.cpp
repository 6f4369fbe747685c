// What anyone who can write a realm's folders may plant at the names of the files the door
// opens: links to other files, FIFOs, devices and files without end. None of them changes
// another file, holds up the door or makes it grow; each is what its file being missing or
// unwritable is.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "door/caller.h"
#include "door/exit.h"
#include "game/config.h"
#include "game/entry.h"
#include "game/files.h"
#include "game/realm.h"
#include "game/text.h"
#include "host/textfile.h"
#include "tests/support/realm_fixture.h"

namespace {

RealmLayout Town(std::vector<DuskmoorRecord> accounts = {}, bool open = true) {
  RealmLayout l;
  l.Players = {MakePlayer("Me", "TEST CALLER")};
  l.Accounts = std::move(accounts);
  l.OpenDuskmoor = open;
  return l;
}

struct stat Lstat(const std::string& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) st.st_mode = 0;
  return st;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Sparse(const std::string& path, off_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

// The files the door writes, by where they lie.
struct Written {
  const char* Name;
  bool InHostDir;
};
const Written kWritten[] = {{"duskmoor.log", false}, {"duskmoor.mnt", false}, {"info.1", true}, {"LOGNOW.TXT", true}};

enum class Plant { SymbolicLink, HardLink, Fifo, DevZero, DevNull };
const char* NameOf(Plant p) {
  switch (p) {
    case Plant::SymbolicLink: return "symbolic link";
    case Plant::HardLink: return "hard link";
    case Plant::Fifo: return "FIFO";
    case Plant::DevZero: return "link to /dev/zero";
    case Plant::DevNull: return "link to /dev/null";
  }
  return "?";
}

void PlantAt(const std::string& path, Plant p, const std::string& victim) {
  std::remove(path.c_str());
  switch (p) {
    case Plant::SymbolicLink: ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0); break;
    case Plant::HardLink: ASSERT_EQ(link(victim.c_str(), path.c_str()), 0); break;
    case Plant::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); break;
    case Plant::DevZero: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
    case Plant::DevNull: ASSERT_EQ(symlink("/dev/null", path.c_str()), 0); break;
  }
}

}  // namespace

TEST(EntryPlanted, NoWriteEverReachesTheFileALinkLeadsTo) {
  for (const Written& w : kWritten) {
    for (Plant p : {Plant::SymbolicLink, Plant::HardLink}) {
      DuskmoorRecord rich = MakeAccount("TEST CALLER");
      rich.SetMoolaGold(1000);
      RealmFixture f(Town({rich}));
      host::WriteLines("duskmoor.mnt", {"21"});  // yesterday: today's maintenance is due
      const std::string victim = f.Dir() + "/victim.txt";
      // Larger than the log's limit, so the log's emptying would reach it too.
      const std::string before(400000, 'v');
      std::ofstream(victim, std::ios::binary) << before;
      ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
      const std::string at = (w.InHostDir ? f.HostDir() : f.Dir() + "/") + w.Name;
      PlantAt(at, p, victim);
      const std::string label = std::string(w.Name) + " as " + NameOf(p);

      EnterRealm();
      Realm.InfoFilePresent = true;  // write it back as the exit does, whatever was read
      WriteInfoFile();
      NewsRobbed("Bank");
      LogExited();

      EXPECT_EQ(Slurp(victim), before) << label;
      EXPECT_EQ(Lstat(victim).st_mode & 07777, 0600u) << label;
      if (std::string(w.Name) == "duskmoor.mnt") {
        // A day that cannot be recorded is not paid for: every entry would pay again.
        EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), 1000) << label;
        EXPECT_EQ(f.TakeSent().find("Maintenance Running"), std::string::npos) << label;
      } else {
        EXPECT_EQ(f.AccountOnDisk(0).MoolaGold(), 1000 + 1000 * RealmLayout::DefaultRealmSettings().InterestRate / 100)
            << label;
      }
      if (std::string(w.Name) == "info.1") {
        EXPECT_EQ(Realm.CallerName, "TEST CALLER") << label;
      }
    }
  }
}

TEST(EntryPlanted, AMissingMaintenanceDayThatCannotBeMadeAnnouncesNothing) {
  RealmFixture f(Town({MakeAccount("TEST CALLER")}));
  ASSERT_EQ(symlink((f.Dir() + "/nowhere").c_str(), "duskmoor.mnt"), 0);
  EnterRealm();
  EXPECT_TRUE(f.NewsLines().empty());
  EXPECT_EQ(Lstat(f.Dir() + "/nowhere").st_mode, 0u);
  // A second entry the same: no announcement on every entry.
  EnterRealm();
  EXPECT_TRUE(f.NewsLines().empty());
}

TEST(EntryPlanted, FifosAndDevicesAtTheWrittenFilesHoldNothingUp) {
  for (const Written& w : kWritten) {
    for (Plant p : {Plant::Fifo, Plant::DevZero, Plant::DevNull}) {
      RealmFixture f(Town({MakeAccount("TEST CALLER")}));
      host::WriteLines("duskmoor.mnt", {"22"});
      std::vector<std::string> info(14, "");
      info[4] = "42";
      info[6] = "TEST";
      info[7] = "CALLER";
      f.WriteInfoFile(1, info);
      const std::string at = (w.InHostDir ? f.HostDir() : f.Dir() + "/") + w.Name;
      PlantAt(at, p, "");
      const std::string label = std::string(w.Name) + " as " + NameOf(p);
      // Each of these opens would wait forever on a FIFO, or read /dev/zero without end.
      EnterRealm();
      Realm.InfoFilePresent = true;
      WriteInfoFile();
      NewsRobbed("Bank");
      LogExited();
      EXPECT_EQ(Realm.PlayerRecordNumber, 0) << label;
      // An info file that is no file counts as none: the door's own time stays.
      EXPECT_EQ(CallerInfo.TimeLimit == 42, std::string(w.Name) != "info.1") << label;
      EXPECT_EQ(Lstat(at).st_mode & S_IFMT, p == Plant::Fifo ? S_IFIFO : S_IFLNK) << label;
    }
  }
}

TEST(EntryPlanted, AConfigurationThatCannotBeReadEndsWithTheConfigurationLine) {
  // The line names the file where it is and what is wrong with it.
  const std::string tooLarge = "Larger than the file can be (over 64 KiB, 400 lines or 4096 bytes a line)";
  const struct {
    const char* Label;
    void (*Lay)();
    std::string Why;
  } cases[] = {
      {"FIFO", [] { ASSERT_EQ(mkfifo("duskmoor.1", 0644), 0); }, "Is a FIFO, not a file"},
      {"link to /dev/zero", [] { ASSERT_EQ(symlink("/dev/zero", "duskmoor.1"), 0); }, "Is a device, not a file"},
      {"link to /dev/urandom", [] { ASSERT_EQ(symlink("/dev/urandom", "duskmoor.1"), 0); }, "Is a device, not a file"},
      {"directory", [] { ASSERT_EQ(mkdir("duskmoor.1", 0755), 0); }, "Is a directory"},
      {"sparse 4 GiB", [] { Sparse("duskmoor.1", off_t{4} << 30); }, tooLarge},
      {"one line of 100 MB", [] { Sparse("duskmoor.1", off_t{100} << 20); }, tooLarge},
      {"a 5 kB line", [] { host::WriteLines("duskmoor.1", {"x", std::string(5000, ' ') + "5"}); }, tooLarge},
      {"500 lines", [] { host::WriteLines("duskmoor.1", std::vector<std::string>(500, "7")); }, tooLarge},
  };
  for (const auto& c : cases) {
    RealmFixture f(Town());
    std::remove("duskmoor.1");
    c.Lay();
    f.env.clock.Set(host::DateTime{2026, 12, 22, 2, 0, 15, 0, 0});
    EXPECT_THROW(EnterRealm(), ProgramEnd) << c.Label;
    auto log = f.LogLines();
    ASSERT_EQ(log.size(), 1u) << c.Label;
    EXPECT_EQ(log[0], "*** ERROR... DUSKMOOR.1 File Not Found! on Tuesday, Dec. 22, 2026 at 00:15 (" +
                          std::filesystem::current_path().string() + "/duskmoor.1: " + c.Why + ")")
        << c.Label;
    rmdir("duskmoor.1");
  }
}

TEST(EntryPlanted, AConfigurationOrRealmLinkedFromElsewhereIsFollowed) {
  RealmFixture f(Town({}, false));
  ASSERT_EQ(mkdir("shared", 0755), 0);
  ASSERT_EQ(rename("duskmoor.1", "shared/duskmoor.1"), 0);
  ASSERT_EQ(symlink("shared/duskmoor.1", "duskmoor.1"), 0);
  std::ofstream("shared/duskmoor.dat");  // a realm of no accounts yet
  ASSERT_EQ(symlink("shared/duskmoor.dat", "duskmoor.dat"), 0);
  host::WriteLines("duskmoor.mnt", {"22"});
  EnterRealm();
  EXPECT_EQ(Realm.DuskmoorRecordNumber, 0);
  EXPECT_TRUE(S_ISLNK(Lstat("duskmoor.dat").st_mode));
  EXPECT_EQ(Lstat("shared/duskmoor.dat").st_size, off_t{DuskmoorRecord::Size});
}

TEST(EntryPlanted, RecordFilesThatAreNoFilesGiveTheNotice) {
  const struct {
    const char* Label;
    bool PlayerFile;
    Plant What;
    const char* Notice;
  } cases[] = {
      {"PLAYER.DAT as FIFO", true, Plant::Fifo, "player.dat Cannot Be Opened!"},
      {"PLAYER.DAT as /dev/zero", true, Plant::DevZero, "player.dat Cannot Be Opened!"},
      {"duskmoor.dat as FIFO", false, Plant::Fifo, "  duskmoor.dat Cannot Be Opened!"},
      {"duskmoor.dat as /dev/zero", false, Plant::DevZero, "  duskmoor.dat Cannot Be Opened!"},
      // Not created through a link leading nowhere.
      {"duskmoor.dat as a link to nothing", false, Plant::SymbolicLink, "  duskmoor.dat Cannot Be Opened!"},
  };
  for (const auto& c : cases) {
    RealmFixture f(Town({}, false));
    host::WriteLines("duskmoor.mnt", {"22"});
    const std::string nowhere = f.Dir() + "/nowhere.dat";
    PlantAt(c.PlayerFile ? f.HostDir() + "PLAYER.DAT" : "duskmoor.dat", c.What, nowhere);
    EXPECT_THROW(EnterRealm(), ProgramEnd) << c.Label;
    const std::string sent = f.TakeSent();
    EXPECT_NE(sent.find("Please NOTIFY The SysOp To Check All L.O.R.D Nodes:"), std::string::npos) << c.Label;
    EXPECT_NE(sent.find(c.Notice), std::string::npos) << c.Label << ": " << sent;
    EXPECT_EQ(Lstat(nowhere).st_mode, 0u) << c.Label;
  }
}

// A small, valid info file of this caller's, reached through a link at info.1: it is no info
// file, or the door would take its minutes and write its lines back over the file the link
// leads to. The same file at the name itself is read, so it is the link that
// is refused and not the file's size or its lines.
TEST(EntryPlanted, AnInfoFileReachedThroughALinkIsNotRead) {
  const struct {
    const char* Label;
    bool Link;
    Plant What;
  } cases[] = {{"the file itself", false, Plant::SymbolicLink},
               {"symbolic link", true, Plant::SymbolicLink},
               {"hard link", true, Plant::HardLink}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    RealmLayout l = Town({MakeAccount("TEST CALLER"), MakeAccount("OTHER PLAYER")});
    l.Players.push_back(MakePlayer("Other", "OTHER PLAYER"));
    RealmFixture f(l);
    host::WriteLines("duskmoor.mnt", {"22"});
    std::vector<std::string> lines(14, "");
    lines[4] = "42";
    lines[6] = "TEST";
    lines[7] = "CALLER";
    const std::string elsewhere = f.Dir() + "/elsewhere.1";
    f.WriteInfoFile(1, lines);
    ASSERT_EQ(std::rename((f.HostDir() + "info.1").c_str(), elsewhere.c_str()), 0);
    const std::string before = Slurp(elsewhere);
    ASSERT_LT(before.size(), 100u);
    if (c.Link) {
      PlantAt(f.HostDir() + "info.1", c.What, elsewhere);
    } else {
      ASSERT_EQ(std::rename(elsewhere.c_str(), (f.HostDir() + "info.1").c_str()), 0);
    }
    CallerInfo.TimeLimit = 60;
    EnterRealm();
    EXPECT_EQ(Realm.InfoFilePresent, !c.Link);
    EXPECT_EQ(Realm.PlayerRecordNumber, 0);
    EXPECT_EQ(CallerInfo.TimeLimit, c.Link ? 60 : 42);
    if (c.Link) {
      WriteInfoFile();
      EXPECT_EQ(Slurp(elsewhere), before);
    }
  }
}
