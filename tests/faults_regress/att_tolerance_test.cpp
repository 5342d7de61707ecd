// Late and early tolerances of the rules file are unsigned minutes: a value
// of 2^31 minutes or more is a tolerance nothing exceeds, never a negative
// one that turns early arrivals into negative lateness.
#include <gtest/gtest.h>

#include <cstdint>

#include "faults_regress/att_store_fixture.h"

namespace {

using namespace ovx::test::regress;

struct Case {
  const char* name;
  std::uint32_t lateMinutes, earlyMinutes;
  int inHour, inMinute, outHour, outMinute;
  std::int32_t late, early;
};

class AttTolerance : public ::testing::TestWithParam<Case> {};

TEST_P(AttTolerance, ShiftJudgedAgainstUnsignedTolerance) {
  const Case& c = GetParam();
  const std::uint32_t day = devTime(2024, 3, 4);
  AttStore store;
  store.users = userRecord(1, 10);
  store.classes = classRecord(10, 8, 12);  // 08:00-12:00
  store.rules = rulesRecord(c.lateMinutes, c.earlyMinutes);
  const Bytes in = punchRecord(1, day + c.inHour * 3600u + c.inMinute * 60u, 0);
  const Bytes out = punchRecord(1, day + c.outHour * 3600u + c.outMinute * 60u, 1);
  store.logs = in;
  store.logs.insert(store.logs.end(), out.begin(), out.end());

  const std::vector<ShiftRow> rows = store.calc(1, day, day);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].checkIn, static_cast<std::int32_t>(day + c.inHour * 3600u + c.inMinute * 60u));
  EXPECT_EQ(rows[0].checkOut, static_cast<std::int32_t>(day + c.outHour * 3600u + c.outMinute * 60u));
  EXPECT_EQ(rows[0].absent, 0);
  EXPECT_EQ(rows[0].late, c.late);
  EXPECT_EQ(rows[0].early, c.early);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttTolerance,
    ::testing::Values(
        // Ordinary tolerances still count what goes beyond them.
        Case{"ordinary", 5, 5, 8, 10, 11, 50, 600, 600},
        Case{"ordinary_within", 5, 5, 8, 4, 11, 56, 0, 0},
        // Top-bit tolerances: an early arrival is not late, a short early
        // leave is within the tolerance.
        Case{"huge_late_early_arrival", 0xFFFFFFFFu, 0, 7, 58, 12, 0, 0, 0},
        Case{"top_bit_late_early_arrival", 0x80000000u, 0, 7, 30, 12, 0, 0, 0},
        Case{"huge_late_late_arrival", 0xC1C1C1C1u, 0, 9, 0, 12, 0, 0, 0},
        Case{"huge_early_short_leave", 0, 0xFFFFFFFFu, 8, 0, 11, 50, 0, 0}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
