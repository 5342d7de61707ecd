#include "standalone/api/api_control_common.h"

#include <algorithm>
#include <cstring>

#include "standalone/api/api_exchange.h"
#include "standalone/api/api_results.h"
#include "standalone/engine/cmd_codes.h"

namespace ovx {

namespace {

constexpr int kMaxControlBlock = 256;

}  // namespace

uint16_t controlCommand(TerminalApi& api, uint16_t command, const uint8_t* data, int sendLength,
                        int capacity, int timeoutMs, int32_t* result) {
  uint8_t buffer[kMaxControlBlock] = {};
  sendLength = std::clamp(sendLength, 0, kMaxControlBlock);
  capacity = std::clamp(capacity, 0, kMaxControlBlock);
  if (data != nullptr && sendLength > 0) std::memcpy(buffer, data, static_cast<size_t>(sendLength));
  return apiCommand(api, command, buffer, capacity, sendLength, timeoutMs, result);
}

int controlAck(TerminalApi& api, uint16_t command, const uint8_t* data, int sendLength,
               int capacity) {
  return ackResult(controlCommand(api, command, data, sendLength, capacity,
                                  static_cast<int>(api.commandTimeoutMs)));
}

int refusalResult(int32_t exchangeResult) {
  switch (exchangeResult) {
    case 2:
      return kApiNothing;
    case 1:
      return -4;
    case 4:
      return -5;
    default:
      return kApiNoAck;
  }
}

}  // namespace ovx
