/*
 * Checks the packing of a date into 32-bit device seconds, the way back, and the text forms built
 * on it. EncodeTime and DecodeTime use months from 1, while the Old pair uses the standard C
 * fields with months from 0 and years since 1900. Expected values come from worked constants and
 * from a Gregorian day count kept here, so the weekday and year-day results do not rest on the
 * code under test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "ovx/codec.h"
#include "runtime/devtime.h"

namespace ovx {
namespace {

// The fields are stored as given, with no offset or normalising, so the caller picks the year and
// month convention.
std::tm makeTm(int year, int mon, int mday, int hour = 0, int min = 0, int sec = 0) {
  std::tm tm{};
  tm.tm_year = year;
  tm.tm_mon = mon;
  tm.tm_mday = mday;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  return tm;
}

// (15 * 12 + 5) * 31 + 14 = 5749 days, times 86400, plus 37230 seconds for 10:20:30.
constexpr unsigned kSample = 496750830u;  // 2015-06-15 10:20:30

// The proleptic Gregorian calendar in 64-bit day counts (days since
// 1970-01-01), independent of the C library's time_t, which is 32 bits wide
// on the 32-bit targets and ends in January 2038.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // January and February count as months of the year before, which puts the leap day at the end of
  // the counted year.
  y -= m <= 2;
  // Division truncates towards zero, so 399 is taken off negative years to round down to the right
  // 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Counts the days before the month with March as month 0: March gives 0, April 31 and May 61.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01.
  return era * 146097 + doe - 719468;
}

struct Civil {
  std::int64_t year;
  int mon;   // 1-12
  int mday;  // 1-31
};

Civil civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The leap days are taken out before dividing by 365. On the last day of an era, 146096 - 100 +
  // 4 - 1 = 145999 gives year 399; without the corrections it would give 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 were counted with the year before, so that year is added back.
  return {yoe + era * 400 + (m <= 2), m, d};
}

TEST(DevTime, EncodeExamplesWithFullAndSince1900Years) {
  std::tm epoch = makeTm(2000, 1, 1);
  EXPECT_EQ(::EncodeTime(&epoch), 0u);
  std::tm full = makeTm(2015, 6, 15, 10, 20, 30);
  std::tm since1900 = makeTm(115, 6, 15, 10, 20, 30);
  EXPECT_EQ(::EncodeTime(&full), kSample);
  EXPECT_EQ(::EncodeTime(&since1900), kSample);
  std::tm last = makeTm(2099, 12, 31, 23, 59, 59);
  // This is 3214079999, above 2^31, so the result has to be handled as unsigned.
  EXPECT_EQ(::EncodeTime(&last), ((99u * 12 + 11) * 31 + 30) * 86400u + 86399u);
  EXPECT_EQ(::EncodeTime(nullptr), 0u);
}

TEST(DevTime, DecodeFillsDateWeekdayAndOneBasedYearDay) {
  std::tm tm{};
  tm.tm_isdst = 42;  // untouched field
  ASSERT_EQ(::DecodeTime(kSample, &tm), &tm);
  EXPECT_EQ(tm.tm_year, 2015);
  EXPECT_EQ(tm.tm_mon, 6);
  EXPECT_EQ(tm.tm_mday, 15);
  EXPECT_EQ(tm.tm_hour, 10);
  EXPECT_EQ(tm.tm_min, 20);
  EXPECT_EQ(tm.tm_sec, 30);
  EXPECT_EQ(tm.tm_wday, 1);
  // 31 + 28 + 31 + 30 + 31 + 15 = 166, counting 1 January as day 1; the standard field would hold
  // 165.
  EXPECT_EQ(tm.tm_yday, 166);
  EXPECT_EQ(tm.tm_isdst, 42);
  ::DecodeTime(0, &tm);
  EXPECT_EQ(tm.tm_year, 2000);
  EXPECT_EQ(tm.tm_wday, 6);
  EXPECT_EQ(tm.tm_yday, 1);
}

// For every real date of the century the weekday and year day agree with the
// Gregorian calendar, and encode/decode round-trip.
TEST(DevTime, WeekdayYearDayAndRoundTripOverRealDates) {
  EXPECT_EQ(daysFromCivil(2000, 1, 1), 10957);  // 1970-01-01 + 10957 days
  for (int year = 2000; year <= 2099; ++year) {
    for (int mon = 1; mon <= 12; ++mon) {
      for (int mday = 1; mday <= 31; ++mday) {
        const std::int64_t days = daysFromCivil(year, mon, mday);
        // A day the month lacks comes back as another date, as 2015-02-30 does as 2 March, and the
        // mismatch skips it.
        const Civil c = civilFromDays(days);
        if (c.year != year || c.mon != mon || c.mday != mday) continue;  // no such date
        std::tm norm{};
        norm.tm_wday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
        // Counted from 0 as in standard C, hence the + 1 when it is compared with the decoded
        // value.
        norm.tm_yday = static_cast<int>(days - daysFromCivil(year, 1, 1));
        const std::tm dev = makeTm(year, mon, mday, 12, 34, 56);
        const std::uint32_t v = encodeDevTime(dev);
        std::tm back{};
        decodeDevTime(v, back);
        ASSERT_EQ(back.tm_year, year);
        ASSERT_EQ(back.tm_mon, mon);
        ASSERT_EQ(back.tm_mday, mday);
        ASSERT_EQ(back.tm_hour * 3600 + back.tm_min * 60 + back.tm_sec, 12 * 3600 + 34 * 60 + 56);
        ASSERT_EQ(back.tm_wday, norm.tm_wday) << year << "-" << mon << "-" << mday;
        ASSERT_EQ(back.tm_yday, norm.tm_yday + 1) << year << "-" << mon << "-" << mday;
      }
    }
  }
}

TEST(DevTime, OldFormUsesStandardConventionsAndSetsSixFields) {
  std::tm tm = makeTm(115, 5, 15, 10, 20, 30);
  EXPECT_EQ(::OldEncodeTime(&tm), static_cast<int>(kSample));
  std::tm before = makeTm(99, 11, 31);
  // Year 99, month 11, day 31 gives (-12 + 11) * 31 + 30 = -1 day: dates before 2000 come out
  // negative in this form.
  EXPECT_EQ(::OldEncodeTime(&before), -86400);
  std::tm out{};
  // Set to values the date does not have, so the checks below show that the old decoder leaves
  // both fields alone.
  out.tm_wday = 5;
  out.tm_yday = 77;
  ASSERT_EQ(::OldDecodeTime(static_cast<int>(kSample), &out), &out);
  EXPECT_EQ(out.tm_year, 115);
  EXPECT_EQ(out.tm_mon, 5);
  EXPECT_EQ(out.tm_mday, 15);
  EXPECT_EQ(out.tm_hour, 10);
  EXPECT_EQ(out.tm_min, 20);
  EXPECT_EQ(out.tm_sec, 30);
  EXPECT_EQ(out.tm_wday, 5);
  EXPECT_EQ(out.tm_yday, 77);
  // Wraps like 32-bit arithmetic instead of overflowing.
  std::tm far = makeTm(300, 0, 1);
  // 200 * 372 * 86400 is 6428160000, which wraps to 2133192704 in 32 bits.
  EXPECT_EQ(::OldEncodeTime(&far), static_cast<int>(static_cast<std::uint32_t>(200u * 372u * 86400u)));
}

TEST(DevTime, FmtTTimeFormatsWholeRange) {
  char out[kDevTimeTextSize];
  EXPECT_EQ(::FmtTTime(static_cast<int>(kSample), out), out);
  EXPECT_STREQ(out, "2015-06-15 10:20:30");
  ::FmtTTime(0, out);
  EXPECT_STREQ(out, "2000-01-01 00:00:00");
  // Values past 2^31 (dates after 2066) still print as dates, within 20 bytes.
  std::tm last = makeTm(2099, 12, 31, 23, 59, 59);
  ::FmtTTime(static_cast<int>(::EncodeTime(&last)), out);
  EXPECT_STREQ(out, "2099-12-31 23:59:59");
  char small[5];
  // Five bytes hold four characters and the terminator, so the text is cut short, not written past
  // the end.
  formatDevTime(kSample, small, sizeof small);
  EXPECT_STREQ(small, "2015");
}

// The day is checked against 1 to 31 and not against the month, so 31 February passes. Years run
// from 2000 to 2100; a missing time counts as midnight, but a year alone is refused.
TEST(DevTime, CheckTimeStrRangesAndCompactOutput) {
  const struct {
    const char* in;
    int rc;
    const char* out;
  } cases[] = {
      {"2015-02-31 23:59:59", 1, "20150231235959"},
      {"2000-01-01 00:00:00", 1, "20000101000000"},
      {"2100-12-31 00:00:00", 1, "21001231000000"},
      {"2015-06-15", 1, "20150615000000"},
      {"1999-12-31 23:59:59", 0, nullptr},
      {"2101-01-01 00:00:00", 0, nullptr},
      {"2015-13-01 00:00:00", 0, nullptr},
      {"2015-00-01 00:00:00", 0, nullptr},
      {"2015-06-32 00:00:00", 0, nullptr},
      {"2015-06-00 00:00:00", 0, nullptr},
      {"2015-06-15 24:00:00", 0, nullptr},
      {"2015-06-15 23:60:00", 0, nullptr},
      {"2015-06-15 23:59:60", 0, nullptr},
      {"2015", 0, nullptr},
      {"junk", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const auto& c : cases) {
    char out[32];
    // A refused text must leave the output as it was, which this marker makes visible.
    std::strcpy(out, "untouched");
    EXPECT_EQ(::checkTimeStr(c.in, out), c.rc) << c.in;
    EXPECT_STREQ(out, c.out ? c.out : "untouched") << c.in;
  }
  char out[32];
  EXPECT_EQ(::checkTimeStr(nullptr, out), 0);
  EXPECT_EQ(::checkTimeStr("2015-06-15 10:20:30", nullptr), 0);
}

TEST(DevTime, GetTimeIsCurrentLocalTime) {
  std::tm tm{};
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(::GetTime(&tm), &tm);
  const std::time_t after = std::time(nullptr);
  // mktime expects months from 0 and years since 1900, so GetTime has to fill the standard fields
  // and not the device ones. The clock readings on both sides bound the result, with a second to
  // spare.
  const std::time_t got = mktime(&tm);
  EXPECT_GE(got, before - 1);
  EXPECT_LE(got, after + 1);
}

TEST(DevTime, ConvertMonthRewritesVersionDate) {
  const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    std::string v = std::string("Ver 6.60 ") + months[i] + " 07 2013";
    char buf[32];
    std::strcpy(buf, v.c_str());
    EXPECT_EQ(::ConvertMonth(buf), 0);
    char want[32];
    // The date moves to year, month, day without spaces: "Jan 07 2013" becomes "20130107".
    std::snprintf(want, sizeof want, "Ver 6.60 2013%02d07", i + 1);
    EXPECT_STREQ(buf, want);
  }
  char apr[] = "Ver 6.60 Apr 20 2012";
  ::ConvertMonth(apr);
  EXPECT_STREQ(apr, "Ver 6.60 20120420");
  // Month names match by exact case; an unknown one becomes 13, and whatever follows the year is
  // dropped.
  char unknown[] = "Ver 6.60 apr 20 2012 extra";
  ::ConvertMonth(unknown);
  EXPECT_STREQ(unknown, "Ver 6.60 20121320");
  // One character short of a full year: the call fails and leaves the text alone.
  char shortText[] = "Ver 6.60 Apr 20 201";
  EXPECT_EQ(::ConvertMonth(shortText), -1);
  EXPECT_STREQ(shortText, "Ver 6.60 Apr 20 201");
  EXPECT_EQ(::ConvertMonth(nullptr), -1);
}

}  // namespace
}  // namespace ovx
