// Judging one shift (late, early, missing punches, absence, work time) and
// adding it into the user's period summary.
#include <climits>

#include "attendance/att_engine.h"

namespace ovx::att {

namespace {

// Sums of the summary saturate instead of wrapping past 32 (or 16) bits.
void addSat(std::int32_t& v, std::int64_t add) {
  // Adding in 64 bits keeps the sum exact until it is clamped back to 32 bits.
  std::int64_t s = static_cast<std::int64_t>(v) + add;
  v = static_cast<std::int32_t>(s > INT32_MAX ? INT32_MAX : (s < INT32_MIN ? INT32_MIN : s));
}
void addSat(std::uint16_t& v) {
  if (v < UINT16_MAX) ++v;
}
// current + product in single precision, truncated to an unsigned 32-bit
// value; out-of-range results are clamped (0 or the maximum).
void addFloat(std::uint32_t& v, float product) {
  // Single precision holds whole numbers exactly only up to 16777216. Beyond that small additions
  // can be rounded away: 16777216 + 1 stays 16777216.
  float f = static_cast<float>(v) + product;
  // Written as a negated comparison so that a NaN also ends up as 0 and never reaches the integer
  // conversion.
  if (!(f > 0.0f)) v = 0;
  else if (f >= 4294967296.0f) v = UINT32_MAX;
  else v = static_cast<std::uint32_t>(f);
}

// A punch time of 0 means no punch. noIn and noOut become 0 when the punch exists and 1 when only
// the other one does; with neither punch the shift is absent and both are 2.
void judgePunches(Abn& a, std::int64_t lateTol, std::int64_t earlyTol) {
  bool hasIn = a.checkIn != 0, hasOut = a.checkOut != 0;
  auto judgeOut = [&] {
    if (!hasOut) {
      a.noOut = 1;
      return;
    }
    a.noOut = 0;
    // The tolerance is a threshold, not a deduction. With 10 minutes allowed, leaving 600 seconds
    // early counts as nothing, while 601 seconds are recorded in full as 601.
    std::int64_t d = static_cast<std::int64_t>(a.endTime) - a.checkOut;
    if (d > 0 && d > earlyTol) a.early = static_cast<std::int32_t>(d > INT32_MAX ? INT32_MAX : d);
  };
  if (hasIn) {
    a.noIn = 0;
    std::int64_t late = static_cast<std::int64_t>(a.checkIn) - a.startTime;
    if (late > lateTol) a.late = static_cast<std::int32_t>(late > INT32_MAX ? INT32_MAX : late);
    judgeOut();
  } else if (hasOut) {
    a.noIn = 1;
    judgeOut();
  } else {
    a.absent = 1;
    a.noIn = 2;
    a.noOut = 2;
  }
}

// Expects the user, shift index and punch times to be in e.abn already. If no shift has that
// index, the record keeps its own start and end and both tolerances are 0.
void calcAbnormite(Engine& e) {
  Abn& a = e.abn;
  const _ScheduleShift* s = shiftByIndex(e, a.shiftIndex);
  std::int64_t lateTol = 0, earlyTol = 0;
  if (s != nullptr) {
    a.classId = static_cast<std::uint8_t>(s->ShClassId & 0xFF);
    a.startTime = s->ShStart;
    a.endTime = s->ShEnd;
    std::int64_t startDay = truncDay(a.startTime), endDay = truncDay(a.endTime);
    std::int64_t date = startDay;
    // A shift from Monday 22:00 to Tuesday 06:00 is dated Monday, or Tuesday when this rule is on.
    if (e.rule.crossDayToEnd() != 0 && endDay > startDay) date += 86400;
    a.attDate = static_cast<std::uint32_t>(date);
    a.workDay = s->ShWorkDay;
    // The shift carries the rules' unsigned minutes in signed fields.
    lateTol = static_cast<std::int64_t>(static_cast<std::uint32_t>(s->ShLateTol)) * 60;
    earlyTol = static_cast<std::int64_t>(static_cast<std::uint32_t>(s->ShEarlyTol)) * 60;
  }
  judgePunches(a, lateTol, earlyTol);
  a.mustIn = (e.plan.PlanMustIn != 0 || (s != nullptr && s->ShMustIn != 0)) ? 1 : 0;
  a.mustOut = (e.plan.PlanMustOut != 0 || (s != nullptr && s->ShMustOut != 0)) ? 1 : 0;
  // A missing punch that is not required changes from 1 to 2. This must come before the work time
  // step, which rejects only the value 1.
  if (a.mustIn == 0 && a.noIn == 1) a.noIn = 2;
  if (a.mustOut == 0 && a.noOut == 1) a.noOut = 2;
  const Rules& r = e.rule;
  if (r.lateAsAbsent() != 0 && fracDay(a.late) > static_cast<std::int64_t>(r.lateAbsentMinutes()) * 60) {
    a.absent = 1;
  }
  if (r.earlyAsAbsent() != 0 &&
      fracDay(a.early) > static_cast<std::int64_t>(r.earlyAbsentMinutes()) * 60) {
    a.absent = 1;
    a.late = a.early = 0;
    return;
  }
  // An absent shift carries no lateness or early leaving, and returning here skips the work time
  // calculation.
  if (a.absent == 1) {
    a.late = a.early = 0;
    return;
  }
  if (a.noIn != 1 && a.noOut != 1) {
    // A missing but optional punch is replaced by the scheduled time: in at 08:00, no check-out
    // and an end of 17:00 give 32400 seconds.
    std::int64_t out = a.checkOut != 0 ? a.checkOut : a.endTime;
    std::int64_t in = a.checkIn != 0 ? a.checkIn : a.startTime;
    std::int64_t w = out - in;
    a.workTime = static_cast<std::int32_t>(w > INT32_MAX ? INT32_MAX : (w < INT32_MIN ? INT32_MIN : w));
  }
}

void calcAttDay(Engine& e) {
  const Abn& a = e.abn;
  Day& d = e.day;
  d.userNo = a.userNo;
  // The workday share in seconds: a value of 1 with 480 minutes per workday gives 28800.
  float product = a.workDay * static_cast<float>(e.rule.workdayMinutes()) * 60.0f;
  std::int64_t sched = static_cast<std::int64_t>(a.endTime) - a.startTime;
  addFloat(d.workDaySec, product);
  addSat(d.schedSec, sched);
  // An absent shift with an exception id is added to the attended sums here and also to the
  // absence sums below.
  if (a.absent == 0 || a.exceptId != 0) {
    addFloat(d.attWorkDaySec, product);
    addSat(d.attSchedSec, sched);
  }
  if (a.late > 0) {
    addSat(d.lateCount, 1);
    addSat(d.lateSec, a.late);
  }
  if (a.early > 0) {
    addSat(d.earlyCount, 1);
    addSat(d.earlySec, a.early);
  }
  if (a.absent == 1) {
    addFloat(d.absWorkDaySec, product);
    addSat(d.absSchedSec, sched);
    addSat(d.absCount, 1);
  }
  if (a.overtime > 0) {
    addSat(d.overtimeCount, 1);
    addSat(d.overtimeSec, a.overtime);
  }
  if (a.noIn == 1 || a.noIn == 2) addSat(d.noInCount);
  if (a.noOut == 1 || a.noOut == 2) addSat(d.noOutCount);
  if (a.workTime > 0) addSat(d.workTime, a.workTime);
  // Both requirements feed one counter, so a shift that needs check-in and check-out adds 2.
  if (a.mustIn == 1) addSat(d.mustCount);
  if (a.mustOut == 1) addSat(d.mustCount);
  if (a.checkIn > 0) addSat(d.checkInCount);
  if (a.checkOut > 0) addSat(d.checkOutCount);
  if (a.workTime > 0 && a.workDay > 0) addSat(d.daysWorked);
}

}  // namespace

// Judging comes first because both the packed record and the summary are taken from the finished
// e.abn.
void saveAbnormite(Engine& e) {
  calcAbnormite(e);
  std::uint8_t rec[kAbnSize];
  packAbn(e.abn, rec);
  appendDerived(e, kFileAbn, rec, sizeof rec);
  calcAttDay(e);
}

void saveAttDay(Engine& e) {
  std::uint8_t rec[kDaySize];
  packDay(e.day, rec);
  appendDerived(e, kFileDay, rec, sizeof rec);
  // Clearing the summary keeps this user's sums out of the next one's.
  e.day = Day{};
}

}  // namespace ovx::att
