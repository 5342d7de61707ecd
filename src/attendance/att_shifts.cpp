// Schedule plan and shift generation: one shift per day and non-empty
// time-class slot of the user, with the windows in which punches count as
// its check-in and check-out.
#include "attendance/att_bytes.h"
#include "attendance/att_engine.h"
#include "runtime/log.h"

namespace ovx::att {

namespace {

// Halving rounded toward minus infinity.
std::int64_t floorHalf(std::int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Start and end of a class as times of day. A class that ends earlier in the
// day than it starts is a night shift: it ends on the following day.
struct ClassTimes {
  std::int64_t start, end;
};
ClassTimes classTimes(const ClassRec& c) {
  ClassTimes t{c.startOfDay(), c.endOfDay()};
  if (t.end < t.start) t.end += 86400;
  return t;
}

float workDayOf(const Engine& e, std::int64_t length) {
  std::uint64_t unit = static_cast<std::uint64_t>(e.rule.workdayMinutes()) * 60;
  if (unit == 0 || length < 0) return 0.0f;  // no workday length: no workday value
  return static_cast<float>(static_cast<std::uint64_t>(length) / unit);
}

_ScheduleShift makeShift(Engine& e, const UserRec& u, int slot, std::int64_t day,
                         const ClassTimes& ct) {
  _ScheduleShift sh{};
  std::int64_t start = day + ct.start, end = day + ct.end;
  std::int64_t half = floorHalf(ct.end - ct.start);
  std::int64_t inFrom = start - half;
  if (slot > 0 && u.slot(slot - 1) != 0) {
    if (const ClassRec* prev = findClass(e, u.slot(slot - 1))) {
      inFrom = start - floorHalf(ct.start - classTimes(*prev).end);
    }
  }
  std::int64_t outTo = end + half;
  if (slot < 3 && u.slot(slot + 1) != 0) {
    if (const ClassRec* next = findClass(e, u.slot(slot + 1))) {
      outTo = end + floorHalf(classTimes(*next).start - ct.end) - 60;
    }
  }
  sh.ShStart = wrap32(start);
  sh.ShEnd = wrap32(end);
  sh.InFrom = wrap32(inFrom);
  sh.InTo = wrap32(start + half - 60);
  sh.OutFrom = wrap32(end - half);
  sh.OutTo = wrap32(outTo);
  sh.ShOvertime = 0;
  sh.ShClassId = u.slot(slot);
  sh.ShMustIn = 1;
  sh.ShMustOut = 1;
  sh.ShLateTol = static_cast<std::int32_t>(e.rule.lateMinutes());
  sh.ShEarlyTol = static_cast<std::int32_t>(e.rule.earlyMinutes());
  sh.ShWorkDay = workDayOf(e, ct.end - ct.start);
  return sh;
}

}  // namespace

void loadSchPlan(Engine& e, std::uint32_t userNo, _TSchPlan& plan) {
  // The node of the sorted user list with this number is the file's first
  // record with it (the sort keeps file order among equals; empty slots,
  // number 0, are not in the list).
  if (allUsers(e).empty() || static_cast<std::uint16_t>(userNo) == 0) return;
  const UserRec* u = findUser(e, userNo);
  if (u == nullptr) return;
  int sum = u->slot(0) + u->slot(1) + u->slot(2) + u->slot(3);
  if (sum != 0) plan.PlanOn = 1;
  plan.AutoShiftHours = 24;
  plan.AutoShiftOn = 0;
  plan.OvertimeOn = 0;
  plan.SkipHolidays = 0;
  plan.PlanMustIn = 1;
  plan.PlanMustOut = 1;
  plan.PlanMode = 2;
}

_ScheduleShift* buildShifts(Engine& e, std::uint32_t userNo, std::int64_t from, std::int64_t to) {
  freeUserMem(e);
  const UserRec* u = findUser(e, userNo);
  OVX_LOGD("user.tineszone: %d\t%d\t%d\t%d\n", u ? u->slot(0) : 0, u ? u->slot(1) : 0,
           u ? u->slot(2) : 0, u ? u->slot(3) : 0);
  if (u == nullptr || u->number() == 0 || to < from) return nullptr;
  for (std::int64_t day = from; day <= to; day += 86400) {
    for (int slot = 0; slot < 4; ++slot) {
      if (u->slot(slot) == 0) continue;
      const ClassRec* c = findClass(e, u->slot(slot));
      if (c == nullptr) break;  // a missing class ends the day's shifts
      e.shifts.push_back(makeShift(e, *u, slot, day, classTimes(*c)));
    }
  }
  for (std::size_t i = 0; i + 1 < e.shifts.size(); ++i) e.shifts[i].ShNext = &e.shifts[i + 1];
  e.shiftHead = e.shifts.empty() ? nullptr : &e.shifts[0];
  e.shiftCursor = e.shiftHead;
  return e.shiftHead;
}

_ScheduleShift* prepareCalc(Engine& e, std::uint32_t userNo) {
  e.plan = _TSchPlan{};
  loadSchPlan(e, userNo, e.plan);
  if (e.plan.PlanOn == 0) return nullptr;
  _ScheduleShift* head = buildShifts(e, userNo, e.periodStart, e.periodEnd);
  OVX_LOGD("after GetEasyWorkTime User: %d\n", static_cast<int>(userNo));
  return head;
}

void numberShifts(Engine& e) {
  std::int32_t i = 0;
  for (_ScheduleShift* s = e.shiftHead; s != nullptr; s = s->ShNext) s->ShIndex = i++;
}

_ScheduleShift* shiftByIndex(Engine& e, std::int32_t index) {
  _ScheduleShift* found = nullptr;
  if (index >= 0 && static_cast<std::size_t>(index) < e.shifts.size() &&
      e.shifts[static_cast<std::size_t>(index)].ShIndex == index) {
    found = &e.shifts[static_cast<std::size_t>(index)];
  } else {
    for (_ScheduleShift* s = e.shiftHead; s != nullptr && found == nullptr; s = s->ShNext) {
      if (s->ShIndex == index) found = s;
    }
  }
  e.currentShift = found;
  return found;
}

void freeUserMem(Engine& e) {
  e.shifts.clear();
  e.shiftHead = e.shiftCursor = e.currentShift = nullptr;
  e.plan.ClassList = e.plan.HolidayList = e.plan.ExceptionList = nullptr;
}

}  // namespace ovx::att
