/* Attendance engine: the store of terminal tables saved as files, shifts,
   the daily calculation and the HTML reports.

   One report run at a time per process: Openattdb -> Initssratt ->
   Calcssruseratt per user -> one report writer -> SSRfree. The run belongs to
   the thread that called Openattdb; calls from other threads while it is
   open fail (0 / nothing) without touching it. All times are device times
   (seconds from 2000-01-01, 31-day months, 372-day years). File records are
   little-endian; the packed structures below mirror them byte for byte. */
#ifndef OVX_ATTENDANCE_H
#define OVX_ATTENDANCE_H

#include <stdint.h>

#include "ovx/export.h"

#define OVX_ATT_PACKED __attribute__((packed))

/* Attendance log record (40 bytes). */
typedef struct OVX_ATT_PACKED _SSRAttLog_ {
  uint16_t PIN;
  char UserId[24];
  uint8_t CodeA;
  uint32_t Time; /* 0: empty record */
  uint8_t Status;
  uint32_t WorkCode;
  uint8_t Reserved[4];
} _SSRAttLog_;

/* User record (72 bytes). */
typedef struct OVX_ATT_PACKED _SSRUser_ {
  uint16_t PIN; /* 0: empty slot */
  uint8_t Privilege;
  char Password[8];
  char Name[24];
  uint32_t Card;
  uint8_t Group; /* department number */
  uint16_t TimeClass[4];
  char PIN2[24];
} _SSRUser_;

/* Node of the list returned by GetUsermestolb: the record, then the link.
   Every node is released with free(). */
typedef struct _SSRUserNode_ {
  _SSRUser_ User;
  struct _SSRUserNode_* Next;
} _SSRUserNode_;

/* Time class record (20 bytes). */
typedef struct OVX_ATT_PACKED _TimeClass {
  uint16_t Id;
  char Name[10];
  uint8_t StartMinute;
  uint8_t StartHour;
  uint8_t Reserved1[2];
  uint8_t EndMinute;
  uint8_t EndHour;
  uint8_t Reserved2[2];
} _TimeClass;

/* Department record (36 bytes). */
typedef struct OVX_ATT_PACKED _DEPT {
  uint8_t Id;
  uint8_t Reserved[3];
  char Name[32];
} _DEPT;

/* Rules record (136 bytes). */
typedef struct OVX_ATT_PACKED _TAttRules {
  char CompanyName[48];
  uint32_t EarlyAsAbsent;
  uint32_t LateAsAbsent;
  uint32_t IntervalMinutes;
  uint32_t RepeatPunchMinutes;
  uint32_t EarlyMinutes;
  uint32_t EarlyAbsentMinutes;
  uint32_t Reserved72;
  uint32_t LateMinutes;
  uint32_t LateAbsentMinutes;
  uint32_t Reserved84[3];
  uint32_t WorkdayMinutes;
  uint8_t NoInRule;
  uint8_t NoOutRule;
  uint8_t BreakStatesOn;
  uint8_t OvertimeStatesOn;
  uint32_t Reserved104;
  uint32_t CrossDayToEnd;
  uint8_t Reserved112[8];
  uint32_t UnitCodes[4]; /* 0 count, 1 minutes, 2 hours, 3 days */
} _TAttRules;

/* Shift abnormity record (60 bytes, "AttAbnormite.dat"). */
typedef struct OVX_ATT_PACKED _AttAbnormite {
  uint32_t UserNo;
  int32_t ShiftIndex;
  uint8_t ClassId;
  uint8_t ExceptId;
  uint8_t AutoShift;
  uint8_t NoIn;
  uint8_t NoOut;
  uint8_t Absent;
  uint8_t MustIn;
  uint8_t MustOut;
  uint32_t AttDate;
  int32_t StartTime;
  int32_t EndTime;
  int32_t CheckIn;
  int32_t CheckOut;
  int32_t Overtime;
  float WorkDay;
  int32_t Late;
  int32_t Early;
  int32_t OvertimeFrac;
  int32_t WorkTime;
} _AttAbnormite;

/* Punch remark record (16 bytes, "RecAbnormite.dat"). */
typedef struct OVX_ATT_PACKED _RecAbnormite {
  uint32_t UserNo;
  uint32_t PunchTime;
  char PunchKind;
  char NewKind;
  uint16_t Reason; /* 0 matched, 1 alone or special, 2 repeat */
  uint32_t Extra;
} _RecAbnormite;

/* Period summary record (104 bytes, "AttDay.dat"). */
typedef struct OVX_ATT_PACKED _AttDay {
  uint32_t UserNo;
  uint32_t WorkDaySeconds;
  int32_t ScheduledSeconds;
  uint32_t AttendedWorkDaySeconds;
  int32_t AttendedSeconds;
  int32_t LateCount;
  int32_t LateSeconds;
  int32_t EarlyCount;
  int32_t EarlySeconds;
  uint32_t AbsentWorkDaySeconds;
  int32_t AbsentSeconds;
  int32_t AbsentCount;
  int32_t OvertimeCount;
  int32_t OvertimeSeconds;
  int32_t Exceptions1[4];
  uint16_t NoInCount;
  uint16_t NoOutCount;
  int32_t Exceptions2[4];
  int32_t WorkTime;
  uint16_t MustCount;
  uint16_t CheckInCount;
  uint16_t CheckOutCount;
  uint16_t DaysWorked;
} _AttDay;

/* Per-user schedule plan. */
typedef struct _TSchPlan {
  int32_t PlanOn;
  void* ClassList;
  void* HolidayList;
  void* ExceptionList;
  int32_t AutoShiftHours;
  int32_t AutoShiftOn;
  int32_t OvertimeOn;
  int32_t SkipHolidays;
  uint8_t PlanMustIn;
  uint8_t PlanMustOut;
  uint8_t PlanMode;
  uint8_t Spare;
} _TSchPlan;

/* One scheduled shift; the list is owned by the engine (freeusermem). */
typedef struct _ScheduleShift {
  int32_t ShStart;
  int32_t ShEnd;
  int32_t InFrom;
  int32_t InTo;
  int32_t OutFrom;
  int32_t OutTo;
  int32_t ShOvertime;
  uint16_t ShClassId;
  uint8_t ShMustIn;
  uint8_t ShMustOut;
  int32_t ShLateTol;
  int32_t ShEarlyTol;
  float ShWorkDay;
  int32_t ShIndex;
  struct _ScheduleShift* ShNext;
} _ScheduleShift;

OVX_BEGIN_DECLS

/* Store (files, rules, look-ups). outDir must end with the path separator.
   Returns 1, or 0 when another thread's run is open. */
OVX_API int Openattdb(const char* logFile, const char* userFile, const char* deptFile,
                      const char* classFile, const char* rulesFile, const char* outDir);
/* Working memory and rules; 1, or 0 when the run is not this thread's. */
OVX_API int Initssratt(void);
OVX_API void SSRfree(void);
/* 1 when exactly 136 bytes were read into rules, else 0. */
OVX_API int ReadAttRule(_TAttRules* rules);
OVX_API int LoadAttRule(void);
OVX_API void GetDefaultSpecialIntervals(void);
/* Punch kind letter of a status code ('I','O','T','B','i','o', else 'N'). */
OVX_API char FormatssrStatus(int status);
OVX_API int IsSpecialType(char kind);
/* The first user record with that number (copied to out when given); the
   returned record stays valid until the next call. Null when none. */
OVX_API const _SSRUser_* FDB_GetUser(int userNo, _SSRUser_* out);
/* 1 found (copied to out when given), 0 not found. */
OVX_API int GetSchByid(int classId, _TimeClass* out);
OVX_API int GetDeptByid(int deptNo, _DEPT* out);
/* Users of the file (group 0: all), sorted by number when PIN2 width is 5. */
OVX_API _SSRUserNode_* GetUsermestolb(int group);

/* Schedules and shifts. */
OVX_API _ScheduleShift* PrePareeasyCalc(int userNo);
OVX_API void LoadssrSchplan(int userNo, _TSchPlan* plan);
OVX_API _ScheduleShift* GetEasyWorkTime(int userNo, uint32_t fromTime, uint32_t toTime,
                                        int skipHolidays);
OVX_API void setworktimezoneindex(void);
OVX_API _ScheduleShift* Getcalcworktime(int index);
OVX_API void freeusermem(void);

/* Calculation of one user over [periodStart, periodEnd + 86399]; 0. */
OVX_API int Calcssruseratt(int userNo, uint32_t periodStart, uint32_t periodEnd);
/* The user's punches (user 0: everybody's) in [from, to], time-ordered, at
   most max records into array; returns their number. */
OVX_API int FDB_GetAttLog(int userNo, uint32_t from, uint32_t to, _SSRAttLog_* array, int max);

/* Reports. Kinds: 11 punch log, 12 abnormity, 13 statistics, 14 spare. */
OVX_API int OpenHtmFd(int kind, const char* path);
OVX_API int WriteHtml(int kind, const char* text);
OVX_API int CloseHtmFd(int kind);
OVX_API int OutAttAbnorhtm(const _TAttRules* rules, uint32_t periodStart, uint32_t periodEnd);
OVX_API int OutAttStathtm(const _TAttRules* rules, uint32_t periodStart, uint32_t periodEnd);
OVX_API int OutputAttLogRep2(const char* text, uint32_t periodStart, uint32_t periodEnd);
/* Appends one day cell of the log report to the NUL-terminated text in
   buffer (capacity bytes in all); the new length, or -1 when it does not
   fit (buffer unchanged). */
OVX_API int GetDayAttLog2(int userNo, uint32_t dayStart, uint32_t dayEnd, char* buffer,
                          int capacity);
OVX_API int FDB_HaveAttLog(int userNo, uint32_t from, uint32_t to);

/* Debug printers (standard output): a time, the shift list, the check-point
   and punch cursors, the abnormity, exception and remark files. */
OVX_API void showdatetime(int32_t t);
OVX_API void showworktime(void);
OVX_API void showcheckp(void);
OVX_API void showclockinout(void);
OVX_API void showAttAbnormite(void);
OVX_API void showattexception(void);
OVX_API void showattcheckrec(void);

OVX_END_DECLS

#endif
