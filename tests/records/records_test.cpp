#include <gtest/gtest.h>

#include "records/records.h"

TEST(PlayerRecord, FieldsLandAtTheirOffsetsLittleEndian) {
  PlayerRecord p;
  p.SetGold(0x01020304);
  p.SetHitPoints(-2);
  p.SetLevel(12);
  p.SetName("Bob");
  EXPECT_EQ(p.Bytes[109], 0x04);
  EXPECT_EQ(p.Bytes[112], 0x01);
  EXPECT_EQ(p.Bytes[72], 0xFE);
  EXPECT_EQ(p.Bytes[73], 0xFF);
  EXPECT_EQ(p.Bytes[127], 12);
  EXPECT_EQ(p.Bytes[0], 3);
  EXPECT_EQ(p.Bytes[1], 'B');
  EXPECT_EQ(p.Gold(), 0x01020304);
  EXPECT_EQ(p.HitPoints(), -2);
}

TEST(PlayerRecord, UnnamedBytesPassThroughFieldChanges) {
  PlayerRecord p;
  for (size_t i = 0; i < PlayerRecord::Size; ++i) p.Bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  PlayerRecord before = p;
  p.SetGold(5);
  p.SetExperience(6);
  p.SetName("x");
  p.SetHorse(1);
  for (size_t i : {74, 75, 76, 77, 123, 124, 125, 126, 129, 130, 155, 163, 178, 182, 209, 217, 235})
    EXPECT_EQ(p.Bytes[i], before.Bytes[i]) << "byte " << i;
  // Bytes after a shortened text are left as they were.
  EXPECT_EQ(p.Bytes[2], before.Bytes[2]);
}

TEST(CountedString, LengthByteBeyondRoomReadsAsTheRoomAndLongTextsAreCut) {
  DuskmoorRecord d;
  d.Bytes[133] = 255;
  EXPECT_EQ(d.BankedArmourName().size(), 20u);
  d.SetBankedArmourName(std::string(30, 'a'));
  EXPECT_EQ(d.Bytes[133], 20);
  EXPECT_EQ(d.BankedArmourName(), std::string(20, 'a'));
  // The next field is untouched by the cut text.
  d.SetBankedWeaponName("w");
  d.SetBankedArmourName(std::string(30, 'b'));
  EXPECT_EQ(d.BankedWeaponName(), "w");
}

TEST(DuskmoorRecord, LastFieldsSitAtTheEndOfTheRecord) {
  DuskmoorRecord d;
  d.SetMarkedForDeletion(1);
  d.SetKnownTimesWon(0x0102);
  d.SetWellDay(-1);
  EXPECT_EQ(d.Bytes[185], 1);
  EXPECT_EQ(d.Bytes[183], 0x02);
  EXPECT_EQ(d.Bytes[179], 0xFF);
  EXPECT_EQ(d.Bytes[182], 0xFF);
}

TEST(DayStamp, OnlyARealDayMatches) {
  EXPECT_TRUE(IsToday(5, 5));
  EXPECT_FALSE(IsToday(4, 5));
  EXPECT_FALSE(IsToday(-1, 31));
  EXPECT_FALSE(IsToday(0, 0));
}

TEST(NumberWithCommas, GroupsDigitsAndKeepsTheSignInFront) {
  struct Case {
    int32_t n;
    const char* want;
  } cases[] = {{0, "0"},          {999, "999"},           {1000, "1,000"},          {-1000, "-1,000"},
               {-100, "-100"},    {-999999, "-999,999"},  {1234567, "1,234,567"},   {2147483647, "2,147,483,647"},
               {INT32_MIN, "-2,147,483,648"}};
  for (const auto& c : cases) EXPECT_EQ(NumberWithCommas(c.n), c.want) << c.n;
}

TEST(WithCommas, GroupsATextOfDigits) {
  EXPECT_EQ(WithCommas("64999"), "64,999");
  EXPECT_EQ(WithCommas("12"), "12");
  EXPECT_EQ(WithCommas(""), "");
}
