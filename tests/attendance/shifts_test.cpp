// Schedule plans and shift generation: windows of single, neighbouring and
// night classes, numbering, look-up and the values that divide.
#include <gtest/gtest.h>

#include "attendance/att_files_fixture.h"
#include "ovx/attendance.h"

namespace {

using namespace ovx::test::att;

const std::uint32_t D = devTime(2024, 5, 10);

// Signed 64-bit offsets, so a time before D would show as negative instead of wrapping.
struct Window {
  std::int64_t start, end, inFrom, inTo, outFrom, outTo;  // relative to day D
  std::uint16_t classId;
  float workDay;
};

// Copies the values out of the engine's list, so the result stays usable after the run is closed.
std::vector<Window> windows(_ScheduleShift* s) {
  std::vector<Window> out;
  for (; s != nullptr; s = s->ShNext) {
    out.push_back(Window{s->ShStart - static_cast<std::int64_t>(D), s->ShEnd - static_cast<std::int64_t>(D),
                         s->InFrom - static_cast<std::int64_t>(D), s->InTo - static_cast<std::int64_t>(D),
                         s->OutFrom - static_cast<std::int64_t>(D), s->OutTo - static_cast<std::int64_t>(D),
                         s->ShClassId, s->ShWorkDay});
  }
  return out;
}

class ShiftsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    append(f.classes, classRecord(1, "Day", 8, 0, 17, 0));
    append(f.classes, classRecord(2, "Morning", 8, 0, 12, 0));
    append(f.classes, classRecord(3, "Afternoon", 13, 0, 17, 0));
    append(f.classes, classRecord(4, "Night", 22, 0, 6, 0));
    append(f.classes, classRecord(5, "Evening", 14, 0, 22, 0));
  }
  void TearDown() override { SSRfree(); }
  // A slot holds a class number, and 0 means none. The period ends with the last second of its
  // last day, so days = 2 covers D to D + 172799.
  _ScheduleShift* build(std::array<std::uint16_t, 4> slots, std::uint32_t days = 1) {
    f.users = userRecord(9, "U", 0, slots, "9");
    f.write();
    f.open();
    return GetEasyWorkTime(9, D, D + (days - 1) * 86400 + 86399, 0);
  }
  AttFiles f;
};

TEST_F(ShiftsTest, SingleDayClass) {
  auto w = windows(build({1, 0, 0, 0}));
  ASSERT_EQ(w.size(), 1u);
  // With no neighbouring slot the windows reach half the shift length, 4.5 h or 16200 s, outwards:
  // 28800 - 16200 = 12600 and 61200 + 16200 = 77400. Inside the shift they meet at the middle,
  // 45000, and the arrival window stops 60 s before it.
  EXPECT_EQ(w[0].start, 28800);
  EXPECT_EQ(w[0].end, 61200);
  EXPECT_EQ(w[0].inFrom, 12600);
  EXPECT_EQ(w[0].inTo, 44940);
  EXPECT_EQ(w[0].outFrom, 45000);
  EXPECT_EQ(w[0].outTo, 77400);
  EXPECT_EQ(w[0].classId, 1);
  EXPECT_FLOAT_EQ(w[0].workDay, 1.0f);  // 9 h over a 480-minute workday, whole days
}

TEST_F(ShiftsTest, NeighbouringSlotsMeetHalfway) {
  auto w = windows(build({2, 3, 0, 0}));
  ASSERT_EQ(w.size(), 2u);
  // The gap from 12:00 to 13:00 is shared, 30 minutes to each side. The outer edges still reach
  // half of a 4 h shift, 7200 s.
  EXPECT_EQ(w[0].outTo, 44940);   // 12:00 + 30 min - 60 s
  EXPECT_EQ(w[1].inFrom, 45000);  // 12:30
  EXPECT_EQ(w[0].inFrom, 28800 - 7200);
  EXPECT_EQ(w[1].outTo, 61200 + 7200);
  EXPECT_FLOAT_EQ(w[0].workDay, 0.0f);  // 4 h is no whole 8-hour workday
}

TEST_F(ShiftsTest, NightClassEndsNextDay) {
  auto w = windows(build({4, 0, 0, 0}, 2));
  ASSERT_EQ(w.size(), 2u);
  // The class ends at 06:00, before its 22:00 start, so the end moves to the next day: 86400 +
  // 21600 = 108000. Half of the 8 h shift is 14400 s.
  EXPECT_EQ(w[0].start, 79200);
  EXPECT_EQ(w[0].end, 86400 + 21600);
  EXPECT_EQ(w[0].inFrom, 79200 - 14400);
  EXPECT_EQ(w[0].inTo, 79200 + 14400 - 60);
  EXPECT_EQ(w[0].outFrom, 108000 - 14400);
  EXPECT_EQ(w[0].outTo, 108000 + 14400);
  EXPECT_FLOAT_EQ(w[0].workDay, 1.0f);
  EXPECT_EQ(w[1].start, 86400 + 79200);
}

TEST_F(ShiftsTest, EveningThenNightSlots) {
  auto w = windows(build({5, 4, 0, 0}));
  ASSERT_EQ(w.size(), 2u);
  // The first class ends at 22:00 just as the second starts, so that instant belongs to the second
  // one's arrival window.
  EXPECT_EQ(w[0].outTo, 79200 - 60);  // the gap between them is zero
  EXPECT_EQ(w[1].inFrom, 79200);
  EXPECT_EQ(w[1].end, 108000);
}

TEST_F(ShiftsTest, DaysThenSlotsInGenerationOrderAndNumbering) {
  _ScheduleShift* head = build({2, 3, 0, 0}, 3);
  auto w = windows(head);
  ASSERT_EQ(w.size(), 6u);
  // Even positions are the morning class and odd ones the afternoon class. For i = 3 the start is
  // 86400 + 46800 = 133200.
  for (std::size_t i = 0; i < w.size(); ++i) {
    EXPECT_EQ(w[i].classId, i % 2 == 0 ? 2 : 3);
    EXPECT_EQ(w[i].start, static_cast<std::int64_t>(i / 2) * 86400 + (i % 2 == 0 ? 28800 : 46800));
  }
  // Look-up by number is checked only after this call, which numbers the list from 0 in its order.
  // freeusermem drops the list, and then even number 0 is not found.
  setworktimezoneindex();
  for (int i = 0; i < 6; ++i) {
    _ScheduleShift* s = Getcalcworktime(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ShIndex, i);
  }
  EXPECT_EQ(Getcalcworktime(6), nullptr);
  EXPECT_EQ(Getcalcworktime(-1), nullptr);
  freeusermem();
  EXPECT_EQ(Getcalcworktime(0), nullptr);
}

TEST_F(ShiftsTest, MissingClassEndsThatDaysShifts) {
  // Class 3 exists, but its slot comes after the unknown one and is not reached.
  auto w = windows(build({2, 77, 3, 0}, 2));
  ASSERT_EQ(w.size(), 2u);  // slot 1 on each day; 77 unknown stops slot 3
  EXPECT_EQ(w[0].classId, 2);
  EXPECT_EQ(w[1].classId, 2);
  EXPECT_EQ(w[1].start, 86400 + 28800);
}

TEST_F(ShiftsTest, PlanOnlyForUsersWithSlots) {
  append(f.users, userRecord(1, "NoSlots", 0, {0, 0, 0, 0}, "1"));
  // A single class in the last slot is enough to turn the plan on.
  append(f.users, userRecord(2, "Slots", 0, {0, 0, 0, 3}, "2"));
  f.write();
  f.open();
  _TSchPlan p{};
  LoadssrSchplan(1, &p);
  EXPECT_EQ(p.PlanOn, 0);
  // Cleared before each load, so values left by the previous user cannot pass for a result.
  p = _TSchPlan{};
  LoadssrSchplan(2, &p);
  EXPECT_EQ(p.PlanOn, 1);
  EXPECT_EQ(p.AutoShiftHours, 24);
  EXPECT_EQ(p.PlanMustIn, 1);
  EXPECT_EQ(p.PlanMustOut, 1);
  EXPECT_EQ(p.PlanMode, 2);
  p = _TSchPlan{};
  LoadssrSchplan(3, &p);
  EXPECT_EQ(p.PlanOn, 0);
  EXPECT_EQ(GetEasyWorkTime(3, D, D + 86399, 0), nullptr);   // unknown user
  EXPECT_EQ(GetEasyWorkTime(2, D + 86399, D, 0), nullptr);   // reversed period
  EXPECT_EQ(PrePareeasyCalc(1), nullptr);
}

TEST_F(ShiftsTest, WorkdayValuesThatDivide) {
  struct Case {
    std::uint32_t workdayMinutes;
    float expected;
  };
  // 0 (no length), a 32-bit overflowing product, 1 minute (540 workdays).
  for (Case c : {Case{0, 0.0f}, Case{0x80000000u, 0.0f}, Case{1, 540.0f}, Case{540, 1.0f}}) {
    RulesSetup r;
    r.workdayMinutes = c.workdayMinutes;
    f.rules = rulesRecord(r);
    auto w = windows(build({1, 0, 0, 0}));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_FLOAT_EQ(w[0].workDay, c.expected) << c.workdayMinutes;
    SSRfree();
  }
}

}  // namespace
