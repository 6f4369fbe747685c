// PLAYER.DAT and duskmoor.dat of any size and content (a partial last record, length bytes
// of 255): records read back as the bytes on disk, texts stay within their room, a record
// written changes exactly its own bytes, and an append lands as one whole record.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/console.h"
#include "door/exit.h"
#include "fuzz/fuzz_support.h"
#include "game/files.h"
#include "game/realm.h"
#include "host/wait.h"
#include "tests/support/doubles.h"
#include "host/seams.h"

namespace {

host::TestWaiter waiter;

template <typename Record>
void CheckTexts(const Record& r);
template <>
void CheckTexts(const PlayerRecord& r) {
  if (r.Name().size() > 20 || r.RealName().size() > 50 || r.WeaponName().size() > 20 || r.ArmourName().size() > 20)
    std::abort();
}
template <>
void CheckTexts(const DuskmoorRecord& r) {
  if (r.LogonName().size() > 50 || r.BankedArmourName().size() > 20 || r.BankedWeaponName().size() > 20)
    std::abort();
}

template <typename Record>
void CheckRecord(const Record& r, const std::string& file, size_t n) {
  if (file.compare(n * Record::Size, Record::Size, reinterpret_cast<const char*>(r.Bytes.data()), Record::Size) != 0)
    std::abort();
  CheckTexts(r);
}

void PlayerFile(const uint8_t* data, size_t size, uint8_t pick) {
  const std::string path = fuzz::ScratchDir() + "PLAYER.DAT";
  fuzz::WriteFile(path, data, size);
  Realm.Config.HostGameDir = fuzz::ScratchDir();
  const int32_t count = PlayerRecordCount();
  if (count != static_cast<int32_t>(size / PlayerRecord::Size)) std::abort();
  const std::string before = fuzz::ReadFile(path);
  for (int32_t n = 0; n < count; ++n) CheckRecord(ReadPlayerRecord(n), before, n);
  if (count == 0) return;
  const int32_t k = pick % count;
  PlayerRecord r = ReadPlayerRecord(k);
  r.SetGold(~r.Gold());
  r.SetRealName(r.Name());
  WritePlayerRecord(k, r);
  std::string want = before;
  want.replace(k * PlayerRecord::Size, PlayerRecord::Size, reinterpret_cast<const char*>(r.Bytes.data()),
               PlayerRecord::Size);
  if (fuzz::ReadFile(path) != want) std::abort();
}

void DuskmoorFile(const uint8_t* data, size_t size, uint8_t pick) {
  const std::string path = fuzz::ScratchDir() + "duskmoor.dat";
  fuzz::WriteFile(path, data, size);
  OpenDuskmoorFile();
  const int32_t count = DuskmoorRecordCount();
  if (count != static_cast<int32_t>(size / DuskmoorRecord::Size)) std::abort();
  const std::string before = fuzz::ReadFile(path);
  for (int32_t n = 0; n < count; ++n) CheckRecord(ReadDuskmoorRecord(n), before, n);
  DuskmoorRecord r = count > 0 ? ReadDuskmoorRecord(pick % count) : DuskmoorRecord{};
  // Any change will do; wrapping keeps a stored INT32_MAX from overflowing here.
  r.SetMoolaGold(static_cast<int32_t>(static_cast<uint32_t>(r.MoolaGold()) + 1u));
  WriteDuskmoorRecord(-1, r);
  if (Realm.DuskmoorRecordNumber != count) std::abort();
  const std::string after = fuzz::ReadFile(path);
  // Whole records only: a partial tail is replaced by the new record.
  if (after.size() != static_cast<size_t>(count + 1) * DuskmoorRecord::Size) std::abort();
  if (after.compare(0, count * DuskmoorRecord::Size, before, 0, count * DuskmoorRecord::Size) != 0) std::abort();
  CheckRecord(ReadDuskmoorRecord(count), after, count);
  CloseDuskmoorFile();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // duskmoor.dat lives in the current directory.
  if (chdir(fuzz::ScratchDir().c_str()) != 0) std::abort();
  host::Seam.Sleeper = &waiter;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool player = (data[0] & 1) != 0;
  const uint8_t pick = data[1];
  data += 2, size -= 2;
  DoorConsoleReset();
  Realm = RealmState{};
  try {
    if (player)
      PlayerFile(data, size, pick);
    else
      DuskmoorFile(data, size, pick);
  } catch (const ProgramEnd&) {
    // Nothing here is a reason to stop: the files exist and the disk has room.
    std::abort();
  }
  return 0;
}
