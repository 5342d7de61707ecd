// Shared by the device-control functions: one command with a small
// parameter block, and the mapping of a refusal's reason.
#pragma once

#include <cstdint>

#include "standalone/api/terminal_api.h"

namespace ovx {

// Sends `sendLength` bytes of `data` (may be null for none) with room for
// `capacity` reply bytes. Returns the reply code;
// *result (when given) gets the exchange result.
uint16_t controlCommand(TerminalApi& api, uint16_t command, const uint8_t* data, int sendLength,
                        int capacity, int timeoutMs, int32_t* result = nullptr);
// The same with the handle's command time-out; 1 on CMD_ACK_OK, else -2.
int controlAck(TerminalApi& api, uint16_t command, const uint8_t* data = nullptr,
               int sendLength = 0, int capacity = 0);

// A refusal of a card write or an upload, by the exchange result (the
// reason in the reply's session field): 2 -> 0, 1 -> -4, 4 -> -5, else -2.
int refusalResult(int32_t exchangeResult);

}  // namespace ovx
