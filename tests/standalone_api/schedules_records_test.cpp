// The 8-byte group, holiday-zone and unlock-combination records, the
// holiday table and the unlock groups as text, in both terminal families
// against the terminal simulator (TerminalSim, its own threads):
// the bytes the terminal received, what reads give back, numbers and texts
// refused without traffic, and a refused read.
#include <functional>

#include "schedules_fixture.h"

namespace ovx::test {
namespace {

class Records : public FamilyTest {};
OVX_FAMILY_SUITE(Records);

TEST_P(Records, RecordsRoundTripByteForByte) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_SetGroupTZ(h, 7, 1, 2, 50, 1, 0x55), 1);
  EXPECT_EQ(lastSent(26), (Bytes{7, 1, 0, 2, 0, 50, 0, 0x80 | 0x55}));
  int z1 = 0, z2 = 0, z3 = 0, holiday = 0, verification = 0;
  ASSERT_EQ(X_GetGroupTZ(h, 7, &z1, &z2, &z3, &holiday, &verification), 1);
  EXPECT_EQ(lastSent(25), (Bytes{7, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>({z1, z2, z3, holiday, verification}),
            std::vector<int>({1, 2, 50, 1, 0x55}));

  ASSERT_EQ(X_SetHolidayTZ(h, 24, 12, 24, 1, 2, 9), 1);
  EXPECT_EQ(lastSent(92), (Bytes{24, 0, 12, 24, 1, 2, 9, 0}));
  int sm = 0, sd = 0, em = 0, ed = 0, zone = 0;
  ASSERT_EQ(X_GetHolidayTZ(h, 24, &sm, &sd, &em, &ed, &zone), 1);
  EXPECT_EQ(lastSent(91), (Bytes{24, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>({sm, sd, em, ed, zone}), std::vector<int>({12, 24, 1, 2, 9}));

  ASSERT_EQ(X_SetlockComb(h, 10, 3, 0, 99, 4, 0), 1);
  EXPECT_EQ(lastSent(30), (Bytes{10, 3, 0, 99, 4, 0, 3, 0}));
  int g[5] = {};
  ASSERT_EQ(X_GetlockComb(h, 10, &g[0], &g[1], &g[2], &g[3], &g[4]), 1);
  EXPECT_EQ(lastSent(29), (Bytes{10, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(g, g + 5), std::vector<int>({3, 0, 99, 4, 0}));
  // Outputs may be null.
  EXPECT_EQ(X_GetlockComb(h, 10, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST_P(Records, RefusedReadsAreMinus100AndOtherFailuresMinus2) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  int v = 0;
  const struct {
    uint16_t command;
    std::function<int()> read;
  } reads[] = {
      {25, [&] { return X_GetGroupTZ(h, 7, &v, &v, &v, &v, &v); }},
      {91, [&] { return X_GetHolidayTZ(h, 3, &v, &v, &v, &v, &v); }},
      {29, [&] { return X_GetlockComb(h, 2, &v, &v, &v, &v, &v); }},
  };
  for (const auto& r : reads) {
    sim.ackError(r.command, 1);
    EXPECT_EQ(r.read(), -100) << r.command;
    sim.ackUnknown(r.command);
    EXPECT_EQ(r.read(), -2) << r.command;
    sim.ackUnknown(r.command, false);
  }
}

TEST_P(Records, NumbersOutsideTheirRangesAreRefusedWithoutTraffic) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  int v = 0;
  const struct {
    const char* what;
    std::function<int()> call;
  } cases[] = {
      {"get group 100", [&] { return X_GetGroupTZ(h, 100, &v, &v, &v, &v, &v); }},
      {"get group -1", [&] { return X_GetGroupTZ(h, -1, &v, &v, &v, &v, &v); }},
      {"set group 100", [&] { return X_SetGroupTZ(h, 100, 1, 1, 1, 0, 0); }},
      {"set zone 51", [&] { return X_SetGroupTZ(h, 1, 1, 51, 1, 0, 0); }},
      {"set zone -1", [&] { return X_SetGroupTZ(h, 1, -1, 1, 1, 0, 0); }},
      {"holiday flag 2", [&] { return X_SetGroupTZ(h, 1, 1, 1, 1, 2, 0); }},
      {"verification 128", [&] { return X_SetGroupTZ(h, 1, 1, 1, 1, 0, 128); }},
      {"get holiday 0", [&] { return X_GetHolidayTZ(h, 0, &v, &v, &v, &v, &v); }},
      {"get holiday 25", [&] { return X_GetHolidayTZ(h, 25, &v, &v, &v, &v, &v); }},
      {"set holiday 25", [&] { return X_SetHolidayTZ(h, 25, 1, 1, 1, 2, 1); }},
      {"start month 13", [&] { return X_SetHolidayTZ(h, 1, 13, 1, 1, 2, 1); }},
      {"end day 32", [&] { return X_SetHolidayTZ(h, 1, 1, 1, 1, 32, 1); }},
      {"holiday zone 51", [&] { return X_SetHolidayTZ(h, 1, 1, 1, 1, 2, 51); }},
      {"get combination 11", [&] { return X_GetlockComb(h, 11, &v, &v, &v, &v, &v); }},
      {"set combination 11", [&] { return X_SetlockComb(h, 11, 1, 2, 0, 0, 0); }},
      {"set combination -1", [&] { return X_SetlockComb(h, -1, 1, 2, 0, 0, 0); }},
      {"combination group 100", [&] { return X_SetlockComb(h, 1, 1, 2, 0, 0, 100); }},
      {"combination group -1", [&] { return X_SetlockComb(h, 1, -1, 2, 0, 0, 0); }},
  };
  const size_t before = sim.packets().size();
  for (const auto& c : cases) EXPECT_EQ(c.call(), 4) << c.what;
  EXPECT_EQ(sim.packets().size(), before);
}

TEST_P(Records, HolidayTableAsText) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_SetHoliday(h, "0101010212241226"), 1);
  Bytes expected = cat(le32(103), {1, 1, 1, 2, 12, 24, 12, 26});
  expected.resize(100, 0);
  EXPECT_EQ(lastSent(301), expected);
  char out[200];
  std::memset(out, '#', sizeof(out));
  int length = -1;
  ASSERT_EQ(X_GetHoliday(h, out, &length), 1);
  EXPECT_EQ(lastSent(300), le32(103));
  EXPECT_EQ(length, 16);
  EXPECT_EQ(std::string(out), "0101010212241226" + std::string(176, '0'));
  EXPECT_EQ(out[193], '#');

  // An empty text clears the table; 24 entries fill it.
  ASSERT_EQ(X_SetHoliday(h, ""), 1);
  ASSERT_EQ(X_GetHoliday(h, out, &length), 1);
  EXPECT_EQ(length, 0);
  std::string full;
  for (int i = 0; i < 24; ++i) full += "01020304";
  ASSERT_EQ(X_SetHoliday(h, full.c_str()), 1);
  ASSERT_EQ(X_GetHoliday(h, out, &length), 1);
  EXPECT_EQ(length, 192);
  EXPECT_EQ(std::string(out), full);

  const size_t before = sent(301).size();
  for (const std::string& bad : {std::string("13010102"), std::string("01320102"),
                                std::string("0101010"), std::string("010101021"),
                                full + "01010101", std::string("0101a102")})
    EXPECT_EQ(X_SetHoliday(h, bad.c_str()), 4) << bad;
  EXPECT_EQ(X_SetHoliday(h, nullptr), 4);
  EXPECT_EQ(X_GetHoliday(h, nullptr, &length), 4);
  EXPECT_EQ(sent(301).size(), before);
}

TEST_P(Records, UnlockGroupsPassThroughAsText) {
  void* h = open();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(X_SetUnlockGroups(h, "1:2,3;4:5"), 1);
  EXPECT_EQ(lastSent(30), (Bytes{'1', ':', '2', ',', '3', ';', '4', ':', '5'}));
  char out[200];
  std::memset(out, '#', sizeof(out));
  ASSERT_EQ(X_GetUnlockGroups(h, out), 1);
  EXPECT_TRUE(sent(29).back().empty());
  EXPECT_STREQ(out, "1:2,3;4:5");

  const std::string longest(199, '7');
  ASSERT_EQ(X_SetUnlockGroups(h, longest.c_str()), 1);
  ASSERT_EQ(X_GetUnlockGroups(h, out), 1);
  EXPECT_EQ(std::string(out), longest);
  const size_t before = sent(30).size();
  EXPECT_EQ(X_SetUnlockGroups(h, std::string(200, '7').c_str()), 4);
  EXPECT_EQ(X_SetUnlockGroups(h, nullptr), 4);
  EXPECT_EQ(sent(30).size(), before);
}

}  // namespace
}  // namespace ovx::test
