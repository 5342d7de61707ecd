// Downloading the attendance log: the data-set read (command 120, released
// by command 121) or the log read of older firmware (command 13), with the
// table read (command 7) as fallback; the read of the records from a time
// on; the generic table read and clearing the attendance log.
#include <cstring>
#include <ctime>

#include "ovx/terminal_api.h"
#include "runtime/devtime.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_logs.h"
#include "standalone/api/api_logs_bulk.h"
#include "standalone/api/api_read_table.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_version.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace ovx {

namespace {

constexpr uint16_t kCmdClearAttLog = 15;
constexpr int kClearExtraMs = 2000;
constexpr int kReleaseCapacity = 16;
constexpr int kReadOptionParameterLength = 8;
constexpr int kLatestParameterLength = 8;

int bulkCapacity(const TerminalApi& api) {
  return static_cast<int>(api.bulkBuffer.size());
}

int32_t readBulk(TerminalApi& api, uint16_t* code, int parameterLength) {
  return readData(api.engine, code, api.bulkBuffer.data(), bulkCapacity(api), parameterLength,
                  static_cast<int>(api.blockSize), static_cast<int>(api.dataTimeoutMs));
}

void holdCountedAttLog(TerminalApi& api, int32_t received) {
  size_t start = 0;
  api.attLogDataLength = takeCountedSet(api, received, &start);
  api.attLogStart = api.attLogCursor = start;
}

void holdBareAttLog(TerminalApi& api, int32_t received) {
  api.attLogDataLength = takeBareSet(api, received);
  api.attLogStart = api.attLogCursor = 0;
}

// The table read of terminals that answer neither request.
int readAttLogTable(TerminalApi& api) {
  int length = bulkCapacity(api);
  const int32_t r = readDb(api.engine, kTableAttLog, static_cast<int>(api.blockSize),
                           api.bulkBuffer.data(), &length);
  if (r > 0 && length == 0) {
    holdBareAttLog(api, r);
    return kApiOk;
  }
  if (r == 0 && length == 0) return kApiNothing;
  return kApiNoAck;
}

}  // namespace

int downloadAttLog(TerminalApi& api, int mode) {
  if (!ensureBulkBuffer(api, kAttLogBufferSize)) return kApiNoAck;
  resetBulkSets(api);
  uint8_t* buffer = api.bulkBuffer.data();
  uint16_t code = CMD_ATTLOG_RRQ;
  int32_t r = 0;
  if (mode == 0 || firmwareOlderThan(api, kVersionEvents)) {
    r = readBulk(api, &code, 0);
  } else {
    int parameterLength = 1;
    buffer[0] = kTableAttLog;
    if (mode == 2) {
      std::memset(buffer + 1, 0, 3);
      putU32le(buffer + 4, static_cast<uint32_t>(api.attLogReadOption));
      parameterLength = kReadOptionParameterLength;
    }
    code = kCmdDataSetRrq;
    r = readBulk(api, &code, parameterLength);
    if (code != CMD_ACK_OK) {
      if (code == CMD_ACK_ERROR && r == 0) return kApiNothing;
      return readAttLogTable(api);
    }
    // The release answers for the whole read.
    uint8_t release[kReleaseCapacity] = {kTableAttLog};
    code = apiCommand(api, kCmdDataSetEnd, release, sizeof(release), 1);
  }
  if (code == CMD_ACK_OK && r > 0) {
    holdCountedAttLog(api, r);
    return kApiOk;
  }
  if (code == CMD_ACK_ERROR && r == 0) return kApiNothing;
  return readAttLogTable(api);
}

namespace {

int readLatestAttLog(TerminalApi& api, int useTime, int year, int month, int day, int hour,
                     int minute, int second, int count) {
  if (!ovx::ensureBulkBuffer(api, ovx::kAttLogBufferSize)) return ovx::kApiNoAck;
  ovx::resetBulkSets(api);
  uint8_t* buffer = api.bulkBuffer.data();
  int parameterLength = 0;
  if (useTime != 0) {
    // The older encoding takes years since 1900 and months from 0.
    const std::tm tm = ovx::devCalendar(year - 1900, month - 1, day, hour, minute, second);
    ovx::putU32le(buffer, static_cast<uint32_t>(ovx::oldEncodeDevTime(tm)));
    ovx::putU32le(buffer + 4, static_cast<uint32_t>(count > 0 ? count : 0));
    parameterLength = ovx::kLatestParameterLength;
  }
  uint16_t code = ovx::CMD_ATTLOG_RRQ;
  const int32_t r = ovx::readBulk(api, &code, parameterLength);
  if (code != ovx::CMD_ACK_OK) return code == ovx::CMD_ACK_ERROR && r == 0 ? 0 : ovx::kApiNoAck;
  if (r <= 0) return ovx::kApiNoAck;
  // From a time on the records come without their byte count.
  if (useTime != 0)
    ovx::holdBareAttLog(api, r);
  else
    ovx::holdCountedAttLog(api, r);
  return ovx::kApiOk;
}

}  // namespace
}  // namespace ovx

extern "C" {

OVX_API int X_ReadLog(void* handle, int mode) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) { return ovx::downloadAttLog(api, mode); });
}

OVX_API int X_ReadLogEx(void* handle, int mode, int option) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    api.attLogReadOption = option;
    return ovx::downloadAttLog(api, mode);
  });
}

OVX_API int X_ReadLastestLog(void* handle, int useTime, int year, int month, int day, int hour,
                             int minute, int second, int count) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return ovx::readLatestAttLog(api, useTime, year, month, day, hour, minute, second, count);
  });
}

OVX_API int X_ReadData(void* handle, void* buffer, int size) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return ovx::readGenericTable(api, static_cast<uint8_t*>(buffer), size);
  });
}

OVX_API int X_ClearLogData(void* handle) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    uint8_t none[4] = {};
    return ovx::ackResult(ovx::apiCommand(api, ovx::kCmdClearAttLog, none, 0, 0,
                                          static_cast<int>(api.commandTimeoutMs) +
                                              ovx::kClearExtraMs));
  });
}

}  // extern "C"
