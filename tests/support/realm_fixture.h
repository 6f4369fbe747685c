// A realm laid out in a fresh temporary directory for one test: duskmoor.1 from a
// RealmSettings, a host-game directory with PLAYER.DAT, duskmoor.dat open with the given
// records, the run-wide Realm set for the caller (the layout's record numbers), and the door's test environment
// (test clock, random, waiter and a scripted caller) with the door's real guard, so a caller
// whose script runs out hangs up and the run ends with ProgramEnd. Everything is put back on destruction.
#pragma once
#include <string>
#include <vector>

#include "game/realm.h"
#include "records/records.h"
#include "tests/support/door_fixture.h"

struct RealmLayout {
  // HostGameDir left empty means the fixture's own "lord/" directory (absolute path).
  RealmSettings Settings = DefaultRealmSettings();
  std::vector<PlayerRecord> Players;
  std::vector<DuskmoorRecord> Accounts;
  // Records of the caller; Realm.Player / Realm.Duskmoor are loaded from them when present.
  int32_t PlayerRecordNumber = 0;
  int32_t DuskmoorRecordNumber = 0;
  // Create duskmoor.dat and open it (OpenDuskmoorFile); false leaves it to the test.
  bool OpenDuskmoor = true;

  static RealmSettings DefaultRealmSettings();
};

// A living level-1 player with a little of everything; name and real name as given.
PlayerRecord MakePlayer(const std::string& name, const std::string& realName);
// The record realm entry creates for a new player: stamps -1, VisitDay -1, all else 0.
DuskmoorRecord MakeAccount(const std::string& logonName);
// The 32 lines of duskmoor.1 for these settings.
std::vector<std::string> ConfigLines(const RealmSettings& s);

class RealmFixture {
 public:
  explicit RealmFixture(RealmLayout layout = RealmLayout{});
  ~RealmFixture();
  RealmFixture(const RealmFixture&) = delete;
  RealmFixture& operator=(const RealmFixture&) = delete;

  DoorTestEnv env;

  const std::string& Dir() const { return dir_; }          // the realm (current) directory
  const std::string& HostDir() const { return host_dir_; } // ends with '/'

  // Rewrite the files (duskmoor.dat is rewritten in place; an open door file sees it).
  void WriteConfig(const RealmSettings& s);
  void WritePlayers(const std::vector<PlayerRecord>& players);
  void WriteAccounts(const std::vector<DuskmoorRecord>& accounts);
  // The host game's info file for this node ("info." + node), 14 lines as given.
  void WriteInfoFile(int node, const std::vector<std::string>& lines);

  // Straight from disk, without the game's file layer.
  PlayerRecord PlayerOnDisk(int32_t n) const;
  DuskmoorRecord AccountOnDisk(int32_t n) const;
  int32_t PlayersOnDisk() const;
  int32_t AccountsOnDisk() const;
  // Lines of a text file in the realm dir (or a full path); empty when missing.
  std::vector<std::string> FileLines(const std::string& name) const;
  std::vector<std::string> LogLines() const { return FileLines("duskmoor.log"); }
  std::vector<std::string> NewsLines() const { return FileLines(host_dir_ + "LOGNOW.TXT"); }

  // Everything the caller was sent so far, and forget it.
  std::string TakeSent();

 private:
  std::string dir_, host_dir_, old_cwd_;
};
