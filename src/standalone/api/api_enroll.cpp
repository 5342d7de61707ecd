// Enrolment and verification started on the terminal.
#include <cstdlib>
#include <cstring>

#include "ovx/terminal_api.h"
#include "standalone/api/api_control_common.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_users.h"
#include "standalone/api/api_state.h"
#include "standalone/engine/cmd_codes.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdVerify = 60;
constexpr uint16_t kCmdEnroll = 61;
constexpr int kNarrowPinWidth = 5;
constexpr int kEnrollCapacity = 10;
constexpr int kEnrollExCapacity = 30;
constexpr int kVerifyCapacity = 100;
constexpr size_t kUserIdWidth = 24;

bool narrow(const TerminalApi& api) {
  return api.pinWidth <= kNarrowPinWidth;
}

// 1 on CMD_ACK_OK, otherwise the exchange result itself.
int startResult(TerminalApi& api, uint16_t command, const uint8_t* data, int length, int capacity) {
  int32_t result = 0;
  const uint16_t code = ovx::controlCommand(api, command, data, length, capacity,
                                            static_cast<int>(api.commandTimeoutMs), &result);
  return code == ovx::CMD_ACK_OK ? ovx::kApiOk : result;
}

// The internal number verification names: the user number translated
// through the user table (the number itself for older firmware and for
// narrow numbers).
uint16_t verifyPin(TerminalApi& api, int user) {
  return static_cast<uint16_t>(ovx::GetPIN1(api, user));
}

}  // namespace

extern "C" {

// Wide user numbers (PIN width above 5) mark an enrolment under way before
// the request goes: user translations re-read the user table until a close.
OVX_API int X_StartEnroll(void* handle, int user, int finger) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    uint8_t data[5] = {};
    int length = 3;
    if (narrow(api)) {
      ovx::putU16le(data, static_cast<uint16_t>(user));
      data[2] = static_cast<uint8_t>(finger);
    } else {
      ovx::putU32le(data, static_cast<uint32_t>(user));
      data[4] = static_cast<uint8_t>(finger);
      length = 5;
      ovx::gIsEnroll.store(1, std::memory_order_relaxed);
    }
    return startResult(api, kCmdEnroll, data, length, kEnrollCapacity);
  });
}

// TFT terminals take the text id (at most 24 bytes), others its decimal value.
OVX_API int X_StartEnrollEx(void* handle, const char* user, int finger, int flag) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (user == nullptr) return ovx::kApiBadArgument;
    uint8_t data[26] = {};
    int length = 0;
    if (api.isTFT != 0) {
      std::memcpy(data, user, strnlen(user, kUserIdWidth));
      data[24] = static_cast<uint8_t>(finger);
      data[25] = static_cast<uint8_t>(flag);
      length = 26;
    } else {
      const long value = std::strtol(user, nullptr, 10);
      if (narrow(api)) {
        ovx::putU16le(data, static_cast<uint16_t>(value));
        length = 2;
      } else {
        ovx::putU32le(data, static_cast<uint32_t>(value));
        length = 4;
        ovx::gIsEnroll.store(1, std::memory_order_relaxed);
      }
      data[length] = static_cast<uint8_t>(finger);
      data[length + 1] = static_cast<uint8_t>(flag);
      length += 2;
    }
    return startResult(api, kCmdEnroll, data, length, kEnrollExCapacity);
  });
}

OVX_API int X_StartVerify(void* handle, int user, int finger) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    uint8_t data[3] = {};
    ovx::putU16le(data, verifyPin(api, user));
    data[2] = static_cast<uint8_t>(finger);
    return startResult(api, kCmdVerify, data, sizeof(data), kVerifyCapacity);
  });
}

}  // extern "C"
