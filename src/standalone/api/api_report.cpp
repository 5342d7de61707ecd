// The data the attendance report reads (rules, departments, shifts, and the
// downloaded logs and users saved as files), and the HTML report written by
// the attendance engine over those files.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "ovx/attendance.h"
#include "ovx/terminal_api.h"
#include "runtime/devtime.h"
#include "runtime/log.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_logs_bulk.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_users.h"
#include "standalone/api/user_records.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdRules = 35;
constexpr uint16_t kCmdDepartments = 36;
constexpr uint16_t kCmdShifts = 37;
constexpr size_t kReportSetArea = 0x600000;  // 6 MiB
constexpr int kSetReadExtraMs = 2000;

enum SaveType { kSaveAttLog = 1, kSaveUsers = 2, kSaveRules = 3, kSaveDepartments = 4, kSaveShifts = 5 };
enum HtmlType { kHtmlLog = 1, kHtmlAbnormity = 2, kHtmlStatistics = 3 };

// Reads one set into bulkBuffer (the other sets there are then gone) and
// keeps its own copy in `set`, so each of the three stays for saving.
int readReportSet(TerminalApi& api, uint16_t command, ovx::ApiStream* set) {
  if (!ovx::ensureBulkBuffer(api, kReportSetArea)) return ovx::kApiNoAck;
  ovx::resetBulkSets(api);
  uint16_t code = command;
  const int32_t n = ovx::readData(api.engine, &code, api.bulkBuffer.data(),
                                  static_cast<int>(api.bulkBuffer.size()), 0,
                                  static_cast<int>(api.blockSize),
                                  static_cast<int>(api.dataTimeoutMs) + kSetReadExtraMs);
  *set = ovx::ApiStream{};
  if (code != ovx::CMD_ACK_OK) return code == ovx::CMD_ACK_ERROR && n == 0 ? ovx::kApiNothing : ovx::kApiNoAck;
  // A length word that claims more than came is cut to what came.
  size_t start = 0;
  const uint32_t length = ovx::takeCountedSet(api, n, &start);
  const auto from = api.bulkBuffer.begin() + static_cast<long>(start);
  set->bytes.assign(from, from + static_cast<long>(length));
  set->length = length;
  return ovx::kApiOk;
}

// [cursor, start + length) of an area of `size` bytes: the rest of a held
// set from its cursor, never past the set's end or the area.
bool restOfSet(const uint8_t* area, size_t size, size_t start, size_t length, size_t cursor,
               const uint8_t** data, size_t* n) {
  const size_t end = std::min(start + length, size);
  if (area == nullptr || cursor < start || cursor >= end) return false;
  *data = area + cursor;
  *n = end - cursor;
  return true;
}

// The bytes of one held set, or false when none is held (or it is empty).
bool heldSet(TerminalApi& api, int type, const uint8_t** data, size_t* length) {
  const ovx::ApiStream* set = nullptr;
  switch (type) {
    case kSaveAttLog:
      return !api.bulkBuffer.empty() &&
             restOfSet(api.bulkBuffer.data(), api.bulkBuffer.size(), api.attLogStart,
                       api.attLogDataLength, api.attLogCursor, data, length);
    case kSaveUsers:
      return api.userCapacity() != 0 &&
             restOfSet(api.userBuffer(), api.userCapacity(), ovx::kUserTableHead,
                       api.userDataLength, api.userCursor, data, length);
    case kSaveRules:
      set = &api.ssrRules;
      break;
    case kSaveDepartments:
      set = &api.ssrDepartments;
      break;
    case kSaveShifts:
      set = &api.ssrShifts;
      break;
    default:
      return false;
  }
  *data = set->bytes.data();
  *length = std::min<size_t>(set->length, set->bytes.size());
  return *length > 0;
}

uint32_t deviceTime(int year, int month, int day, int hour, int minute, int second) {
  return ovx::encodeDevTime(ovx::devCalendar(year, month, day, hour, minute, second));
}

// Calculates every user of the cached text-id table (downloaded when none
// is held). 1, 0 (no users) or -2.
int calculateAll(TerminalApi& api, uint32_t start, uint32_t end) {
  const int held = ovx::ensureUserRecords(api);
  if (held != ovx::kApiOk) return held == ovx::kApiNothing ? ovx::kApiNothing : ovx::kApiNoAck;
  const ovx::RecordArea users = ovx::cachedUsers(api, ovx::kSsrUserSize);
  if (users.count() == 0) return ovx::kApiNothing;
  for (size_t i = 0; i < users.count(); ++i)
    Calcssruseratt(ovx::getU16le(users.at(i)), start, end);
  return ovx::kApiOk;
}

}  // namespace

extern "C" {

OVX_API int X_SSR_ReadAttRule(void* handle) {
  return ovx::withTerminalApi(
      handle, [](TerminalApi& api) { return readReportSet(api, kCmdRules, &api.ssrRules); });
}

OVX_API int X_SSR_ReadDPT(void* handle) {
  return ovx::withTerminalApi(handle, [](TerminalApi& api) {
    return readReportSet(api, kCmdDepartments, &api.ssrDepartments);
  });
}

OVX_API int X_SSR_ReadTurn(void* handle) {
  return ovx::withTerminalApi(
      handle, [](TerminalApi& api) { return readReportSet(api, kCmdShifts, &api.ssrShifts); });
}

OVX_API int SaveDataToFile(const char* path, const void* data, int length) {
  if (path == nullptr || length < 0 || (data == nullptr && length > 0)) return -1;
  std::remove(path);
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return -1;
  const size_t n = length > 0 ? std::fwrite(data, 1, static_cast<size_t>(length), f) : 0;
  const bool closed = std::fclose(f) == 0;
  return closed && n == static_cast<size_t>(length) ? length : -1;
}

OVX_API int X_SSR_SaveDate(void* handle, const char* path, int type) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    if (!heldSet(api, type, &data, &length)) return ovx::kApiNothing;
    if (length > 0x7FFFFFFF) return ovx::kApiNoAck;
    const int written = SaveDataToFile(path, data, static_cast<int>(length));
    return written == static_cast<int>(length) ? ovx::kApiOk : ovx::kApiNoAck;
  });
}

OVX_API int X_SSR_OutPutHtml(void* handle, const char* userId, const char* logFile,
                             const char* userFile, const char* deptFile, const char* classFile,
                             int startYear, int startMonth, int startDay, int startHour,
                             int startMinute, int startSecond, int endYear, int endMonth,
                             int endDay, int endHour, int endMinute, int endSecond,
                             const char* htmlPath, const char* outDir, const char* rulesFile,
                             int type, const char* title) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const uint32_t start =
        deviceTime(startYear, startMonth, startDay, startHour, startMinute, startSecond);
    const uint32_t end = deviceTime(endYear, endMonth, endDay, endHour, endMinute, endSecond);
    if (Openattdb(logFile, userFile, deptFile, classFile, rulesFile, outDir) != 1)
      return ovx::kApiNothing;
    if (Initssratt() != 1) {
      SSRfree();
      return ovx::kApiNothing;
    }
    if (userId != nullptr && userId[0] != '\0') {
      const uint8_t* user =
          ovx::userIdFits(userId)
              ? ovx::SSR_SearchPIN2(ovx::cachedUsers(api, ovx::kSsrUserSize), userId)
              : nullptr;
      if (user == nullptr) {  // a user the cached table does not hold: no report
        OVX_LOGW("report: user %s is not in the user table\n", userId);
        SSRfree();
        return ovx::kApiNothing;
      }
      Calcssruseratt(ovx::getU16le(user), start, end);
    } else {
      const int all = calculateAll(api, start, end);
      if (all != ovx::kApiOk) {
        SSRfree();
        return all;
      }
    }
    _TAttRules rules{};
    ReadAttRule(&rules);
    switch (type) {
      case kHtmlAbnormity:
        if (OpenHtmFd(12, htmlPath) == 1) OutAttAbnorhtm(&rules, start, end);
        break;
      case kHtmlStatistics:
        if (OpenHtmFd(13, htmlPath) == 1) OutAttStathtm(&rules, start, end);
        break;
      case kHtmlLog:
        if (OpenHtmFd(11, htmlPath) == 1) OutputAttLogRep2(title != nullptr ? title : "", start, end);
        break;
      default:
        OVX_LOGD("maybe I finish it\n");
        break;
    }
    SSRfree();
    return ovx::kApiOk;
  });
}

}  // extern "C"
