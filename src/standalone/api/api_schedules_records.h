// Access-control records on the wire, one codec per layout: the time-zone
// write, the zone-set write of users and groups, the 8-byte group,
// holiday-zone and unlock-combination records and the holiday table. Each
// layout is a struct of bytes, so the compiler pins every offset; integers go
// through the little-endian helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transport/wire_bytes.h"

namespace ovx {

constexpr int kTimeZoneDays = 7;
constexpr int kHolidayEntries = 24;
constexpr uint32_t kHolidayTableWord = 103;

// One day of a time zone, or one holiday: four two-digit values.
struct DayEntry {
  uint8_t v[4];  // time zone: start hour, start minute, end hour, end minute;
                 // holiday: start month, start day, end month, end day
};
static_assert(sizeof(DayEntry) == 4, "day entry is 4 bytes");

// Time-zone write (command 28): the zone number and seven days.
struct TimeZoneWrite {
  uint8_t zoneBytes[4];
  DayEntry days[kTimeZoneDays];

  void setZone(uint32_t v) { putU32le(zoneBytes, v); }
};
static_assert(sizeof(TimeZoneWrite) == 32, "time-zone write is 32 bytes");
static_assert(offsetof(TimeZoneWrite, days) == 4, "days at 4");

// Zone-set write of a user (24) or group (26): number, count, three zones.
struct ZoneSetWrite {
  uint8_t numberBytes[4];
  uint8_t countBytes[4];
  uint8_t zoneBytes[3][4];

  void setNumber(uint32_t v) { putU32le(numberBytes, v); }
  void setCount(uint32_t v) { putU32le(countBytes, v); }
  void setZone(int i, uint32_t v) { putU32le(zoneBytes[i], v); }
};
static_assert(sizeof(ZoneSetWrite) == 20, "zone-set write is 20 bytes");
static_assert(offsetof(ZoneSetWrite, zoneBytes) == 8, "zones at 8");

// Group time-zone record (commands 25, 26).
struct GroupTzRecord {
  uint8_t group;
  uint8_t zoneBytes[3][2];
  uint8_t flags;  // bits 0-6 verification, bit 7 holiday

  uint16_t zone(int i) const { return getU16le(zoneBytes[i]); }
  void setZone(int i, uint16_t v) { putU16le(zoneBytes[i], v); }
  int verification() const { return flags & 0x7F; }
  int holiday() const { return flags >> 7; }
};
static_assert(sizeof(GroupTzRecord) == 8, "group record is 8 bytes");
static_assert(offsetof(GroupTzRecord, flags) == 7, "group flags at 7");

// Holiday time-zone record (commands 91, 92).
struct HolidayTzRecord {
  uint8_t holidayBytes[2];
  uint8_t startMonth, startDay, endMonth, endDay;
  uint8_t zoneBytes[2];

  uint16_t holiday() const { return getU16le(holidayBytes); }
  void setHoliday(uint16_t v) { putU16le(holidayBytes, v); }
  uint16_t zone() const { return getU16le(zoneBytes); }
  void setZone(uint16_t v) { putU16le(zoneBytes, v); }
};
static_assert(sizeof(HolidayTzRecord) == 8, "holiday-zone record is 8 bytes");
static_assert(offsetof(HolidayTzRecord, zoneBytes) == 6, "holiday zone at 6");

// Unlock combination record (commands 29, 30).
struct LockCombRecord {
  uint8_t combination;
  uint8_t groups[5];
  uint8_t count;  // group numbers above 0
  uint8_t zero;
};
static_assert(sizeof(LockCombRecord) == 8, "combination record is 8 bytes");
static_assert(offsetof(LockCombRecord, count) == 6, "combination count at 6");

// Holiday table write (command 301): the word 103 and 24 entries.
struct HolidayTableWrite {
  uint8_t wordBytes[4];
  DayEntry entries[kHolidayEntries];
};
static_assert(sizeof(HolidayTableWrite) == 100, "holiday table write is 100 bytes");

// --- Texts of groups of eight digits (HHMMHHMM, MMDDMMDD) ---

// Parses the eight digits at `text` into an entry; false unless all are digits.
bool parseDayEntry(const char* text, DayEntry* out);
// Writes the entry as eight digits (a byte above 99 shows as 99) at out[0..8).
void formatDayEntry(const DayEntry& e, char* out);

}  // namespace ovx
