// Attendance photos kept by the terminal: count, names taken in a time
// range, one photo by name, deletion by time range.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "ovx/terminal_api.h"
#include "runtime/devtime.h"
#include "standalone/api/api_control_common.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdPhotoCount = 2013;
constexpr uint16_t kCmdPhotoByName = 2014;
constexpr uint16_t kCmdClearPhotos = 2015;
constexpr uint16_t kCmdPhotoNames = 2016;
constexpr int kCountCapacity = 10;
constexpr int kRangeSize = 12;
constexpr int kPhotoArea = 0x2D000;  // 184,320: the names buffer, the largest photo read
constexpr int kCommandExtraMs = 3000;
constexpr int kReadExtraMs = 2000;

struct Calendar {
  int year, month, day, hour, minute, second;
};

uint32_t deviceTime(const Calendar& c) {
  return ovx::encodeDevTime(ovx::devCalendar(c.year, c.month, c.day, c.hour, c.minute, c.second));
}

// Selector, start and end in the device encoding.
void rangeRequest(uint8_t* out, int selector, const Calendar& start, const Calendar& end) {
  ovx::putU32le(out, static_cast<uint32_t>(selector));
  ovx::putU32le(out + 4, deviceTime(start));
  ovx::putU32le(out + 8, deviceTime(end));
}

int commandTimeout(const TerminalApi& api) {
  return static_cast<int>(api.commandTimeoutMs) + kCommandExtraMs;
}

int readTimeout(const TerminalApi& api) {
  return static_cast<int>(api.dataTimeoutMs) + kReadExtraMs;
}

}  // namespace

extern "C" {

OVX_API int X_GetPhotoCount(void* handle, int selector, int* count) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (count == nullptr) return ovx::kApiBadArgument;
    uint8_t buffer[kCountCapacity] = {};
    ovx::putU32le(buffer, static_cast<uint32_t>(selector));
    if (ovx::apiCommand(api, kCmdPhotoCount, buffer, kCountCapacity, 4, commandTimeout(api)) !=
        ovx::CMD_ACK_OK)
      return ovx::kApiNoAck;
    *count = static_cast<int>(ovx::getU32le(buffer));
    return ovx::kApiOk;
  });
}

// `names` must hold 184,320 bytes: the request is built in it and the
// names arrive in it (followed by a zero when there is room).
OVX_API int X_GetPhotoNamesByTime(void* handle, int startYear, int startMonth, int startDay,
                                  int startHour, int startMinute, int startSecond, int endYear,
                                  int endMonth, int endDay, int endHour, int endMinute,
                                  int endSecond, int selector, char* names) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (names == nullptr) return ovx::kApiBadArgument;
    auto* buffer = reinterpret_cast<uint8_t*>(names);
    rangeRequest(buffer, selector,
                 {startYear, startMonth, startDay, startHour, startMinute, startSecond},
                 {endYear, endMonth, endDay, endHour, endMinute, endSecond});
    uint16_t code = kCmdPhotoNames;
    const int32_t n = ovx::readData(api.engine, &code, buffer, kPhotoArea, kRangeSize,
                                    static_cast<int>(api.blockSize), readTimeout(api));
    if (code != ovx::CMD_ACK_OK || n < 0) {
      names[0] = '\0';
      return ovx::kApiNoAck;
    }
    if (n < kPhotoArea) names[n] = '\0';
    return ovx::kApiOk;
  });
}

// *size in: the capacity of `photo`; out: the bytes of the photo. A photo
// larger than the capacity (or than 184,320 bytes) is refused with -2 and
// nothing written to `photo`.
OVX_API int X_GetPhotoByName(void* handle, const char* name, void* photo, int* size) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (name == nullptr || name[0] == '\0' || photo == nullptr || size == nullptr || *size <= 0)
      return ovx::kApiBadArgument;
    const int capacity = std::min(*size, kPhotoArea);
    const size_t nameLength = std::strlen(name) + 1;
    std::vector<uint8_t> work(std::max(static_cast<size_t>(capacity), nameLength), 0);
    std::memcpy(work.data(), name, nameLength);
    uint16_t code = kCmdPhotoByName;
    const int32_t n =
        ovx::readData(api.engine, &code, work.data(), capacity, static_cast<int>(nameLength),
                      static_cast<int>(api.blockSize), readTimeout(api));
    if (code != ovx::CMD_ACK_OK || n < 0 || n > capacity) return ovx::kApiNoAck;
    std::memcpy(photo, work.data(), static_cast<size_t>(n));
    *size = n;
    return ovx::kApiOk;
  });
}

OVX_API int X_ClearPhotoByTime(void* handle, int startYear, int startMonth, int startDay,
                               int startHour, int startMinute, int startSecond, int endYear,
                               int endMonth, int endDay, int endHour, int endMinute, int endSecond,
                               int selector) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    uint8_t buffer[kRangeSize];
    rangeRequest(buffer, selector,
                 {startYear, startMonth, startDay, startHour, startMinute, startSecond},
                 {endYear, endMonth, endDay, endHour, endMinute, endSecond});
    return ovx::ackResult(
        ovx::apiCommand(api, kCmdClearPhotos, buffer, kRangeSize, kRangeSize, commandTimeout(api)));
  });
}

}  // extern "C"
