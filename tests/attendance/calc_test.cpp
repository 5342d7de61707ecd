// Daily calculation: punches matched against the shifts' check points, and
// the records written for each shift, punch and user.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "attendance/att_files_fixture.h"
#include "ovx/attendance.h"

namespace {

using namespace ovx::test::att;

const std::uint32_t D = devTime(2024, 5, 10);
std::uint32_t at(int day, int h, int m) { return D + static_cast<std::uint32_t>(day * 86400 + h * 3600 + m * 60); }

// The day is an offset from D. The expected letters tie status 0 to 'I', 1 to 'O' and, with breaks
// on, 4 to 'i'.
struct Punch {
  int day, h, m, status;
};
// The remark expected for one punch. In the cases below a punch that was used repeats its kind in
// newKind with reason 0; one left out has a blank newKind, with reason 2 for a repeat and 1
// otherwise.
struct Remark {
  int day, h, m;
  char kind, newKind;
  int reason;
};

class CalcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    append(f.classes, classRecord(1, "Day", 8, 0, 17, 0));
    append(f.classes, classRecord(2, "Morning", 8, 0, 12, 0));
    append(f.classes, classRecord(3, "Afternoon", 13, 0, 17, 0));
    append(f.classes, classRecord(4, "Night", 22, 0, 6, 0));
    append(f.classes, classRecord(5, "Long", 6, 0, 22, 0));
    append(f.classes, classRecord(6, "AllDay", 0, 0, 23, 59));
  }
  // The tests have already called SSRfree themselves, so it must accept a second call.
  void TearDown() override { SSRfree(); }
  // One user (number 9) with the given slots over days D .. D + days - 1.
  void run(const std::vector<Punch>& punches, const RulesSetup& rules = RulesSetup{},
           std::array<std::uint16_t, 4> slots = {1, 0, 0, 0}, int days = 1) {
    // The users are replaced here, but the punches below are appended to f.logs: a test that calls
    // run() more than once must clear the logs in between.
    f.users = userRecord(9, "U", 0, slots, "9");
    append(f.users, userRecord(10, "Other", 0, slots, "10"));
    f.rules = rulesRecord(rules);
    for (const Punch& p : punches) f.punch(9, at(p.day, p.h, p.m), static_cast<std::uint8_t>(p.status));
    f.punch(10, at(0, 3, 0), 0);  // another user's punch is never seen
    f.write();
    f.open();
    // The period end is the midnight that starts the last day: D + 86400 for days = 2.
    Calcssruseratt(9, D, D + static_cast<std::uint32_t>(days - 1) * 86400);
    SSRfree();
  }
  void expectRemarks(const std::vector<Remark>& want) {
    auto got = f.remarks();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].userNo, 9u);
      EXPECT_EQ(got[i].time, at(want[i].day, want[i].h, want[i].m));
      EXPECT_EQ(got[i].kind, want[i].kind);
      EXPECT_EQ(got[i].newKind, want[i].newKind);
      EXPECT_EQ(got[i].reason, want[i].reason);
    }
  }
  AttFiles f;
};

// Punches for the 08:00 to 17:00 shift and what they should give. Late, early and workTime are in
// seconds; an empty rules function keeps the defaults.
struct ShiftCase {
  const char* name;
  std::vector<Punch> punches;
  std::function<void(RulesSetup&)> rules;
  int late, early, noIn, noOut, absent, workTime;
  std::vector<Remark> remarks;
};

// Lateness counts from the shift's start, not from the end of the 5-minute tolerance: 08:04 gives
// 0 but 08:06 gives 360. Work time runs between the two punches used, so 08:06 to 16:50 is 31440.
// Of two punches within 3 minutes, the later drops out after a check-in (08:02) and the earlier
// before a check-out (16:58). A shift turned absent has its late, early and work time at 0.
TEST_F(CalcTest, OneShiftCases) {
  // In the huge tolerance case 0x7FFFFFFF minutes times 60 does not fit 32 bits, and a wrapped
  // product could make 09:00 count as late.
  const std::vector<ShiftCase> cases = {
      {"within tolerance", {{0, 8, 4, 0}, {0, 17, 10, 1}}, nullptr, 0, 0, 0, 0, 0, 32760,
       {{0, 8, 4, 'I', 'I', 0}, {0, 17, 10, 'O', 'O', 0}}},
      {"late and early", {{0, 8, 6, 0}, {0, 16, 50, 1}}, nullptr, 360, 600, 0, 0, 0, 31440,
       {{0, 8, 6, 'I', 'I', 0}, {0, 16, 50, 'O', 'O', 0}}},
      {"repeat after check-in", {{0, 8, 0, 0}, {0, 8, 2, 0}}, nullptr, 0, 0, 0, 1, 0, 0,
       {{0, 8, 0, 'I', 'I', 0}, {0, 8, 2, 'I', ' ', 2}}},
      {"last punch of out-window", {{0, 8, 0, 0}, {0, 17, 0, 1}, {0, 17, 30, 1}}, nullptr, 0, 0,
       0, 0, 0, 34200, {{0, 8, 0, 'I', 'I', 0}, {0, 17, 0, 'O', ' ', 1}, {0, 17, 30, 'O', 'O', 0}}},
      {"repeat before next punch", {{0, 8, 0, 0}, {0, 16, 58, 1}, {0, 17, 0, 1}}, nullptr, 0, 0,
       0, 0, 0, 32400, {{0, 8, 0, 'I', 'I', 0}, {0, 16, 58, 'O', ' ', 2}, {0, 17, 0, 'O', 'O', 0}}},
      {"no check-in", {{0, 17, 5, 1}}, nullptr, 0, 0, 1, 0, 0, 0, {{0, 17, 5, 'O', 'O', 0}}},
      {"no check-out", {{0, 8, 3, 0}}, nullptr, 0, 0, 0, 1, 0, 0, {{0, 8, 3, 'I', 'I', 0}}},
      {"late as absent", {{0, 8, 40, 0}, {0, 17, 0, 1}},
       [](RulesSetup& r) { r.lateAsAbsent = 1; r.lateAbsentMinutes = 30; }, 0, 0, 0, 0, 1, 0,
       {{0, 8, 40, 'I', 'I', 0}, {0, 17, 0, 'O', 'O', 0}}},
      {"late below absent threshold", {{0, 8, 20, 0}, {0, 17, 0, 1}},
       [](RulesSetup& r) { r.lateAsAbsent = 1; r.lateAbsentMinutes = 30; }, 1200, 0, 0, 0, 0,
       31200, {{0, 8, 20, 'I', 'I', 0}, {0, 17, 0, 'O', 'O', 0}}},
      {"early as absent", {{0, 8, 0, 0}, {0, 15, 30, 1}},
       [](RulesSetup& r) { r.earlyAsAbsent = 1; r.earlyAbsentMinutes = 60; }, 0, 0, 0, 0, 1, 0,
       {{0, 8, 0, 'I', 'I', 0}, {0, 15, 30, 'O', 'O', 0}}},
      {"break punch stands alone", {{0, 8, 0, 0}, {0, 12, 0, 4}, {0, 17, 0, 1}},
       [](RulesSetup& r) { r.breakOn = 1; }, 0, 0, 0, 0, 0, 32400,
       {{0, 8, 0, 'I', 'I', 0}, {0, 12, 0, 'i', ' ', 1}, {0, 17, 0, 'O', 'O', 0}}},
      {"huge tolerances do not wrap", {{0, 9, 0, 0}, {0, 16, 0, 1}},
       [](RulesSetup& r) { r.lateMinutes = 0x7FFFFFFF; r.earlyMinutes = 0x7FFFFFFF; }, 0, 0, 0, 0,
       0, 25200, {{0, 9, 0, 'I', 'I', 0}, {0, 16, 0, 'O', 'O', 0}}},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    f.logs.clear();
    RulesSetup r;
    if (c.rules) c.rules(r);
    run(c.punches, r);
    auto rows = f.abnormities();
    ASSERT_EQ(rows.size(), 1u);
    const AbnRow& a = rows[0];
    EXPECT_EQ(a.userNo, 9u);
    EXPECT_EQ(a.shiftIndex, 0);
    EXPECT_EQ(a.classId, 1);
    EXPECT_EQ(a.attDate, D);
    EXPECT_EQ(a.start, static_cast<std::int32_t>(at(0, 8, 0)));
    EXPECT_EQ(a.end, static_cast<std::int32_t>(at(0, 17, 0)));
    EXPECT_EQ(a.late, c.late);
    EXPECT_EQ(a.early, c.early);
    EXPECT_EQ(a.noIn, c.noIn);
    EXPECT_EQ(a.noOut, c.noOut);
    EXPECT_EQ(a.absent, c.absent);
    EXPECT_EQ(a.workTime, c.workTime);
    EXPECT_EQ(a.mustIn, 1);
    EXPECT_EQ(a.mustOut, 1);
    // Nine scheduled hours count as exactly one workday, not as 540 / 480 = 1.125.
    EXPECT_FLOAT_EQ(a.workDay, 1.0f);
    expectRemarks(c.remarks);
    ASSERT_EQ(f.days().size(), 1u);
  }
}

// A wholly missed shift has 2 in its row's noIn and noOut, where one missing punch gives 1; the
// summary counts it once in each. Scheduled totals cover both days (2 x 32400 = 64800), attended
// ones only D+1. The must total of 4 is a check-in and a check-out for each shift.
TEST_F(CalcTest, SummaryOfWorkedAndAbsentDays) {
  // D: absent (punches only on D+1); D+1: late 6 min, early 10 min.
  run({{1, 8, 6, 0}, {1, 16, 50, 1}}, RulesSetup{}, {1, 0, 0, 0}, 2);
  auto rows = f.abnormities();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].absent, 1);
  EXPECT_EQ(rows[0].noIn, 2);
  EXPECT_EQ(rows[0].noOut, 2);
  EXPECT_EQ(rows[0].late, 0);
  EXPECT_EQ(rows[1].absent, 0);
  EXPECT_EQ(rows[1].attDate, D + 86400);
  auto days = f.days();
  ASSERT_EQ(days.size(), 1u);
  const DayRow& d = days[0];
  EXPECT_EQ(d.userNo, 9u);
  EXPECT_EQ(d.workDaySec, 57600u);
  EXPECT_EQ(d.sched, 64800);
  EXPECT_EQ(d.attWorkDaySec, 28800u);
  EXPECT_EQ(d.attSched, 32400);
  EXPECT_EQ(d.lateCount, 1);
  EXPECT_EQ(d.lateSec, 360);
  EXPECT_EQ(d.earlyCount, 1);
  EXPECT_EQ(d.earlySec, 600);
  EXPECT_EQ(d.absWorkDaySec, 28800u);
  EXPECT_EQ(d.absSched, 32400);
  EXPECT_EQ(d.absCount, 1);
  EXPECT_EQ(d.noIn, 1);
  EXPECT_EQ(d.noOut, 1);
  EXPECT_EQ(d.workTime, 31440);
  EXPECT_EQ(d.must, 4);
  EXPECT_EQ(d.checkIns, 1);
  EXPECT_EQ(d.checkOuts, 1);
  EXPECT_EQ(d.daysWorked, 1);
}

// The end passed in is D + 86400, so both punches lie after it and must still count.
TEST_F(CalcTest, LastDayOfPeriodIsWhole) {
  run({{1, 8, 0, 0}, {1, 17, 0, 1}}, RulesSetup{}, {1, 0, 0, 0}, 2);
  auto rows = f.abnormities();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].checkIn, static_cast<std::int32_t>(at(1, 8, 0)));
  EXPECT_EQ(rows[1].checkOut, static_cast<std::int32_t>(at(1, 17, 0)));
  EXPECT_EQ(rows[1].workTime, 32400);
}

// Three scheduled days without a punch give no rows at all, not even absent ones, whereas in the
// summary test the punches on D+1 make D absent.
TEST_F(CalcTest, UserWithoutPunchesGetsNoRecords) {
  run({}, RulesSetup{}, {1, 0, 0, 0}, 3);
  EXPECT_TRUE(f.abnormities().empty());
  EXPECT_TRUE(f.remarks().empty());
  EXPECT_TRUE(f.days().empty());
}

TEST_F(CalcTest, UserWithoutSlotsGetsNoRecords) {
  run({{0, 8, 0, 0}}, RulesSetup{}, {0, 0, 0, 0});
  EXPECT_TRUE(f.abnormities().empty());
  EXPECT_TRUE(f.days().empty());
}

// 12:01 and 12:58 both fall between the shifts: the first must close the morning and the second
// open the afternoon. 12:58 to 17:02 is 14640 seconds.
TEST_F(CalcTest, TwoSlotsEachGetTheirPunches) {
  run({{0, 8, 0, 0}, {0, 12, 1, 1}, {0, 12, 58, 0}, {0, 17, 2, 1}}, RulesSetup{}, {2, 3, 0, 0});
  auto rows = f.abnormities();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].checkIn, static_cast<std::int32_t>(at(0, 8, 0)));
  EXPECT_EQ(rows[0].checkOut, static_cast<std::int32_t>(at(0, 12, 1)));
  EXPECT_EQ(rows[0].classId, 2);
  EXPECT_EQ(rows[1].checkIn, static_cast<std::int32_t>(at(0, 12, 58)));
  EXPECT_EQ(rows[1].checkOut, static_cast<std::int32_t>(at(0, 17, 2)));
  EXPECT_EQ(rows[1].classId, 3);
  EXPECT_EQ(rows[1].late, 0);
  EXPECT_EQ(rows[1].workTime, 14640);
}

// An end hour before the start hour puts the end on the next day, so 21:55 to 06:05 gives 29400
// seconds. The row is dated D when crossDayToEnd is 0 and D + 86400 when it is 1; the other checks
// hold for both. The second night has no punches and is absent.
TEST_F(CalcTest, NightShiftAcrossMidnight) {
  for (std::uint32_t crossDay : {0u, 1u}) {
    SCOPED_TRACE(crossDay);
    f.logs.clear();
    RulesSetup r;
    r.crossDayToEnd = crossDay;
    run({{0, 21, 55, 0}, {1, 6, 5, 1}}, r, {4, 0, 0, 0}, 2);
    auto rows = f.abnormities();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].start, static_cast<std::int32_t>(at(0, 22, 0)));
    EXPECT_EQ(rows[0].end, static_cast<std::int32_t>(at(1, 6, 0)));
    EXPECT_EQ(rows[0].checkIn, static_cast<std::int32_t>(at(0, 21, 55)));
    EXPECT_EQ(rows[0].checkOut, static_cast<std::int32_t>(at(1, 6, 5)));
    EXPECT_EQ(rows[0].workTime, 29400);
    EXPECT_EQ(rows[0].absent, 0);
    EXPECT_EQ(rows[0].attDate, crossDay ? D + 86400 : D);
    EXPECT_EQ(rows[1].absent, 1);
  }
}

TEST_F(CalcTest, PunchesPastTheLimitAreIgnored) {
  std::vector<Punch> many;
  // The clock runs from 09:00 to 16:59 and starts again at i = 480, so times repeat but stay on D.
  // Only 1000 of the 1100 punches are to get a remark.
  for (int i = 0; i < 1100; ++i) many.push_back({0, 9 + i / 60 % 8, i % 60, 2});
  run(many);
  EXPECT_EQ(f.remarks().size(), 1000u);
  EXPECT_EQ(f.abnormities().size(), 1u);
}

// A length of 0 must not end up as a divisor: workdays come out as 0, while the worked seconds are
// still 32400.
TEST_F(CalcTest, ZeroWorkdayLengthGivesZeroWorkdays) {
  RulesSetup r;
  r.workdayMinutes = 0;
  run({{0, 8, 0, 0}, {0, 17, 0, 1}}, r);
  auto rows = f.abnormities();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FLOAT_EQ(rows[0].workDay, 0.0f);
  auto days = f.days();
  ASSERT_EQ(days.size(), 1u);
  EXPECT_EQ(days[0].workDaySec, 0u);
  EXPECT_EQ(days[0].daysWorked, 0);
  EXPECT_EQ(days[0].workTime, 32400);
}

// The distances are one hour back to 22:00 and seven hours on to 06:00.
TEST_F(CalcTest, LateNightPunchGoesToTheNearerCheckPoint) {
  // 06:00-22:00: the check-out window of D reaches into the check-in window
  // of D+1. 23:00 lies nearer to D's end than to D+1's start.
  run({{0, 6, 0, 0}, {0, 23, 0, 1}, {1, 6, 5, 0}, {1, 22, 0, 1}}, RulesSetup{}, {5, 0, 0, 0}, 2);
  auto rows = f.abnormities();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].checkOut, static_cast<std::int32_t>(at(0, 23, 0)));
  EXPECT_EQ(rows[0].workTime, 17 * 3600);
  EXPECT_EQ(rows[1].checkIn, static_cast<std::int32_t>(at(1, 6, 5)));
  EXPECT_EQ(rows[1].checkOut, static_cast<std::int32_t>(at(1, 22, 0)));
}

// A 32-bit day counter can never pass an end of 0xFFFFFFFF, so the walk over the days needs
// another stop. 1924790400 is 16:00 on day 22277, after that day's 08:00 start, so days 0 to 22277
// give 22278 rows. The punch at 0xFFFFFFF0 lies beyond that time but still gets a remark.
TEST_F(CalcTest, WidestPeriodStaysBounded) {
  f.users = userRecord(9, "U", 0, {1, 0, 0, 0}, "9");
  f.punch(9, at(0, 8, 0), 0);
  f.punch(9, 0xFFFFFFF0u, 1);
  f.write();
  f.open();
  Calcssruseratt(9, 0, 0xFFFFFFFFu);  // every day a 32-bit time can name
  SSRfree();
  // Shifts up to the end-of-stream time 1924790400 (day 22277) are judged.
  EXPECT_EQ(f.abnormities().size(), 22278u);
  EXPECT_EQ(f.remarks().size(), 2u);
}

TEST_F(CalcTest, SummarySumsSaturateInsteadOfWrapping) {
  // Four overlapping all-day slots for 6300 days: the scheduled seconds pass
  // 2^31 (25200 shifts x 86340 s).
  f.users = userRecord(9, "U", 0, {6, 6, 6, 6}, "9");
  f.punch(9, at(0, 8, 0), 0);
  f.write();
  f.open();
  Calcssruseratt(9, D, D + 6299u * 86400u);
  SSRfree();
  EXPECT_EQ(f.abnormities().size(), 25200u);
  auto days = f.days();
  ASSERT_EQ(days.size(), 1u);
  // 25200 x 86340 = 2175768000 and, for the absent shifts, 25199 x 86340 = 2175681660: both are
  // above INT32_MAX, 2147483647.
  EXPECT_EQ(days[0].sched, INT32_MAX);
  EXPECT_EQ(days[0].absSched, INT32_MAX);
  // Two check points for each of the 25200 shifts, still within the 16 bits the row has for this
  // count.
  EXPECT_EQ(days[0].must, 50400);
  EXPECT_EQ(days[0].absCount, 25199);
  // At one 28800-second workday per shift the sum would be only 725760000, so these long shifts
  // must count for more than that.
  EXPECT_GT(days[0].workDaySec, 1000000000u);
}

}  // namespace
