// The realtime log: command 90 with the handle's counter of non-empty reads
// fetches the records the terminal holds into the handle's own buffer;
// they are handed out one by one, sized by terminal class (38 bytes on TFT
// terminals, 18 on the newer others, else 16).
#include <algorithm>
#include <cstring>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_version.h"
#include "standalone/api/log_records.h"
#include "standalone/engine/cmd_codes.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace ovx {

namespace {

constexpr uint16_t kCmdRtLogRrq = 90;
constexpr int kNoMemory = -101;
constexpr size_t kRtLogHead = 4;

size_t rtDataSize(const TerminalApi& api) {
  if (api.isTFT != 0) return kRtDataTft;
  return api.newNonTFT != 0 ? kRtDataNewMono : kRtDataOld;
}

int readRtLog(TerminalApi& api) {
  if (firmwareOlderThan(api, kVersionEvents)) return kApiCannot;
  uint8_t* buffer = api.rtLogBuffer();
  if (buffer == nullptr) return kNoMemory;
  std::memset(buffer, 0, kRtLogAreaSize);
  api.rtLogDataLength = 0;
  api.rtLogStart = api.rtLogCursor = kRtLogHead;
  putU32le(buffer, api.rtLogCounter);
  if (apiCommand(api, kCmdRtLogRrq, buffer, kRtLogReplyCapacity, kRtLogHead) != CMD_ACK_OK)
    return kApiNoAck;
  // The reply fills at most its capacity: a count beyond it is cut there.
  api.rtLogDataLength = std::min<uint32_t>(getU32le(buffer), kRtLogReplyCapacity - kRtLogHead);
  if (api.rtLogDataLength > 0) ++api.rtLogCounter;
  return kApiOk;
}

int getRtLog(TerminalApi& api, int* eventCode, void* data) {
  if (!api.hasRtLogBuffer() || api.rtLogDataLength == 0) return kApiNothing;
  const size_t dataSize = rtDataSize(api);
  const size_t size = kRtEventCodeSize + dataSize;
  const size_t end = api.rtLogStart + api.rtLogDataLength;
  if (api.rtLogCursor >= end || end - api.rtLogCursor < size) return kApiNothing;
  const uint8_t* record = api.rtLogBuffer() + api.rtLogCursor;
  if (eventCode != nullptr) *eventCode = getU16le(record);
  if (data != nullptr) {
    auto* out = static_cast<uint8_t*>(data);
    std::memcpy(out, record + kRtEventCodeSize, dataSize);
    if (dataSize == kRtDataNewMono) std::memset(out + dataSize, 0, kRtDataNewMonoPad);
  }
  api.rtLogCursor += size;
  return kApiOk;
}

}  // namespace

}  // namespace ovx

extern "C" {

OVX_API int X_ReadRTLog(void* handle) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) { return ovx::readRtLog(api); });
}

OVX_API int X_GetRTLog(void* handle, int* eventCode, void* data) {
  return ovx::withTerminalApi(handle,
                              [&](TerminalApi& api) { return ovx::getRtLog(api, eventCode, data); });
}

}  // extern "C"
