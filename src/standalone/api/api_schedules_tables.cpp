// The 8-byte records: group time zones, holiday time zones and unlock
// combinations. A read sends a record holding only the number; the
// terminal's refusal of it is -100.
#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_schedules_records.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/user_records.h"
#include "standalone/engine/cmd_codes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdGetGroupTZ = 25;
constexpr uint16_t kCmdSetGroupTZ = 26;
constexpr uint16_t kCmdGetLockComb = 29;
constexpr uint16_t kCmdSetLockComb = 30;
constexpr uint16_t kCmdGetHolidayTZ = 91;
constexpr uint16_t kCmdSetHolidayTZ = 92;
constexpr int kRecordSize = 8;
constexpr int kGroups = 100;      // 0-99
constexpr int kMaxZone = 50;
constexpr int kMaxVerification = 0x7F;
constexpr int kHolidays = 24;     // 1-24
constexpr int kCombinations = 10; // 0-10

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

void put(int* out, int v) {
  if (out != nullptr) *out = v;
}

// Sends the record `buffer` holds and reads the answer into it.
int readRecord(TerminalApi& api, uint16_t command, uint8_t* buffer) {
  const uint16_t code = ovx::apiCommand(api, command, buffer, kRecordSize, kRecordSize);
  if (code == ovx::CMD_ACK_OK) return ovx::kApiOk;
  return code == ovx::CMD_ACK_ERROR ? ovx::kApiCannot : ovx::kApiNoAck;
}

int writeRecord(TerminalApi& api, uint16_t command, uint8_t* buffer) {
  return ovx::ackResult(ovx::apiCommand(api, command, buffer, 0, kRecordSize));
}

}  // namespace

extern "C" {

OVX_API int X_GetGroupTZ(void* handle, int group, int* zone1, int* zone2, int* zone3,
                         int* holidayFlag, int* verification) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!inRange(group, 0, kGroups - 1)) return ovx::kApiBadArgument;
    uint8_t buffer[kRecordSize] = {static_cast<uint8_t>(group)};
    const int r = readRecord(api, kCmdGetGroupTZ, buffer);
    if (r != ovx::kApiOk) return r;
    const auto g = ovx::recordAt<ovx::GroupTzRecord>(buffer);
    put(zone1, g.zone(0));
    put(zone2, g.zone(1));
    put(zone3, g.zone(2));
    put(holidayFlag, g.holiday());
    put(verification, g.verification());
    return ovx::kApiOk;
  });
}

OVX_API int X_SetGroupTZ(void* handle, int group, int zone1, int zone2, int zone3,
                         int holidayFlag, int verification) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!inRange(group, 0, kGroups - 1) || !inRange(zone1, 0, kMaxZone) ||
        !inRange(zone2, 0, kMaxZone) || !inRange(zone3, 0, kMaxZone) ||
        !inRange(holidayFlag, 0, 1) || !inRange(verification, 0, kMaxVerification))
      return ovx::kApiBadArgument;
    ovx::GroupTzRecord g{};
    g.group = static_cast<uint8_t>(group);
    g.setZone(0, static_cast<uint16_t>(zone1));
    g.setZone(1, static_cast<uint16_t>(zone2));
    g.setZone(2, static_cast<uint16_t>(zone3));
    g.flags = static_cast<uint8_t>(verification | (holidayFlag << 7));
    uint8_t buffer[kRecordSize];
    ovx::putRecord(g, buffer);
    return writeRecord(api, kCmdSetGroupTZ, buffer);
  });
}

OVX_API int X_GetHolidayTZ(void* handle, int holiday, int* startMonth, int* startDay,
                           int* endMonth, int* endDay, int* zone) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!inRange(holiday, 1, kHolidays)) return ovx::kApiBadArgument;
    ovx::HolidayTzRecord h{};
    h.setHoliday(static_cast<uint16_t>(holiday));
    uint8_t buffer[kRecordSize];
    ovx::putRecord(h, buffer);
    const int r = readRecord(api, kCmdGetHolidayTZ, buffer);
    if (r != ovx::kApiOk) return r;
    h = ovx::recordAt<ovx::HolidayTzRecord>(buffer);
    put(startMonth, h.startMonth);
    put(startDay, h.startDay);
    put(endMonth, h.endMonth);
    put(endDay, h.endDay);
    put(zone, h.zone());
    return ovx::kApiOk;
  });
}

OVX_API int X_SetHolidayTZ(void* handle, int holiday, int startMonth, int startDay, int endMonth,
                           int endDay, int zone) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!inRange(holiday, 1, kHolidays) || !inRange(startMonth, 0, 12) ||
        !inRange(startDay, 0, 31) || !inRange(endMonth, 0, 12) || !inRange(endDay, 0, 31) ||
        !inRange(zone, 0, kMaxZone))
      return ovx::kApiBadArgument;
    ovx::HolidayTzRecord h{};
    h.setHoliday(static_cast<uint16_t>(holiday));
    h.startMonth = static_cast<uint8_t>(startMonth);
    h.startDay = static_cast<uint8_t>(startDay);
    h.endMonth = static_cast<uint8_t>(endMonth);
    h.endDay = static_cast<uint8_t>(endDay);
    h.setZone(static_cast<uint16_t>(zone));
    uint8_t buffer[kRecordSize];
    ovx::putRecord(h, buffer);
    return writeRecord(api, kCmdSetHolidayTZ, buffer);
  });
}

OVX_API int X_GetlockComb(void* handle, int combination, int* group1, int* group2, int* group3,
                          int* group4, int* group5) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!inRange(combination, 0, kCombinations)) return ovx::kApiBadArgument;
    uint8_t buffer[kRecordSize] = {static_cast<uint8_t>(combination)};
    const int r = readRecord(api, kCmdGetLockComb, buffer);
    if (r != ovx::kApiOk) return r;
    const auto c = ovx::recordAt<ovx::LockCombRecord>(buffer);
    int* const out[5] = {group1, group2, group3, group4, group5};
    for (int i = 0; i < 5; ++i) put(out[i], c.groups[i]);
    return ovx::kApiOk;
  });
}

OVX_API int X_SetlockComb(void* handle, int combination, int group1, int group2, int group3,
                          int group4, int group5) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const int groups[5] = {group1, group2, group3, group4, group5};
    if (!inRange(combination, 0, kCombinations)) return ovx::kApiBadArgument;
    ovx::LockCombRecord c{};
    c.combination = static_cast<uint8_t>(combination);
    for (int i = 0; i < 5; ++i) {
      if (!inRange(groups[i], 0, kGroups - 1)) return ovx::kApiBadArgument;
      c.groups[i] = static_cast<uint8_t>(groups[i]);
      if (groups[i] > 0) ++c.count;
    }
    uint8_t buffer[kRecordSize];
    ovx::putRecord(c, buffer);
    return writeRecord(api, kCmdSetLockComb, buffer);
  });
}

}  // extern "C"
