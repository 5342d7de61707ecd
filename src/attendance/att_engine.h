// The attendance engine's process-wide state: the open files, their cached
// tables, the rules, the working records and the calculation cursors. One
// report run at a time; RunGuard serialises access and keeps a second
// thread's run out while one is open.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "attendance/att_records.h"
#include "ovx/attendance.h"

namespace ovx::att {

enum FileIdx { kFileRec, kFileExc, kFileAbn, kFileDay, kFileRules, kFileLog, kFileUser,
               kFileDept, kFileClass, kFileCount };

struct SpecialInterval {
  bool on = false;
  char kinds[2] = {0, 0};
  std::int64_t intervalSeconds = 0;
};

// Shift abnormity record (the 60-byte file record, unpacked).
struct Abn {
  std::uint32_t userNo = 0;
  std::int32_t shiftIndex = 0;
  std::uint8_t classId = 0, exceptId = 0, autoShift = 0, noIn = 0, noOut = 0, absent = 0,
               mustIn = 0, mustOut = 0;
  std::uint32_t attDate = 0;
  std::int32_t startTime = 0, endTime = 0, checkIn = 0, checkOut = 0, overtime = 0;
  float workDay = 0;
  std::int32_t late = 0, early = 0, overtimeFrac = 0, workTime = 0;
};
void packAbn(const Abn& a, std::uint8_t* out);  // kAbnSize bytes
Abn unpackAbn(const std::uint8_t* in);

// Period summary record (the 104-byte file record, unpacked).
struct Day {
  std::uint32_t userNo = 0;
  std::uint32_t workDaySec = 0;
  std::int32_t schedSec = 0;
  std::uint32_t attWorkDaySec = 0;
  std::int32_t attSchedSec = 0;
  std::int32_t lateCount = 0, lateSec = 0, earlyCount = 0, earlySec = 0;
  std::uint32_t absWorkDaySec = 0;
  std::int32_t absSchedSec = 0, absCount = 0, overtimeCount = 0, overtimeSec = 0;
  std::uint16_t noInCount = 0, noOutCount = 0;
  std::int32_t workTime = 0;
  std::uint16_t mustCount = 0, checkInCount = 0, checkOutCount = 0, daysWorked = 0;
};
void packDay(const Day& d, std::uint8_t* out);  // kDaySize bytes
Day unpackDay(const std::uint8_t* in);

struct PunchSlot {
  std::int32_t time = 0;
  char kind = 0;
};

struct CheckPoint {
  std::int32_t time = 0, from = 0, to = 0;
  char kind = 0;
  std::uint8_t isIn = 0, isOut = 0, must = 0;
  std::int32_t index = 0;
};

struct Engine {
  int fd[kFileCount];
  std::string pending[4];  // buffered appends of the four derived files
  Rules rule;
  SpecialInterval special[2];
  bool initialised = false;
  std::vector<std::uint8_t> logArray;  // kLogArrayRecords records

  // Input tables, read once per run (they are not modified during a run).
  bool usersLoaded = false, classesLoaded = false, deptsLoaded = false, logsLoaded = false;
  std::vector<UserRec> users;
  std::unordered_map<std::uint16_t, std::size_t> userIndex;  // first record of a number
  std::vector<ClassRec> classes;
  std::unordered_map<std::uint16_t, std::size_t> classIndex;
  std::vector<DeptRec> depts;
  std::vector<std::uint8_t> logData;
  std::uint32_t logRecords = 0;
  std::unordered_map<std::uint16_t, std::vector<std::uint32_t>> logsByUser;

  // Calculation of the current user.
  std::uint32_t userId = 0;
  std::int64_t periodStart = 0, periodEnd = 0;
  Abn abn;
  bool abnOpen = false;
  Day day;
  _TSchPlan plan{};
  std::vector<_ScheduleShift> shifts;
  _ScheduleShift* shiftHead = nullptr;
  _ScheduleShift* shiftCursor = nullptr;
  _ScheduleShift* currentShift = nullptr;
  PunchSlot cl[4];
  int punchIndex = 0, lastPunch = -1;
  CheckPoint ch[3];
  int workTimeIn = 1, workTimeIndex = 0;

  // Report files, kinds 11-14.
  int htmlFd[4];
  _SSRUser_ lastUser{};

  Engine();
};

Engine& engine();

// Holds the engine lock for one call and tells whether the calling thread may
// use the engine (no run open, or the run is its own).
class RunGuard {
 public:
  RunGuard();
  bool ok() const { return ok_; }
  // Makes the calling thread the owner of a run (Openattdb).
  void claim();
  // Ends the owner's run (SSRfree).
  void release();

 private:
  std::unique_lock<std::mutex> lock_;
  bool ok_ = false;
};

// Store (att_store.cpp).
void openDb(Engine& e, const char* logFile, const char* userFile, const char* deptFile,
            const char* classFile, const char* rulesFile, const char* outDir);
void initAtt(Engine& e);
void freeAll(Engine& e);
bool readAttRule(Engine& e, std::uint8_t* out);  // kRulesSize bytes
bool loadAttRule(Engine& e);
void defaultSpecialIntervals(Engine& e);
bool isSpecialType(const Engine& e, char kind);
void appendDerived(Engine& e, FileIdx which, const std::uint8_t* data, std::size_t n);
void flushDerived(Engine& e);
// Whole content of an engine file read from offset 0 (derived or input).
std::vector<std::uint8_t> readWhole(int fd);

// Look-ups (att_lookup.cpp).
const UserRec* findUser(Engine& e, std::uint32_t userNo);
const ClassRec* findClass(Engine& e, std::uint32_t classId);
const DeptRec* findDept(Engine& e, std::uint32_t deptNo);
const std::vector<UserRec>& allUsers(Engine& e);
// User records in file order, or by number when the PIN2 width is 5.
std::vector<const UserRec*> userList(Engine& e, int group);

// Punches (att_logs.cpp): into dst (max records of kLogSize bytes).
int getAttLog(Engine& e, std::uint32_t userNo, std::uint32_t from, std::uint32_t to,
              std::uint8_t* dst, int max);
bool haveAttLog(Engine& e, std::uint32_t userNo, std::uint32_t from, std::uint32_t to);

// Shifts (att_shifts.cpp).
void loadSchPlan(Engine& e, std::uint32_t userNo, _TSchPlan& plan);
_ScheduleShift* buildShifts(Engine& e, std::uint32_t userNo, std::int64_t from, std::int64_t to);
_ScheduleShift* prepareCalc(Engine& e, std::uint32_t userNo);
void numberShifts(Engine& e);
_ScheduleShift* shiftByIndex(Engine& e, std::int32_t index);
void freeUserMem(Engine& e);

// Calculation (att_calc.cpp, att_result.cpp).
void calcUser(Engine& e, std::uint32_t userNo, std::uint32_t periodStart, std::uint32_t periodEnd);
void calcLoop(Engine& e);
void saveAbnormite(Engine& e);
void saveAttDay(Engine& e);
void addRemark(Engine& e, std::int32_t time, char kind, char newKind, std::uint16_t reason);

// Day arithmetic of device times (days begin at multiples of 86400).
inline std::int64_t truncDay(std::int64_t t) {
  std::int64_t r = t % 86400;
  if (r < 0) r += 86400;
  return t - r;
}
inline std::int64_t fracDay(std::int64_t t) { return t - truncDay(t); }

}  // namespace ovx::att
