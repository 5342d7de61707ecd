// Exported functions of the attendance store, shifts and calculation: each
// takes the engine lock and refuses while another thread's run is open.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "attendance/att_engine.h"
#include "attendance/att_nothrow.h"
#include "runtime/log.h"

using namespace ovx::att;

// Records are copied as raw bytes between the file tables and these public structs, so a size that
// differs would overrun or leave a part unset. The checks turn such a change into a compile error.
static_assert(sizeof(_SSRAttLog_) == kLogSize, "log record layout");
static_assert(sizeof(_SSRUser_) == kUserSize, "user record layout");
static_assert(sizeof(_TimeClass) == kClassSize, "time class layout");
static_assert(sizeof(_DEPT) == kDeptSize, "department layout");
static_assert(sizeof(_TAttRules) == kRulesSize, "rules layout");
static_assert(sizeof(_AttAbnormite) == kAbnSize, "abnormity layout");
static_assert(sizeof(_RecAbnormite) == kRecSize, "remark layout");
static_assert(sizeof(_AttDay) == kDaySize, "summary layout");
// Equal sizes do not prove equal layouts. These checks also pin fields that the library reads by
// byte offset, such as the log time in getAttLog, the user slots at 40 and the unit codes at 120.
static_assert(offsetof(_SSRAttLog_, Time) == kLogTimeOff, "log time offset");
static_assert(offsetof(_SSRUser_, TimeClass) == 40 && offsetof(_SSRUser_, PIN2) == 48, "user");
static_assert(offsetof(_TAttRules, WorkdayMinutes) == 96 && offsetof(_TAttRules, UnitCodes) == 120,
              "rules offsets");
static_assert(offsetof(_AttDay, NoInCount) == 72 && offsetof(_AttDay, WorkTime) == 92, "summary");

extern "C" {

int Openattdb(const char* logFile, const char* userFile, const char* deptFile,
              const char* classFile, const char* rulesFile, const char* outDir) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok()) return 0;
    // Makes this thread the owner of the run. Until SSRfree releases it, guards taken by other
    // threads are not ok and their calls return the fallback value.
    g.claim();
    openDb(engine(), logFile, userFile, deptFile, classFile, rulesFile, outDir);
    return 1;
  });
}

int Initssratt(void) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok()) return 0;
    initAtt(engine());
    return 1;
  });
}

void SSRfree(void) {
  noThrowVoid([&] {
    RunGuard g;
    if (!g.ok()) return;
    // The state is freed before the run is released, both under the one lock, so the next thread
    // to get in cannot meet a half-freed engine.
    freeAll(engine());
    g.release();
  });
}

int ReadAttRule(_TAttRules* rules) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok() || rules == nullptr) return 0;
    // Reading into a local buffer first leaves the caller's struct untouched when the rules cannot
    // be read.
    std::uint8_t buf[kRulesSize];
    if (!readAttRule(engine(), buf)) return 0;
    std::memcpy(rules, buf, sizeof buf);
    return 1;
  });
}

int LoadAttRule(void) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok()) return 0;
    return loadAttRule(engine()) ? 1 : 0;
  });
}

void GetDefaultSpecialIntervals(void) {
  noThrowVoid([&] {
    RunGuard g;
    if (g.ok()) defaultSpecialIntervals(engine());
  });
}

// Needs no guard, since the mapping depends on the argument alone.
char FormatssrStatus(int status) { return punchKind(status); }

int IsSpecialType(char kind) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    return g.ok() && isSpecialType(engine(), kind) ? 1 : 0;
  });
}

// The result points to the engine's single lastUser copy, which the next successful call
// overwrites. A caller that needs the record for longer passes out. An unknown number returns null
// and leaves both copies as they were.
const _SSRUser_* FDB_GetUser(int userNo, _SSRUser_* out) {
  return noThrow<const _SSRUser_*>(nullptr, [&]() -> const _SSRUser_* {
    RunGuard g;
    if (!g.ok()) return nullptr;
    Engine& e = engine();
    const UserRec* u = findUser(e, static_cast<std::uint32_t>(userNo));
    if (u == nullptr) return nullptr;
    std::memcpy(&e.lastUser, u->raw.data(), kUserSize);
    if (out != nullptr) std::memcpy(out, u->raw.data(), kUserSize);
    return &e.lastUser;
  });
}

int GetSchByid(int classId, _TimeClass* out) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok()) return 0;
    const ClassRec* c = findClass(engine(), static_cast<std::uint32_t>(classId));
    if (c == nullptr) return 0;
    // A null out is allowed, which makes the call a plain test of whether the class exists.
    if (out != nullptr) std::memcpy(out, c->raw.data(), kClassSize);
    return 1;
  });
}

int GetDeptByid(int deptNo, _DEPT* out) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok()) return 0;
    const DeptRec* d = findDept(engine(), static_cast<std::uint32_t>(deptNo));
    if (d == nullptr) return 0;
    if (out != nullptr) std::memcpy(out, d->raw.data(), kDeptSize);
    return 1;
  });
}

// Each node is a separate malloc block that the engine keeps no pointer to, so the receiver has to
// free them one by one. Null means an empty list as well as a refused or failed call.
_SSRUserNode_* GetUsermestolb(int group) {
  return noThrow<_SSRUserNode_*>(nullptr, [&]() -> _SSRUserNode_* {
    RunGuard g;
    if (!g.ok()) return nullptr;
    std::vector<const UserRec*> list = userList(engine(), group);
    _SSRUserNode_* head = nullptr;
    // Walks backwards because each node is put in front of the head: for A, B, C the pushes are C,
    // B, A, and the list reads A, B, C as userList ordered it.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      auto* node = static_cast<_SSRUserNode_*>(std::malloc(sizeof(_SSRUserNode_)));
      if (node == nullptr) {
        // Frees the nodes built so far, so the caller gets the whole list or nothing, never a
        // shortened one.
        while (head != nullptr) {
          _SSRUserNode_* next = head->Next;
          std::free(head);
          head = next;
        }
        OVX_LOGE("attendance: no memory for the user list");
        return nullptr;
      }
      std::memcpy(&node->User, (*it)->raw.data(), kUserSize);
      node->Next = head;
      head = node;
    }
    return head;
  });
}

_ScheduleShift* PrePareeasyCalc(int userNo) {
  return noThrow<_ScheduleShift*>(nullptr, [&]() -> _ScheduleShift* {
    RunGuard g;
    return g.ok() ? prepareCalc(engine(), static_cast<std::uint32_t>(userNo)) : nullptr;
  });
}

void LoadssrSchplan(int userNo, _TSchPlan* plan) {
  noThrowVoid([&] {
    RunGuard g;
    if (g.ok() && plan != nullptr) loadSchPlan(engine(), static_cast<std::uint32_t>(userNo), *plan);
  });
}

// The last parameter is unnamed and has no effect; it only keeps its place in the exported
// signature.
_ScheduleShift* GetEasyWorkTime(int userNo, uint32_t fromTime, uint32_t toTime, int) {
  return noThrow<_ScheduleShift*>(nullptr, [&]() -> _ScheduleShift* {
    RunGuard g;
    if (!g.ok()) return nullptr;
    return buildShifts(engine(), static_cast<std::uint32_t>(userNo), fromTime, toTime);
  });
}

void setworktimezoneindex(void) {
  noThrowVoid([&] {
    RunGuard g;
    if (g.ok()) numberShifts(engine());
  });
}

_ScheduleShift* Getcalcworktime(int index) {
  return noThrow<_ScheduleShift*>(nullptr, [&]() -> _ScheduleShift* {
    RunGuard g;
    return g.ok() ? shiftByIndex(engine(), index) : nullptr;
  });
}

void freeusermem(void) {
  noThrowVoid([&] {
    RunGuard g;
    if (g.ok()) freeUserMem(engine());
  });
}

// Returns 0 on every path, a refused call included, so the value says nothing about the outcome.
int Calcssruseratt(int userNo, uint32_t periodStart, uint32_t periodEnd) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (g.ok()) calcUser(engine(), static_cast<std::uint32_t>(userNo), periodStart, periodEnd);
    return 0;
  });
}

// The array must have room for max records; null or a max below 1 gives 0. Both ends of the period
// count, and user number 0 takes the punches of all users. The scan stops once max punches match,
// so a full array holds the first matches in file order, sorted by time, which need not be the
// earliest ones.
int FDB_GetAttLog(int userNo, uint32_t from, uint32_t to, _SSRAttLog_* array, int max) {
  return noThrow(0, [&]() -> int {
    RunGuard g;
    if (!g.ok()) return 0;
    return getAttLog(engine(), static_cast<std::uint32_t>(userNo), from, to,
                     reinterpret_cast<std::uint8_t*>(array), max);
  });
}

}  // extern "C"
