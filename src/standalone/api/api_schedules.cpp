// Time zones, the holiday table and the unlock groups as text.
#include <cstring>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_schedules_records.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/user_records.h"
#include "standalone/engine/cmd_codes.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdGetTZInfo = 27;
constexpr uint16_t kCmdSetTZInfo = 28;
constexpr uint16_t kCmdGetUnlockGroups = 29;
constexpr uint16_t kCmdSetUnlockGroups = 30;
constexpr uint16_t kCmdGetHoliday = 300;
constexpr uint16_t kCmdSetHoliday = 301;
constexpr int kTZInfoReply = 100;
constexpr int kHolidayReply = 210;
constexpr int kUnlockGroupsReply = 200;
constexpr size_t kGroupDigits = 8;
constexpr size_t kTZTextLength = kGroupDigits * ovx::kTimeZoneDays;     // 56
constexpr size_t kHolidayTextLength = kGroupDigits * ovx::kHolidayEntries;  // 192
constexpr size_t kUnlockGroupsMax = kUnlockGroupsReply - 1;  // with its zero

bool validTime(const ovx::DayEntry& e) {
  return e.v[0] <= 23 && e.v[1] <= 59 && e.v[2] <= 23 && e.v[3] <= 59;
}
bool validHoliday(const ovx::DayEntry& e) {
  return e.v[0] <= 12 && e.v[1] <= 31 && e.v[2] <= 12 && e.v[3] <= 31;
}

}  // namespace

extern "C" {

OVX_API int X_GetTZInfo(void* handle, int zone, char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (text == nullptr) return ovx::kApiBadArgument;
    uint8_t buffer[kTZInfoReply] = {};
    ovx::putU32le(buffer, static_cast<uint32_t>(zone));
    if (ovx::apiCommand(api, kCmdGetTZInfo, buffer, kTZInfoReply, 4) != ovx::CMD_ACK_OK)
      return ovx::kApiNoAck;
    const uint8_t* days = buffer + (api.isTFT != 0 ? 2 : 0);
    for (int day = 0; day < ovx::kTimeZoneDays; ++day)
      ovx::formatDayEntry(ovx::recordAt<ovx::DayEntry>(days + 4 * day), text + kGroupDigits * day);
    text[kTZTextLength] = '\0';
    return ovx::kApiOk;
  });
}

OVX_API int X_SetTZInfo(void* handle, int zone, const char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (text == nullptr || strnlen(text, kTZTextLength + 1) != kTZTextLength)
      return ovx::kApiBadArgument;
    ovx::TimeZoneWrite w{};
    w.setZone(static_cast<uint32_t>(zone));
    for (int day = 0; day < ovx::kTimeZoneDays; ++day)
      if (!ovx::parseDayEntry(text + kGroupDigits * day, &w.days[day]) || !validTime(w.days[day]))
        return ovx::kApiBadArgument;
    uint8_t buffer[sizeof(w)];
    ovx::putRecord(w, buffer);
    return ovx::ackResult(ovx::apiCommand(api, kCmdSetTZInfo, buffer, 0, sizeof(buffer)));
  });
}

OVX_API int X_GetHoliday(void* handle, char* text, int* length) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (text == nullptr) return ovx::kApiBadArgument;
    uint8_t buffer[kHolidayReply] = {};
    ovx::putU32le(buffer, ovx::kHolidayTableWord);
    if (ovx::apiCommand(api, kCmdGetHoliday, buffer, kHolidayReply, 4) != ovx::CMD_ACK_OK)
      return ovx::kApiNoAck;
    int used = 0;
    for (int i = 0; i < ovx::kHolidayEntries; ++i) {
      const auto e = ovx::recordAt<ovx::DayEntry>(buffer + 4 * i);
      ovx::formatDayEntry(e, text + kGroupDigits * i);
      if ((e.v[0] | e.v[1] | e.v[2] | e.v[3]) != 0) ++used;
    }
    text[kHolidayTextLength] = '\0';
    if (length != nullptr) *length = static_cast<int>(kGroupDigits) * used;
    return ovx::kApiOk;
  });
}

OVX_API int X_SetHoliday(void* handle, const char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (text == nullptr) return ovx::kApiBadArgument;
    const size_t n = strnlen(text, kHolidayTextLength + 1);
    if (n > kHolidayTextLength || n % kGroupDigits != 0) return ovx::kApiBadArgument;
    ovx::HolidayTableWrite w{};
    ovx::putU32le(w.wordBytes, ovx::kHolidayTableWord);
    for (size_t i = 0; i < n / kGroupDigits; ++i)
      if (!ovx::parseDayEntry(text + kGroupDigits * i, &w.entries[i]) ||
          !validHoliday(w.entries[i]))
        return ovx::kApiBadArgument;
    uint8_t buffer[sizeof(w)];
    ovx::putRecord(w, buffer);
    return ovx::ackResult(ovx::apiCommand(api, kCmdSetHoliday, buffer, 0, sizeof(buffer)));
  });
}

OVX_API int X_GetUnlockGroups(void* handle, char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (text == nullptr) return ovx::kApiBadArgument;
    text[0] = '\0';
    uint8_t buffer[kUnlockGroupsReply + 1] = {};
    if (ovx::apiCommand(api, kCmdGetUnlockGroups, buffer, kUnlockGroupsReply, 0) !=
        ovx::CMD_ACK_OK)
      return ovx::kApiNoAck;
    // A text answer ends with its zero inside the caller's 200 bytes.
    const size_t n = strnlen(reinterpret_cast<const char*>(buffer), kUnlockGroupsMax);
    std::memcpy(text, buffer, n);
    text[n] = '\0';
    return ovx::kApiOk;
  });
}

OVX_API int X_SetUnlockGroups(void* handle, const char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (text == nullptr) return ovx::kApiBadArgument;
    const size_t n = strnlen(text, kUnlockGroupsMax + 1);
    if (n > kUnlockGroupsMax) return ovx::kApiBadArgument;
    uint8_t buffer[kUnlockGroupsMax + 1] = {};
    std::memcpy(buffer, text, n);
    return ovx::ackResult(
        ovx::apiCommand(api, kCmdSetUnlockGroups, buffer, 0, static_cast<int>(n)));
  });
}

}  // extern "C"
