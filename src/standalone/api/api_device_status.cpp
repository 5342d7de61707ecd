// PIN width, door state, storage counters and the terminal-class answers.
#include "attendance/att_pin2width.h"
#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/handle_header.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr int kDefaultPinWidth = 5;
constexpr int kPinWidthTries = 10;
constexpr uint16_t kCmdDoorState = 75;
constexpr int kStatusItems = 25;

// Item i (1-22) -> word of the storage counters.
const int kStatusWord[] = {12, 4, 6, 13, 10, 8, 14, 15, 16, 17, 18,
                           19, 0, 1, 2,  3,  5, 7,  9,  11, 20, 22};
constexpr int kMappedItems = sizeof(kStatusWord) / sizeof(kStatusWord[0]);

int pinWidth(TerminalApi& api, int* width) {
  *width = kDefaultPinWidth;
  uint16_t code = 0;
  for (int i = 0; i < kPinWidthTries; ++i) {
    uint8_t buffer[2] = {0, 0};
    code = ovx::apiCommand(api, ovx::CMD_GET_PINWIDTH, buffer, sizeof(buffer), sizeof(buffer));
    if (code == ovx::CMD_ACK_OK) {
      const int w = static_cast<int8_t>(buffer[0]);
      *width = w;
      api.pinWidth = w;
      // The reports pad user numbers to this width; a terminal's
      // nonsensical width leaves them at theirs.
      if (w > 0) ovx::att::setPin2Width(w);
      return ovx::kApiOk;
    }
  }
  return code == ovx::CMD_ACK_ERROR || code == ovx::CMD_ACK_UNKNOWN ? ovx::kApiOk
                                                                     : ovx::kApiNoAck;
}

int deviceStatus(TerminalApi& api, int item, int* value) {
  // Items 23-25 are in range but have no counter: refused like the others.
  if (item < 1 || item > kStatusItems || item > kMappedItems) return ovx::kApiBadArgument;
  const int word = kStatusWord[item - 1];
  uint8_t reply[ovx::kStorageCountersSize] = {};
  if (api.largeBlockDevice != 0) {
    ovx::putU32le(reply, static_cast<uint32_t>(word));
    if (ovx::apiCommand(api, ovx::CMD_GET_FREE_SIZES, reply, sizeof(reply), 4) !=
        ovx::CMD_ACK_OK)
      return ovx::kApiNoAck;
    *value = static_cast<int>(ovx::getU32le(reply));
    return ovx::kApiOk;
  }
  if (ovx::apiCommand(api, ovx::CMD_GET_FREE_SIZES, reply, sizeof(reply), 0) != ovx::CMD_ACK_OK)
    return ovx::kApiNoAck;
  *value = static_cast<int>(ovx::getU32le(reply + 4 * word));
  return ovx::kApiOk;
}

}  // namespace

extern "C" {

OVX_API int X_GetPINWidth(void* handle, int* width) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (width == nullptr) return ovx::kApiBadArgument;
    return pinWidth(api, width);
  });
}

OVX_API int X_GetDoorState(void* handle, int* state) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (state == nullptr) return ovx::kApiBadArgument;
    uint8_t reply[1] = {0};
    if (ovx::apiCommand(api, kCmdDoorState, reply, sizeof(reply), 0) != ovx::CMD_ACK_OK)
      return ovx::kApiNoAck;
    *state = static_cast<int8_t>(reply[0]);
    return ovx::kApiOk;
  });
}

OVX_API int X_GetDeviceStatus(void* handle, int item, int* value) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (value == nullptr) return ovx::kApiBadArgument;
    return deviceStatus(api, item, value);
  });
}

OVX_API int X_IsTFTMachine(void* handle, int* isTft) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (isTft == nullptr) return ovx::kApiBadArgument;
    *isTft = 0;
    *isTft = api.isTFT;
    return ovx::kApiOk;
  });
}

OVX_API int X_GetKeyOptions(void* handle, int* version) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (version == nullptr) return ovx::kApiBadArgument;
    *version = api.fpAlgorithmVersion;
    return ovx::kApiOk;
  });
}

}  // extern "C"
