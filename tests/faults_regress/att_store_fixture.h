// A throw-away attendance store for the regression cases: the five input
// files in a fresh temporary folder, opened for one report run, and the
// shift records read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ovx::test::regress {

using Bytes = std::vector<std::uint8_t>;

// Device time of a calendar date (31-day months, 372-day years from 2000).
std::uint32_t devTime(int year, int month, int day, int hour = 0, int minute = 0);

Bytes punchRecord(std::uint16_t user, std::uint32_t time, std::uint8_t status);
Bytes userRecord(std::uint16_t number, std::uint16_t slot1);
Bytes classRecord(std::uint16_t id, int startHour, int endHour);
// A rules record with every field 0 but these two tolerances (minutes).
Bytes rulesRecord(std::uint32_t lateMinutes, std::uint32_t earlyMinutes);

struct ShiftRow {
  std::int32_t checkIn, checkOut, late, early;
  int absent;
};

class AttStore {
 public:
  AttStore();
  ~AttStore();
  AttStore(const AttStore&) = delete;
  AttStore& operator=(const AttStore&) = delete;

  Bytes logs, users, depts, classes, rules;
  // Writes the files, runs Openattdb, Initssratt, the calculation of one
  // user over [from, to] and SSRfree; returns the shift records written.
  std::vector<ShiftRow> calc(std::uint16_t user, std::uint32_t from, std::uint32_t to) const;

 private:
  std::string dir_;  // ends with '/'
};

}  // namespace ovx::test::regress
