// The terminal simulator keeps its own device-time codec and its own key
// masks. Here they meet the client's (runtime device time, the engine's
// communication key) on tables of values: a fault on either side shows up
// as a disagreement, which a test against the simulator alone cannot see.
#include <gtest/gtest.h>

#include <ctime>

#include "runtime/devtime.h"
#include "standalone/engine/comm_key.h"
#include "terminal_secret.h"
#include "terminal_time.h"

namespace ovx::test {
namespace {

using sim::term::DateTime;

DateTime dt(int y, int mo, int d, int h, int mi, int s) {
  DateTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return t;
}

std::tm clientTm(const DateTime& t) {  // the client's form: month 1-12, any year form
  std::tm tm{};
  tm.tm_year = t.year;
  tm.tm_mon = t.month;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return tm;
}

const DateTime kDates[] = {
    dt(2000, 1, 1, 0, 0, 0),   dt(2000, 1, 1, 0, 0, 1),      dt(2000, 1, 31, 23, 59, 59),
    dt(2000, 2, 1, 0, 0, 0),   dt(2000, 12, 31, 23, 59, 59), dt(2001, 1, 1, 0, 0, 0),
    dt(2004, 2, 29, 12, 0, 0), dt(2015, 6, 15, 10, 20, 30),  dt(2026, 11, 3, 8, 15, 0),
    dt(2038, 1, 19, 3, 14, 8), dt(2099, 12, 31, 23, 59, 59), dt(2015, 2, 31, 23, 59, 59),
};

TEST(TerminalSimCodec, DeviceTimeAgreesWithTheClientsCodec) {
  for (const DateTime& t : kDates) {
    SCOPED_TRACE(testing::Message() << t.year << "-" << t.month << "-" << t.day << " " << t.hour
                                    << ":" << t.minute << ":" << t.second);
    const uint32_t mine = sim::term::encodeDeviceTime(t);
    EXPECT_EQ(mine, encodeDevTime(clientTm(t)));
    std::tm back{};
    decodeDevTime(mine, back);
    const DateTime again = sim::term::decodeDeviceTime(mine);
    EXPECT_EQ(again.year, back.tm_year);
    EXPECT_EQ(again.month, back.tm_mon);
    EXPECT_EQ(again.day, back.tm_mday);
    EXPECT_EQ(again.hour, back.tm_hour);
    EXPECT_EQ(again.minute, back.tm_min);
    EXPECT_EQ(again.second, back.tm_sec);
    // And each round-trips on its own.
    EXPECT_EQ(again.year, t.year);
    EXPECT_EQ(again.month, t.month);
    EXPECT_EQ(again.day, t.day);
    EXPECT_EQ(again.second, t.second);
  }
}

TEST(TerminalSimCodec, DeviceTimeOfKnownDates) {
  struct Case {
    DateTime t;
    uint32_t v;
  } cases[] = {{dt(2000, 1, 1, 0, 0, 0), 0u},
               {dt(2015, 6, 15, 10, 20, 30), 496750830u},
               {dt(2000, 2, 1, 0, 0, 0), 31u * 86400},
               {dt(2001, 1, 1, 0, 0, 0), 372u * 86400}};
  for (const Case& c : cases) {
    EXPECT_EQ(sim::term::encodeDeviceTime(c.t), c.v);
    EXPECT_EQ(sim::term::decodeDeviceTime(c.v).hour, c.t.hour);
  }
  // Years count modulo 100, so years since 1900 encode alike.
  EXPECT_EQ(sim::term::encodeDeviceTime(dt(115, 6, 15, 10, 20, 30)), 496750830u);
  // Device values that no real date produces still decode field by field:
  // day 31 of February is day 31 of month 2.
  const DateTime feb =
      sim::term::decodeDeviceTime(sim::term::encodeDeviceTime(dt(2015, 2, 31, 0, 0, 0)));
  EXPECT_EQ(feb.month, 2);
  EXPECT_EQ(feb.day, 31);
}

TEST(TerminalSimCodec, OldDeviceTimeAgreesWithTheClientsCodec) {
  for (const DateTime& t : kDates) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    const int32_t v = oldEncodeDevTime(tm);
    EXPECT_EQ(sim::term::encodeOldDeviceTime(t), v) << t.year;
    const DateTime mine = sim::term::decodeOldDeviceTime(v);
    std::tm back{};
    oldDecodeDevTime(v, back);
    EXPECT_EQ(mine.year, back.tm_year + 1900);
    EXPECT_EQ(mine.month, back.tm_mon + 1);
    EXPECT_EQ(mine.day, back.tm_mday);
    EXPECT_EQ(mine.hour * 3600 + mine.minute * 60 + mine.second,
              back.tm_hour * 3600 + back.tm_min * 60 + back.tm_sec);
  }
  // Both forms name the same instant for dates from 2000 on.
  EXPECT_EQ(static_cast<uint32_t>(sim::term::encodeOldDeviceTime(dt(2015, 6, 15, 10, 20, 30))),
            496750830u);
}

TEST(TerminalSimCodec, HostTimeRoundTripsThroughTheDeviceTime) {
  const uint32_t v = sim::term::encodeDeviceTime(dt(2026, 11, 3, 8, 15, 0));
  const std::time_t host = sim::term::hostTimeOfDevice(v);
  ASSERT_NE(host, static_cast<std::time_t>(-1));
  EXPECT_EQ(sim::term::deviceTimeOfHost(host), v);
}

TEST(TerminalSimCodec, CommKeyAgreesWithTheClientsKey) {
  struct Case {
    uint32_t password;
    uint16_t session;
    uint8_t tick;
  } cases[] = {{0, 0, 0},
               {1, 1, 1},
               {123456, 0x3A21, 0x9C},
               {0xFFFFFFFF, 0xFFFF, 0xFF},
               {0x80000000, 0x00FF, 0x37},
               {777, 0x3A22, 0xE1},
               {0x12345678, 0x8000, 0x5A},
               {999999999, 0x0001, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.password << " " << c.session << " " << int(c.tick));
    uint8_t client[kCommKeySize];
    makeCommKey(c.password, c.session, c.tick, client);
    const auto mine = sim::term::commKey(c.password, c.session, c.tick);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(client[i], mine[i]) << "byte " << i;
    EXPECT_TRUE(sim::term::commKeyMatches(c.password, c.session, client, 4));
    // Password bit 0 is bit 31 of S, in the key's second byte.
    EXPECT_FALSE(sim::term::commKeyMatches(c.password ^ 1u, c.session, client, 4));
  }
}

TEST(TerminalSimCodec, CommKeyBytesFromTheirDefinition) {
  // 123456 reversed is 0x02478000; + 0x3A21 = 0x0247BA21 (S3 S2 S1 S0).
  const auto k = sim::term::commKey(123456, 0x3A21, 0x9C);
  EXPECT_EQ(k[0], 0x47 ^ 0x4F ^ 0x9C);
  EXPECT_EQ(k[1], 0x02 ^ 0x4B ^ 0x9C);
  EXPECT_EQ(k[2], 0x9C);
  EXPECT_EQ(k[3], 0xBA ^ 0x53 ^ 0x9C);
  const uint8_t shortKey[3] = {k[0], k[1], k[2]};
  EXPECT_FALSE(sim::term::commKeyMatches(123456, 0x3A21, shortKey, 3));
}

TEST(TerminalSimCodec, ScrambledValues) {
  // "12" with seed 0x3C: 3C, 3C^'1', that ^'2'.
  const uint8_t s1 = 0x3C ^ '1', s2 = s1 ^ '2';
  char want[7];
  std::snprintf(want, sizeof want, "%02X%02X%02X", 0x3C, s1, s2);
  EXPECT_EQ(sim::term::scrambleValue("12", 0x3C), want);
  struct Case {
    std::string plain;
    uint8_t seed;
  } cases[] = {{"", 0}, {"12", 0x3C}, {"115200", 0xFF}, {"a=b,c", 0x00}, {"\x7F\x01", 0x80}};
  for (const Case& c : cases) {
    std::string back = "untouched";
    ASSERT_TRUE(sim::term::unscrambleValue(sim::term::scrambleValue(c.plain, c.seed), &back));
    EXPECT_EQ(back, c.plain);
  }
  // Only whole upper-case hex pairs are scrambled values.
  for (const char* bad : {"", "3", "3c4d", "3C4", "3G", "12 3"}) {
    std::string out = "untouched";
    EXPECT_FALSE(sim::term::unscrambleValue(bad, &out)) << bad;
    EXPECT_EQ(out, "untouched");
  }
}

}  // namespace
}  // namespace ovx::test
