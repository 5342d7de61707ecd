// The matching of one user's punches against the check points of the user's
// shifts: two time-ordered streams merged by a three-way comparison.
#include <algorithm>

#include "attendance/att_bytes.h"
#include "attendance/att_engine.h"
#include "runtime/log.h"

namespace ovx::att {

namespace {

// kNoTime is the end marker of both streams, for punches and check points alike.
bool ended(std::int32_t t) { return t > kNoTime - 1; }

// Unsigned view of a 32-bit time, widened so sums never wrap.
std::uint64_t u64(std::int32_t t) { return static_cast<std::uint32_t>(t); }

std::int64_t repeatSeconds(const Engine& e) {
  return static_cast<std::int64_t>(e.rule.repeatPunchMinutes()) * 60;
}

void fillPunch(Engine& e, PunchSlot& s, int index) {
  const std::uint8_t* r = &e.logArray[static_cast<std::size_t>(index) * kLogSize];
  s.time = getI32(r + kLogTimeOff);
  s.kind = punchKind(r[kLogStatusOff]);
}

// Fills a sliding window: cl[1] is the punch being judged, cl[2] and cl[3] are the two after it,
// and cl[0] is the last one paired with a point. Slots past the last punch hold kNoTime.
// punchIndex is the record index that belongs to cl[3], hence 2.
bool firstClockInOut(Engine& e) {
  e.cl[0] = PunchSlot{0, 0};
  e.cl[1] = PunchSlot{0, 0};
  e.cl[2] = PunchSlot{kNoTime, 0};
  e.cl[3] = PunchSlot{kNoTime, 0};
  if (e.lastPunch < 0) return false;
  fillPunch(e, e.cl[1], 0);
  if (e.lastPunch >= 1) fillPunch(e, e.cl[2], 1);
  if (e.lastPunch >= 2) fillPunch(e, e.cl[3], 2);
  e.punchIndex = 2;
  return true;
}

// Moves the window on by one punch and returns false once cl[1] has run out. keepPrevious is set
// when the punch stood alone, so cl[0] goes on holding the last paired punch, against which
// excepClockRecord() measures repeats.
bool nextClockInOut(Engine& e, bool keepPrevious, bool keepCurrent) {
  if (!keepPrevious) e.cl[0] = e.cl[1];
  if (!keepCurrent) e.cl[1] = e.cl[2];
  if (ended(e.cl[2].time)) return false;
  e.cl[2] = e.cl[3];
  if (ended(e.cl[2].time)) return true;
  ++e.punchIndex;
  if (e.punchIndex <= e.lastPunch) fillPunch(e, e.cl[3], e.punchIndex);
  else e.cl[3] = PunchSlot{kNoTime, 0};
  return true;
}

CheckPoint endMarker() {
  CheckPoint p;
  p.time = kNoTime;
  p.kind = 'I';
  p.isIn = 1;
  p.index = -1;
  return p;
}

// Turns the shift list into a stream of points, two calls per shift: first the in point, then the
// out point with the same index. workTimeIn says which is due, and the cursor moves on after the
// out point.
CheckPoint fetchChpData(Engine& e) {
  _ScheduleShift* s = e.shiftCursor;
  if (s == nullptr) return endMarker();
  CheckPoint p;
  p.index = e.workTimeIndex;
  if (e.workTimeIn != 0) {
    p.time = s->ShStart;
    p.from = s->InFrom;
    p.to = s->InTo;
    p.kind = 'I';
    p.isIn = 1;
    p.must = s->ShMustIn;
    e.workTimeIn = 0;
    return p;
  }
  p.time = s->ShEnd;
  p.from = s->OutFrom;
  p.to = s->OutTo;
  // Brings an out window that was stored a day late back to the shift's end. With ShEnd 64800, an
  // OutTo of 154800 is 90000 later and becomes 68400; an OutFrom of 147600 becomes 61200.
  if (static_cast<std::int64_t>(s->OutTo) - s->ShEnd > 86400) p.to = wrap32(s->OutTo - 86400LL);
  if (s->OutFrom > s->ShEnd) p.from = wrap32(s->OutFrom - 86400LL);
  p.kind = 'O';
  p.isOut = 1;
  p.must = s->ShMustOut;
  e.workTimeIndex += 1;
  e.workTimeIn = 1;
  e.shiftCursor = s->ShNext;
  return p;
}

// Ends the current window before the next point's time: with the next point at 61200, an end of
// 64800 becomes 61199. It must run again whenever ch[2] changes.
void trimWindow(Engine& e) {
  if (e.ch[2].time < e.ch[1].to) e.ch[1].to = wrap32(static_cast<std::int64_t>(e.ch[2].time) - 1);
}

bool firstCheckPoint(Engine& e) {
  e.workTimeIn = 1;
  e.workTimeIndex = 0;
  e.ch[0] = CheckPoint{};
  e.ch[0].kind = 'O';
  e.ch[0].isOut = 1;
  e.ch[0].index = -2;
  e.ch[1] = e.ch[2] = endMarker();
  e.shiftCursor = e.shiftHead;
  if (e.shiftHead == nullptr) return false;
  e.ch[1] = fetchChpData(e);
  e.ch[2] = fetchChpData(e);
  trimWindow(e);
  return true;
}

bool nextCheckPoint(Engine& e) {
  e.ch[0] = e.ch[1];
  e.ch[1] = e.ch[2];
  if (ended(e.ch[1].time)) return false;
  // The cursor may still be on the last shift when its out point is due; a null cursor with
  // workTimeIn set means the list is used up.
  e.ch[2] = (e.workTimeIn == 0 || e.shiftCursor != nullptr) ? fetchChpData(e) : endMarker();
  trimWindow(e);
  return true;
}

// 0: pair the punch with the point; 1: the punch stands alone; -1: the point
// stands alone.
int compareCheckTime(Engine& e) {
  // Besides choosing the outcome, this function may rewrite the kinds in cl, which later end up in
  // the remarks, so calling it twice for one step is not harmless.
  const std::int64_t t = e.cl[1].time;
  const CheckPoint& p = e.ch[1];
  const CheckPoint& p0 = e.ch[0];
  const CheckPoint& p2 = e.ch[2];
  if (t < p.from) return 1;
  if (p.isOut != 0) {
    if (t >= p.to) return -1;
    if (e.cl[3].kind != 'I') e.cl[3].kind = 'O';
    std::int64_t n = e.cl[2].time;
    // The last punch of the out-window is the check-out.
    if (n < p.to || n < p.time || u64(e.cl[2].time) < u64(e.cl[1].time) + repeatSeconds(e)) {
      return 1;
    }
  } else if (t >= p.to) {
    return -1;
  }
  // A special kind stands alone even inside a window, and excepAutoShift() then files it.
  if (isSpecialType(e, e.cl[1].kind)) return 1;
  for (int pass = 0; pass < 2; ++pass) {
    bool before = pass == 0 ? (t < p0.to || (t < p.time && e.cl[1].kind != e.cl[2].kind))
                            : (t < p.time && e.cl[1].kind != e.cl[2].kind);
    // Out points do not pass this test, as a next punch inside their window has already returned
    // above. For an in point, the next punch takes this point's kind and the current one the
    // previous point's; the pairing itself is still decided below.
    if (before && e.cl[2].time < p.to) {
      e.cl[2].kind = p.kind;
      e.cl[1].kind = p0.kind;
    }
  }
  if (t <= p2.from || e.cl[2].time <= p2.time) return 0;
  e.cl[1].kind = p2.kind;
  // A punch between two points belongs to the nearer one, weighted towards
  // the next point: the split lies two thirds of the way to it.
  std::int64_t split = p2.kind != 0 ? (static_cast<std::int64_t>(p.time) + 2LL * p2.time) / 3
                                    : (static_cast<std::int64_t>(p.time) + p2.time) / 2;
  // With points at 28800 and 43200 the split is (28800 + 86400) / 3 = 38400. A later punch gives
  // up this point, and calcLoop() tries the same punch against the next one.
  return t > split ? -1 : 0;
}

void addAttSch(Engine& e, std::int32_t index) {
  // Saves the previous shift's record before it is overwritten; one record is open at a time.
  if (e.abnOpen) saveAbnormite(e);
  e.abnOpen = true;
  e.abn = Abn{};
  e.abn.userNo = e.userId;
  e.abn.shiftIndex = index;
}

void addAttAbnormite(Engine& e, const PunchSlot* in, const PunchSlot* out) {
  if (!e.abnOpen) return;
  if (in != nullptr) {
    e.abn.checkIn = in->time;
    addRemark(e, in->time, in->kind, 'I', 0);
  }
  if (out != nullptr) {
    e.abn.checkOut = out->time;
    addRemark(e, out->time, out->kind, 'O', 0);
  }
}

// An in point opens the shift's record and an out point completes it, which relies on points
// arriving as in, then out.
void excepInOutTime(Engine& e) {
  if (e.ch[1].isIn != 0) {
    addAttSch(e, e.ch[1].index);
    addAttAbnormite(e, &e.cl[1], nullptr);
  } else {
    addAttAbnormite(e, nullptr, &e.cl[1]);
  }
}

// A missed in point still opens a record, so the shift is kept without a check-in and its out
// point has somewhere to go. A missed out point needs no step, because the record is already open.
void excepCheckPoint(Engine& e) {
  if (e.ch[1].isIn != 0) addAttSch(e, e.ch[1].index);
}

bool excepSpeInterval(Engine& e) {
  bool found = false;
  for (const SpecialInterval& s : e.special) {
    if (s.on && (s.kinds[0] == e.cl[1].kind || s.kinds[1] == e.cl[1].kind)) {
      addRemark(e, e.cl[1].time, e.cl[1].kind, ' ', 1);
      found = true;
    }
  }
  return found;
}

// With a 5-minute interval and a paired punch at 08:00, one at 08:04 is a repeat and one at 08:05
// is not. The next punch is measured in the same way.
bool excepClockRecord(Engine& e) {
  std::uint64_t t = u64(e.cl[1].time);
  std::uint64_t rep = static_cast<std::uint64_t>(repeatSeconds(e));
  bool repeat = t < u64(e.cl[0].time) + rep || t + rep > u64(e.cl[2].time);
  if (repeat) addRemark(e, e.cl[1].time, e.cl[1].kind, ' ', 2);
  return repeat;
}

// The order decides the reason: a special kind is tested before a repeat, and what is neither gets
// reason 1.
void excepAutoShift(Engine& e) {
  if (excepSpeInterval(e)) return;
  if (excepClockRecord(e)) return;
  addRemark(e, e.cl[1].time, e.cl[1].kind, ' ', 1);
}

}  // namespace

void addRemark(Engine& e, std::int32_t time, char kind, char newKind, std::uint16_t reason) {
  std::uint8_t r[kRecSize] = {};
  putU32(r + 0, e.userId);
  putI32(r + 4, time);
  r[8] = static_cast<std::uint8_t>(kind);
  r[9] = static_cast<std::uint8_t>(newKind);
  putU16(r + 10, reason);
  putU32(r + 12, 0);
  appendDerived(e, kFileRec, r, sizeof r);
}

// Merges the two streams. Every turn advances the punches, the points or both, so the loop ends;
// when one stream runs out, the rest of the other is filed as unmatched.
void calcLoop(Engine& e) {
  bool havePunch = firstClockInOut(e);
  bool havePoint = firstCheckPoint(e);
  while (havePunch || havePoint) {
    if (!havePoint) {
      excepAutoShift(e);
      havePunch = nextClockInOut(e, true, false);
    } else if (!havePunch) {
      excepCheckPoint(e);
      havePoint = nextCheckPoint(e);
    } else {
      switch (compareCheckTime(e)) {
        case 0:
          excepInOutTime(e);
          havePunch = nextClockInOut(e, false, false);
          havePoint = nextCheckPoint(e);
          break;
        case 1:
          excepAutoShift(e);
          havePunch = nextClockInOut(e, true, false);
          break;
        default:
          excepCheckPoint(e);
          havePoint = nextCheckPoint(e);
          break;
      }
    }
  }
  // No further in point follows to save the last shift's record, so it is saved here.
  if (e.abnOpen) {
    saveAbnormite(e);
    e.abnOpen = false;
  }
}

void calcUser(Engine& e, std::uint32_t userNo, std::uint32_t periodStart, std::uint32_t periodEnd) {
  e.punchIndex = 0;
  e.periodStart = periodStart;
  // periodEnd is extended by 86399 seconds to take in the whole last day; the sum is 64-bit and is
  // capped below before it goes to getAttLog().
  e.periodEnd = static_cast<std::int64_t>(periodEnd) + 86399;
  e.userId = userNo;
  OVX_LOGD("d1: %ld\td2: %ld\n", static_cast<long>(periodStart), static_cast<long>(periodEnd));
  if (!e.initialised) return;  // no working memory: Initssratt was not called
  std::uint32_t to = static_cast<std::uint32_t>(std::min<std::int64_t>(e.periodEnd, UINT32_MAX));
  int count = getAttLog(e, userNo, periodStart, to, e.logArray.data(), kMaxUserPunches);
  // Leaves before prepareCalc(), so a user without punches gets no records here, not even for
  // planned shifts.
  if (count == 0) return;
  OVX_LOGD("logcount: %d\n", count);
  e.lastPunch = count - 1;
  prepareCalc(e, userNo);
  OVX_LOGD("after prepare!\n");
  if (e.plan.PlanOn == 1) {
    numberShifts(e);
    calcLoop(e);
    saveAttDay(e);
  }
  // Runs whether or not the plan is on, since prepareCalc() has been called in both cases.
  freeUserMem(e);
  flushDerived(e);
}

}  // namespace ovx::att
