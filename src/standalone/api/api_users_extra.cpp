// The one-byte extra value kept per user (commands 79-81).
#include <string>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_users.h"
#include "standalone/engine/cmd_codes.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdSetExtra = 79;
constexpr uint16_t kCmdGetExtra = 80;
constexpr uint16_t kCmdDeleteExtra = 81;
constexpr int kSetSize = 24;
constexpr int kGetReplySize = 26;
constexpr int kDeleteExtraMs = 4000;
constexpr int32_t kWhyNotFound = 2;

// The internal number of the user: on TFT terminals through the text id
// (the decimal number), else pin or, for pin 0, by the second number.
// 0 when the user is unknown, -2 when the table could not be read.
int extraPin(TerminalApi& api, int pin, int pin2) {
  if (api.isTFT != 0) {
    const int found = ovx::ssrUserPin(api, std::to_string(pin > 0 ? pin : pin2).c_str());
    return found < 0 ? 0 : found;
  }
  if (pin != 0) return pin;
  return ovx::queryUserByPin2(api, pin2);
}

}  // namespace

extern "C" {

OVX_API int X_SetUserInfoEx(void* handle, int pin, int pin2, int value) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const int found = extraPin(api, pin, pin2);
    if (found <= 0) return found == 0 ? ovx::kApiNothing : ovx::kApiNoAck;
    uint8_t bytes[kSetSize] = {};
    ovx::putU16le(bytes, static_cast<uint16_t>(found));
    bytes[2] = static_cast<uint8_t>(value);
    return ovx::ackResult(ovx::apiCommand(api, kCmdSetExtra, bytes, 0, kSetSize));
  });
}

OVX_API int X_GetUserInfoEx(void* handle, int pin, int pin2, int* value) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const int found = extraPin(api, pin, pin2);
    if (found <= 0) return found == 0 ? ovx::kApiNothing : ovx::kApiNoAck;
    uint8_t reply[kGetReplySize] = {};
    ovx::putU16le(reply, static_cast<uint16_t>(found));
    const uint16_t code = ovx::apiCommand(api, kCmdGetExtra, reply, kGetReplySize, 2);
    if (code != ovx::CMD_ACK_OK) return ovx::kApiNoAck;
    if (value != nullptr) *value = reply[2];
    return ovx::kApiOk;
  });
}

OVX_API int X_DeleteUserInfoEx(void* handle, int pin, int pin2) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const int found = pin != 0 ? pin : ovx::queryUserByPin2(api, pin2);
    if (pin == 0 && found == ovx::kApiNoAck) return ovx::kApiNoAck;
    const uint16_t number = static_cast<uint16_t>(found);
    if (number == 0) return ovx::kApiNothing;
    uint8_t bytes[2];
    ovx::putU16le(bytes, number);
    int32_t why = 0;
    const uint16_t code = ovx::apiCommand(api, kCmdDeleteExtra, bytes, 0, 2,
                                          static_cast<int>(api.commandTimeoutMs) + kDeleteExtraMs,
                                          &why);
    if (code == ovx::CMD_ACK_OK) return ovx::kApiOk;
    return code == ovx::CMD_ACK_ERROR && why == kWhyNotFound ? ovx::kApiNothing : ovx::kApiNoAck;
  });
}

}  // extern "C"
