// The operation log: its download (the data-set read of command 120 with
// its release, or command 34 on older firmware; no fallback), enumeration
// of the 16-byte and 60-byte text-id records, the ranged read of command
// 2012 with its 40-byte records, and clearing the log.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ovx/terminal_api.h"
#include "runtime/devtime.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_logs.h"
#include "standalone/api/api_logs_bulk.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_version.h"
#include "standalone/api/log_records.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace ovx {

namespace {

constexpr uint16_t kCmdOpLogRrq = 34;
constexpr uint16_t kCmdClearOpLog = 33;
constexpr uint16_t kCmdRangedOpLog = 2012;
constexpr int kClearExtraMs = 2000;
constexpr int kReleaseCapacity = 16;
constexpr int kRangedParameterLength = 12;
constexpr size_t kTimeTextSize = 17;  // "MM-DD-YYYY hh:mm" and its zero
constexpr size_t kRangedTextField = sizeof(RangedOpLogRecord::text);

bool tooOld(const TerminalApi& api) { return firmwareOlderThan(api, kVersionShortRecords); }

int32_t readBulk(TerminalApi& api, uint16_t* code, int parameterLength) {
  return readData(api.engine, code, api.bulkBuffer.data(), static_cast<int>(api.bulkBuffer.size()),
                  parameterLength, static_cast<int>(api.blockSize),
                  static_cast<int>(api.dataTimeoutMs));
}

int ensureOpLog(TerminalApi& api) {
  if (api.opLogDataLength != 0 && !api.bulkBuffer.empty()) return kApiOk;
  if (downloadOpLog(api, 1) != kApiOk) return kApiNoAck;
  return api.opLogDataLength == 0 ? kApiNothing : kApiOk;
}

template <typename T>
void put(T* out, T value) {
  if (out != nullptr) *out = value;
}

// Operation codes whose first parameter names a user (enrolments, deletes).
bool namesUser(int operation) { return (operation >= 6 && operation <= 12) || operation == 30; }

int getOpLog(TerminalApi& api, int* op, int* operation, int* params, int* year, int* month,
             int* day, int* hour, int* minute, int* second) {
  if (tooOld(api)) return kApiNothing;
  const int ready = ensureOpLog(api);
  if (ready != kApiOk) return ready;
  const size_t left = bytesLeft(api, api.opLogStart, api.opLogDataLength, api.opLogCursor);
  const auto* r = layoutAt<OpLogRecord>(api.bulkBuffer.data() + api.opLogCursor, left, 0);
  if (r == nullptr || r->pin() == kLogEndPin) return kApiNothing;
  api.opLogCursor += sizeof(OpLogRecord);
  put(op, logUserNumber(api, r->pin()));
  put(operation, static_cast<int>(r->operation));
  if (params != nullptr) {
    for (int i = 0; i < 4; ++i) params[i] = r->param(i);
    if (params[0] != 0 && namesUser(r->operation)) params[0] = logUserNumber(api, params[0]);
  }
  putLogTime(r->time(), year, month, day, hour, minute, second);
  return kApiOk;
}

int getSsrOpLog(TerminalApi& api, char* operatorId, char* secondId, int* operation,
                char* timeText, int* params) {
  if (tooOld(api)) return kApiNothing;
  const int ready = ensureOpLog(api);
  if (ready != kApiOk) return ready;
  const size_t left = bytesLeft(api, api.opLogStart, api.opLogDataLength, api.opLogCursor);
  const auto* r = layoutAt<TextOpLogRecord>(api.bulkBuffer.data() + api.opLogCursor, left, 0);
  if (r == nullptr) return kApiNothing;
  api.opLogCursor += sizeof(TextOpLogRecord);
  if (operatorId != nullptr) std::memcpy(operatorId, r->operatorId, sizeof(r->operatorId));
  if (secondId != nullptr) std::memcpy(secondId, r->secondId, sizeof(r->secondId));
  put(operation, static_cast<int>(r->operation));
  if (params != nullptr)
    for (int i = 0; i < 3; ++i) params[i] = r->param(i);
  if (timeText != nullptr) {
    std::tm tm{};
    decodeDevTime(r->time(), tm);
    std::snprintf(timeText, kTimeTextSize, "%02d-%02d-%d %02d:%02d", tm.tm_mon, tm.tm_mday,
                  tm.tm_year, tm.tm_hour, tm.tm_min);
  }
  return kApiOk;
}

int readRangedOpLog(TerminalApi& api, const std::tm& from, const std::tm& to, int value) {
  if (tooOld(api)) return kApiNothing;
  if (!ensureBulkBuffer(api, kOpLogBufferSize)) return kApiNoAck;
  resetBulkSets(api);
  uint8_t* buffer = api.bulkBuffer.data();
  putU32le(buffer, static_cast<uint32_t>(value));
  putU32le(buffer + 4, encodeDevTime(from));
  putU32le(buffer + 8, encodeDevTime(to));
  uint16_t code = kCmdRangedOpLog;
  const int32_t r = readBulk(api, &code, kRangedParameterLength);
  if (code != CMD_ACK_OK) return code == CMD_ACK_ERROR && r == 0 ? kApiNothing : kApiNoAck;
  size_t start = 0;
  api.opLogExDataLength = takeCountedSet(api, r, &start);
  api.opLogExStart = api.opLogExCursor = start;
  api.opLogExHeld = true;
  return kApiOk;
}

int getRangedOpLog(TerminalApi& api, int* op, int* operation, int* params, int* year,
                   int* month, int* day, int* hour, int* minute, int* second, char* text) {
  if (tooOld(api)) return kApiNothing;
  if (!api.opLogExHeld || api.bulkBuffer.empty()) return kApiNoAck;
  if (api.opLogExDataLength == 0) return kApiNothing;
  const size_t left =
      bytesLeft(api, api.opLogExStart, api.opLogExDataLength, api.opLogExCursor);
  const auto* r = layoutAt<RangedOpLogRecord>(api.bulkBuffer.data() + api.opLogExCursor, left, 0);
  if (r == nullptr || r->pin() == kLogEndPin) return kApiNothing;
  api.opLogExCursor += sizeof(RangedOpLogRecord);
  if (text != nullptr) {
    // At most the field less one byte, so the copy and its zero fit the field's size.
    const size_t n = strnlen(reinterpret_cast<const char*>(r->text), kRangedTextField - 1);
    std::memcpy(text, r->text, n);
    text[n] = '\0';
  }
  put(op, static_cast<int>(r->pin()));
  put(operation, static_cast<int>(r->operation));
  if (params != nullptr)
    for (int i = 0; i < 4; ++i) params[i] = r->param(i);
  putLogTime(r->time(), year, month, day, hour, minute, second);
  return kApiOk;
}

}  // namespace

int downloadOpLog(TerminalApi& api, int mode) {
  if (tooOld(api)) return kApiNothing;
  if (!ensureBulkBuffer(api, kOpLogBufferSize)) return kApiNoAck;
  resetBulkSets(api);
  uint16_t code = kCmdOpLogRrq;
  int32_t r = 0;
  if (mode == 0 || firmwareOlderThan(api, kVersionEvents)) {
    r = readBulk(api, &code, 0);
  } else {
    api.bulkBuffer[0] = kTableOpLog;
    code = kCmdDataSetRrq;
    r = readBulk(api, &code, 1);
    if (code == CMD_ACK_OK) {
      uint8_t release[kReleaseCapacity] = {kTableOpLog};
      code = apiCommand(api, kCmdDataSetEnd, release, sizeof(release), 1);
    }
  }
  if (code != CMD_ACK_OK) return code == CMD_ACK_ERROR && r == 0 ? kApiNothing : kApiNoAck;
  if (r <= 0) return kApiNothing;
  size_t start = 0;
  api.opLogDataLength = takeCountedSet(api, r, &start);
  api.opLogStart = api.opLogCursor = start;
  return kApiOk;
}

}  // namespace ovx

extern "C" {

OVX_API int X_ReadOpLog(void* handle, int mode) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) { return ovx::downloadOpLog(api, mode); });
}

OVX_API int X_GetOpLog(void* handle, int* op, int* operation, int* params, int* year, int* month,
                       int* day, int* hour, int* minute, int* second) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return ovx::getOpLog(api, op, operation, params, year, month, day, hour, minute, second);
  });
}

OVX_API int X_SSR_GetOpLog(void* handle, char* operatorId, char* secondId, int* operation,
                           char* timeText, int* params) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return ovx::getSsrOpLog(api, operatorId, secondId, operation, timeText, params);
  });
}

OVX_API int X_ReadOpLogEx(void* handle, int startYear, int startMonth, int startDay,
                          int startHour, int startMinute, int startSecond, int endYear,
                          int endMonth, int endDay, int endHour, int endMinute, int endSecond,
                          int value) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return ovx::readRangedOpLog(
        api, ovx::devCalendar(startYear, startMonth, startDay, startHour, startMinute, startSecond),
        ovx::devCalendar(endYear, endMonth, endDay, endHour, endMinute, endSecond), value);
  });
}

OVX_API int X_GetOpLogEx(void* handle, int* op, int* operation, int* params, int* year,
                         int* month, int* day, int* hour, int* minute, int* second, char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return ovx::getRangedOpLog(api, op, operation, params, year, month, day, hour, minute, second,
                               text);
  });
}

OVX_API int X_ClearOpLogData(void* handle) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    uint8_t none[4] = {};
    return ovx::ackResult(ovx::apiCommand(api, ovx::kCmdClearOpLog, none, 0, 0,
                                          static_cast<int>(api.commandTimeoutMs) +
                                              ovx::kClearExtraMs));
  });
}

}  // extern "C"
