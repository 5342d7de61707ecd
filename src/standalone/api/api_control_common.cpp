#include "standalone/api/api_control_common.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "standalone/api/api_exchange.h"
#include "standalone/api/api_results.h"
#include "standalone/engine/cmd_codes.h"

namespace ovx {

uint16_t controlCommand(TerminalApi& api, uint16_t command, const uint8_t* data, int sendLength,
                        int capacity, int timeoutMs, int32_t* result) {
  sendLength = std::max(sendLength, 0);
  capacity = std::max(capacity, 0);
  // Request and reply share the buffer.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(sendLength, capacity)) + 1, 0);
  if (data != nullptr && sendLength > 0)
    std::memcpy(buffer.data(), data, static_cast<size_t>(sendLength));
  return apiCommand(api, command, buffer.data(), capacity, sendLength, timeoutMs, result);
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
