#include <gtest/gtest.h>

#include "records/records.h"

TEST(PlayerRecord, FieldsLandAtTheirOffsetsLittleEndian) {
  PlayerRecord p;
  p.SetGold(0x01020304);
  p.SetHitPoints(-2);
  p.SetLevel(12);
  p.SetName("Bob");
  // The lowest byte comes first: 04 at 109 and 01 at 112. In the same way -2 is FE FF at 72.
  EXPECT_EQ(p.Bytes[109], 0x04);
  EXPECT_EQ(p.Bytes[112], 0x01);
  EXPECT_EQ(p.Bytes[72], 0xFE);
  EXPECT_EQ(p.Bytes[73], 0xFF);
  EXPECT_EQ(p.Bytes[127], 12);
  // A text starts with its length, so the letters begin at byte 1.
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
  // None of these bytes belongs to a field, so a record that is read, changed and written back
  // must keep them.
  for (size_t i : {74, 75, 76, 77, 123, 124, 125, 126, 129, 130, 155, 163, 178, 182, 209, 217, 235})
    EXPECT_EQ(p.Bytes[i], before.Bytes[i]) << "byte " << i;
  // Bytes after a shortened text are left as they were.
  EXPECT_EQ(p.Bytes[2], before.Bytes[2]);
}

TEST(CountedString, LengthByteBeyondRoomReadsAsTheRoomAndLongTextsAreCut) {
  DuskmoorRecord d;
  // Byte 133 is the length of BankedArmourName. Taken at its word, 255 would read far past the 20
  // characters of room into the fields behind it.
  d.Bytes[133] = 255;
  EXPECT_EQ(d.BankedArmourName().size(), 20u);
  d.SetBankedArmourName(std::string(30, 'a'));
  EXPECT_EQ(d.Bytes[133], 20);
  EXPECT_EQ(d.BankedArmourName(), std::string(20, 'a'));
  // The next field is untouched by the cut text.
  d.SetBankedWeaponName("w");
  // The weapon name starts at 154, right behind the armour name's 21 bytes, so an uncut text of 30
  // would overwrite its length and first letters.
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

TEST(DayStamp, OnlyTheSameDateMatches) {
  const int32_t today = DayNumber({2026, 12, 26});
  EXPECT_TRUE(IsToday(today, today));
  EXPECT_FALSE(IsToday(DayNumber({2026, 11, 26}), today));  // the same day of last month
  EXPECT_FALSE(IsToday(DayNumber({2025, 12, 26}), today));  // and of last year
  EXPECT_FALSE(IsToday(today - 1, today));
  EXPECT_FALSE(IsToday(-1, today));
  EXPECT_FALSE(IsToday(0, today));
  // Being equal is not enough: 0 is the stamp shown as "reset" and matches no day.
  EXPECT_FALSE(IsToday(0, 0));
  // An earlier version's bare day of the month is a day of January 2000: never today, not
  // even on a clock that says January 2000.
  for (int day = 1; day <= 31; ++day) {
    EXPECT_FALSE(IsToday(day, DayNumber({2026, 12, day}))) << day;
    EXPECT_FALSE(IsToday(day, day)) << day;
  }
  // The first number that can match is 32, 1 February 2000, just above the 31 values a bare day of
  // the month can have.
  EXPECT_TRUE(IsToday(kFirstDayNumber, DayNumber({2000, 2, 1})));
}

// Consecutive dates are consecutive numbers across month ends, year ends and leap days.
TEST(DayStamp, DayNumbersCountEveryDate) {
  struct Case {
    CalendarDate Before, After;
  } cases[] = {
      {{2026, 12, 31}, {2027, 1, 1}}, {{2027, 2, 28}, {2027, 3, 1}}, {{2028, 2, 28}, {2028, 2, 29}},
      {{2028, 2, 29}, {2028, 3, 1}},  {{2026, 4, 30}, {2026, 5, 1}}, {{2099, 12, 31}, {2100, 1, 1}},
      {{2100, 2, 28}, {2100, 3, 1}},  // 2100 is no leap year
      // 2000 and 2400 are: a century year is a leap year when it divides by 400.
      {{2000, 2, 28}, {2000, 2, 29}}, {{2000, 2, 29}, {2000, 3, 1}}, {{2400, 2, 28}, {2400, 2, 29}},
      {{2400, 2, 29}, {2400, 3, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(DayNumber(c.After), DayNumber(c.Before) + 1) << StampText(DayNumber(c.After));
  EXPECT_EQ(DayNumber({2000, 1, 1}), 1);
  EXPECT_EQ(DayNumber({2000, 1, 31}), 31);
  EXPECT_EQ(DayNumber({2089, 9, 16}), 32767);  // the last date an int16 VisitDay holds
  for (int32_t n = 1; n < 40000; n += 13) {
    CalendarDate d = DateOfDayNumber(n);
    EXPECT_EQ(DayNumber(d), n);
  }
  // Back from a number, the century leap days are there and 2100's is not.
  for (const CalendarDate& d : {CalendarDate{2000, 2, 29}, CalendarDate{2400, 2, 29}, CalendarDate{2100, 3, 1}}) {
    const CalendarDate back = DateOfDayNumber(DayNumber(d));
    EXPECT_EQ(back.Year * 10000 + back.Month * 100 + back.Day, d.Year * 10000 + d.Month * 100 + d.Day);
  }
  EXPECT_EQ(StampText(DayNumber({2100, 2, 28}) + 1), "2100-03-01");
}

TEST(DayStamp, ShownAndTypedAsADate) {
  EXPECT_EQ(StampText(DayNumber({2026, 12, 26})), "2026-12-26");
  EXPECT_EQ(StampText(DayNumber({2028, 2, 29})), "2028-02-29");
  EXPECT_EQ(StampText(26), "2000-01-26");
  EXPECT_EQ(StampText(-1), "never");
  EXPECT_EQ(StampText(0), "reset");
  EXPECT_EQ(StampText(-7), "?");
  struct Case {
    const char* Text;
    bool Valid;
  } cases[] = {
      {"2026-12-26", true}, {" 2028-02-29 ", true}, {"2027-02-29", false}, {"2026-13-01", false},
      {"2026-12-32", false}, {"2026-00-10", false}, {"1999-12-31", false}, {"2026-1-01", false},
      {"26", false},         {"", false},           {"2026/12/26", false}, {"2026-12-26x", false},
      // A tab is a blank too, as an editor may leave one after the date.
      {"2026-12-26\t", true}, {"\t2026-12-26 \t", true}, {"2026-12-26\v", false},
      // Century years: 2000 and 2400 have a Feb 29, 2100 and 2200 none.
      {"2000-02-29", true},  {"2400-02-29", true},  {"2100-02-29", false}, {"2200-02-29", false},
      {"2100-02-28", true},
  };
  for (const Case& c : cases) {
    auto d = ParseDate(c.Text);
    EXPECT_EQ(d.has_value(), c.Valid) << c.Text;
    if (d) {
      const std::string t = c.Text;
      EXPECT_EQ(StampText(DayNumber(*d)), t.substr(t.find('2'), 10));
    }
  }
}

// -100 must not become "-,100", and INT32_MIN has no positive int32_t to be turned into.
TEST(NumberWithCommas, GroupsDigitsAndKeepsTheSignInFront) {
  struct Case {
    int32_t n;
    const char* want;
  } cases[] = {{0, "0"},          {999, "999"},           {1000, "1,000"},          {-1000, "-1,000"},
               {-100, "-100"},    {-999999, "-999,999"},  {1234567, "1,234,567"},   {2147483647, "2,147,483,647"},
               {INT32_MIN, "-2,147,483,648"}};
  for (const auto& c : cases) EXPECT_EQ(NumberWithCommas(c.n), c.want) << c.n;
}

// Prices are worked out in 64 bits; the same grouping shows them.
TEST(NumberWithCommas, GroupsAmountsPastThe32BitRange) {
  struct Case {
    int64_t n;
    const char* want;
  } cases[] = {{2147483648, "2,147,483,648"},
               {-4294967296, "-4,294,967,296"},
               {INT64_MAX, "9,223,372,036,854,775,807"},
               {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (const auto& c : cases) EXPECT_EQ(NumberWithCommas(c.n), c.want) << c.n;
}

// Groups are counted from the right, so "64999" is split after its second digit.
TEST(WithCommas, GroupsATextOfDigits) {
  EXPECT_EQ(WithCommas("64999"), "64,999");
  EXPECT_EQ(WithCommas("12"), "12");
  EXPECT_EQ(WithCommas(""), "");
}
