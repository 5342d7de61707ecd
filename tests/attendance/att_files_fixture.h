// Builds the attendance engine's input files (the terminal's record layouts)
// in a fresh temporary directory, and reads the derived files back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ovx::test::att {

using Bytes = std::vector<std::uint8_t>;

// Device time of a calendar date (31-day months, 372-day years from 2000).
std::uint32_t devTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

Bytes logRecord(std::uint16_t user, std::uint32_t time, std::uint8_t status);
Bytes userRecord(std::uint16_t number, const std::string& name, std::uint8_t dept,
                 std::array<std::uint16_t, 4> slots, const std::string& pin2);
Bytes classRecord(std::uint16_t id, const std::string& name, int startHour, int startMinute,
                  int endHour, int endMinute);
Bytes deptRecord(std::uint8_t number, const std::string& name);

struct RulesSetup {
  std::string company = "ACME";
  std::uint32_t earlyAsAbsent = 0, lateAsAbsent = 0, intervalMinutes = 0;
  std::uint32_t repeatMinutes = 3, earlyMinutes = 5, earlyAbsentMinutes = 0;
  std::uint32_t lateMinutes = 5, lateAbsentMinutes = 0, workdayMinutes = 480;
  std::uint8_t breakOn = 0, overtimeOn = 0;
  std::uint32_t crossDayToEnd = 0;
  std::array<std::uint32_t, 4> units = {1, 1, 1, 1};
};
Bytes rulesRecord(const RulesSetup& r);

// Rows of the derived files, decoded from their byte offsets.
struct AbnRow {
  std::uint32_t userNo;
  std::int32_t shiftIndex;
  int classId, noIn, noOut, absent, mustIn, mustOut;
  std::uint32_t attDate;
  std::int32_t start, end, checkIn, checkOut;
  float workDay;
  std::int32_t late, early, workTime;
};
struct RecRow {
  std::uint32_t userNo, time;
  char kind, newKind;
  int reason;
};
struct DayRow {
  std::uint32_t userNo, workDaySec;
  std::int32_t sched;
  std::uint32_t attWorkDaySec;
  std::int32_t attSched, lateCount, lateSec, earlyCount, earlySec;
  std::uint32_t absWorkDaySec;
  std::int32_t absSched, absCount;
  int noIn, noOut;
  std::int32_t workTime;
  int must, checkIns, checkOuts, daysWorked;
};

class AttFiles {
 public:
  AttFiles();
  ~AttFiles();
  AttFiles(const AttFiles&) = delete;
  AttFiles& operator=(const AttFiles&) = delete;

  const std::string& dir() const { return dir_; }  // ends with '/'
  std::string path(const std::string& name) const { return dir_ + name; }
  std::string logPath() const { return path("attlog.dat"); }
  std::string userPath() const { return path("user.dat"); }
  std::string deptPath() const { return path("dept.dat"); }
  std::string classPath() const { return path("timeclass.dat"); }
  std::string rulesPath() const { return path("rules.dat"); }

  Bytes logs, users, depts, classes, rules;
  void punch(std::uint16_t user, std::uint32_t time, std::uint8_t status = 0);
  // Writes the five input files (an empty table gives an empty file).
  void write() const;
  // Openattdb with outDir = dir(), then Initssratt.
  void open() const;

  Bytes read(const std::string& name) const;
  std::vector<AbnRow> abnormities() const;
  std::vector<RecRow> remarks() const;
  std::vector<DayRow> days() const;

 private:
  std::string dir_;
};

void writeFile(const std::string& path, const Bytes& data);
void append(Bytes& to, const Bytes& more);

}  // namespace ovx::test::att
