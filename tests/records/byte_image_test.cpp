// The record files are the same bytes on every machine the door runs on (amd64, arm64,
// armhf): both layouts filled through their fields, texts with code page 437 letters above
// 0x7f (char is unsigned on arm, signed on x86), negative and wide numbers, then written
// with the record layer and compared with the image written down here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/recordfile.h"
#include "records/records.h"
#include "tests/support/temp_dir.h"

namespace {

// Two lower-case digits for each byte, 0x0a as "0a"; b holds them and the closing NUL.
std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Fields not set here show as zeros in the expected image, so a new record has to start zeroed.
PlayerRecord APlayer() {
  PlayerRecord p;
  // A hex escape takes in every hex digit after it, so "\x84d" would be one escape; the split
  // keeps the d a letter.
  p.SetName("\x8e" "lfr\x84" "d");  // Älfräd
  p.SetRealName("Sigr\x94n Ny");
  p.SetHitPoints(-300);
  p.SetMaxHitPoints(32767);
  p.SetWeaponNumber(15);
  p.SetWeaponName("Death Sword");
  p.SetForestFights(-1);
  // As a 32-bit number this is 0x88ca6c00, so the file holds 00 6c ca 88.
  p.SetGold(-2000000000);
  p.SetBankGold(0x7f6e5d4c);
  p.SetLevel(12);
  p.SetArmourName("Armour of Death");
  p.SetLifeState(0xff);
  p.SetGems(-32768);
  p.SetExperience(1234567890);
  p.SetHorse(1);
  p.SetThievingSkillMax(200);
  return p;
}

DuskmoorRecord AnAccount() {
  DuskmoorRecord d;
  d.SetLogonName("\x8e" "lfr\x84" "d the Bold");
  d.SetMoolaGold(-7);
  d.SetMoolaGems(0x1234);
  d.SetRobbedBankDay(-1);
  d.SetLotteryDay(31);
  d.SetVisitDay(-1);
  d.SetBoughtExperience(0x01020304);
  d.SetBankedWeaponName("\xb0\xdb\xfe");
  d.SetWellDay(0);
  d.SetKnownTimesWon(-2);
  d.SetMarkedForDeletion(1);
  return d;
}

// Record 1 is the second slot, so the first size bytes of the file are skipped. "not written" is
// no hex text and fails the comparison. The file is read while f is still open, so WriteRecord
// must already have passed the bytes on.
std::string FileBytes(const TempDir& tmp, const char* name, const uint8_t* record, size_t size) {
  host::RecordFile f(size);
  std::string path = tmp.Write(name, "");
  if (f.Open(path) != host::OpenStatus::Ok || !f.WriteRecord(1, record)) return "not written";
  std::string bytes = tmp.Read(name);
  return Hex(reinterpret_cast<const uint8_t*>(bytes.data()) + size, bytes.size() - size);
}

TEST(RecordBytes, BothLayoutsWriteTheSameImageOnEveryArchitecture) {
  TempDir tmp;
  const PlayerRecord p = APlayer();
  EXPECT_EQ(p.Name(), "\x8e" "lfr\x84" "d");
  // A full row is 32 bytes, and 236 is seven rows and 12 bytes. To find a field, divide its offset
  // by 32: Gold at 109 is 3 * 32 + 13, so it starts 13 bytes into the fourth row.
  EXPECT_EQ(FileBytes(tmp, "PLAYER.DAT", p.Bytes.data(), PlayerRecord::Size),
            "068e6c6672846400000000000000000000000000000953696772946e204e7900"
            "0000000000000000000000000000000000000000000000000000000000000000"
            "0000000000000000d4fe00000000ff7f0f000b44656174682053776f72640000"
            "000000000000000000ffff0000006cca884c5d6e7f000000000000000000000c"
            "0000000f41726d6f7572206f6620446561746800000000000000ff000080d202"
            "9649000000000000000000000000000000000000010000000000000000000000"
            "000000000000000000000000000000000000000000000000c800000000000000"
            "000000000000000000000000");
  const DuskmoorRecord d = AnAccount();
  // The same value shows the different widths: -1 is ffffffff for RobbedBankDay at 61 but only
  // ffff for VisitDay at 85.
  EXPECT_EQ(FileBytes(tmp, "duskmoor.dat", d.Bytes.data(), DuskmoorRecord::Size),
            "0f8e6c667284642074686520426f6c6400000000000000000000000000000000"
            "00000000000000000000000000000000000000f9ffffff341200000000ffffff"
            "ff000000000000000000000000000000001f000000ffff000000000000000000"
            "0000000000000000000000000000000000000000000403020100000000000000"
            "000000000000000000000000000000000000000000000000000003b0dbfe0000"
            "0000000000000000000000000000000000000000000000feff01");
}

}  // namespace
