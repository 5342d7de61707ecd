// Single device-control commands: enable and disable, restart, power,
// sleep, refresh, door, display, voice, identification, background
// commands and the restart with parameters.
#include <cstring>

#include "ovx/terminal_api.h"
#include "standalone/api/api_control_common.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdRestart = 1004;
constexpr uint16_t kCmdPowerOff = 1005;
constexpr uint16_t kCmdSleep = 1006;
constexpr uint16_t kCmdResume = 1007;
constexpr uint16_t kCmdRefreshData = 1013;
constexpr uint16_t kCmdRefreshOptions = 1014;
constexpr uint16_t kCmdPlayVoice = 1017;
constexpr uint16_t kCmdSuspend = 1022;
constexpr uint16_t kCmdClockDisplay = 57;
constexpr uint16_t kCmdVerify = 60;
constexpr uint16_t kCmdCancel = 62;
constexpr uint16_t kCmdQueryState = 64;
constexpr uint16_t kCmdClearLcd = 67;
constexpr int kRefreshExtraMs = 1000;
constexpr int kBackgroundCapacity = 160;
constexpr int kStateCapacity = 100;
constexpr size_t kRestartTextSize = 1024;

int oneWord(TerminalApi& api, uint16_t command, int value, int capacity) {
  uint8_t word[4];
  ovx::putU32le(word, static_cast<uint32_t>(value));
  return ovx::controlAck(api, command, word, sizeof(word), capacity);
}

int oneByte(TerminalApi& api, uint16_t command, int value, int capacity) {
  const uint8_t b = static_cast<uint8_t>(value);
  return ovx::controlAck(api, command, &b, 1, capacity);
}

// 1 on CMD_ACK_OK, otherwise the exchange result itself.
int ackOrResult(TerminalApi& api, uint16_t command) {
  int32_t result = 0;
  const uint16_t code = ovx::controlCommand(api, command, nullptr, 0, 0,
                                            static_cast<int>(api.commandTimeoutMs), &result);
  return code == ovx::CMD_ACK_OK ? ovx::kApiOk : result;
}

// A command after which the terminal restarts: the handle is closed once
// it was acknowledged.
template <typename F>
int closingCommand(void* handle, F&& body) {
  const int r = ovx::withTerminalApi(handle, body);
  if (r == ovx::kApiOk) X_Close(handle);
  return r;
}

}  // namespace

extern "C" {

OVX_API int X_EnableDevice(void* handle) {
  return ovx::withTerminalApi(
      handle, [](TerminalApi& api) { return ovx::controlAck(api, ovx::CMD_ENABLEDEVICE); });
}

OVX_API int X_DisableDevice(void* handle, int value) {
  return ovx::withTerminalApi(
      handle, [&](TerminalApi& api) { return oneWord(api, ovx::CMD_DISABLEDEVICE, value, 4); });
}

OVX_API int X_RebootDevice(void* handle) {
  return closingCommand(handle, [](TerminalApi& api) { return ovx::controlAck(api, kCmdRestart); });
}

OVX_API int X_PowerOffDevice(void* handle) {
  return ovx::withTerminalApi(handle,
                              [](TerminalApi& api) { return ovx::controlAck(api, kCmdPowerOff); });
}

OVX_API int X_SleepDevice(void* handle) {
  return ovx::withTerminalApi(handle,
                              [](TerminalApi& api) { return ovx::controlAck(api, kCmdSleep); });
}

OVX_API int X_ResumeDevice(void* handle) {
  return ovx::withTerminalApi(handle,
                              [](TerminalApi& api) { return ovx::controlAck(api, kCmdResume); });
}

OVX_API int X_SuspendDevice(void* handle) {
  return ovx::withTerminalApi(handle,
                              [](TerminalApi& api) { return ovx::controlAck(api, kCmdSuspend); });
}

OVX_API int X_RefreshData(void* handle) {
  return ovx::withTerminalApi(handle, [](TerminalApi& api) {
    return ovx::ackResult(
        ovx::controlCommand(api, kCmdRefreshData, nullptr, 0, 0,
                            static_cast<int>(api.commandTimeoutMs) + kRefreshExtraMs));
  });
}

OVX_API int X_RefreshOptions(void* handle) {
  return ovx::withTerminalApi(
      handle, [](TerminalApi& api) { return ovx::controlAck(api, kCmdRefreshOptions); });
}

OVX_API int X_Unlock(void* handle, int delay) {
  return ovx::withTerminalApi(
      handle, [&](TerminalApi& api) { return oneWord(api, ovx::CMD_UNLOCK, delay, 0); });
}

OVX_API int X_ClearLCD(void* handle) {
  return ovx::withTerminalApi(handle,
                              [](TerminalApi& api) { return ovx::controlAck(api, kCmdClearLcd); });
}

OVX_API int X_PlayVoice(void* handle, int first, int last) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const uint8_t range[2] = {static_cast<uint8_t>(first), static_cast<uint8_t>(last)};
    return ovx::controlAck(api, kCmdPlayVoice, range, sizeof(range), 2);
  });
}

OVX_API int X_PlayVoiceByIndex(void* handle, int index) {
  return ovx::withTerminalApi(
      handle, [&](TerminalApi& api) { return oneByte(api, kCmdPlayVoice, index, 2); });
}

OVX_API int X_EnableClock(void* handle, int on) {
  return ovx::withTerminalApi(
      handle, [&](TerminalApi& api) { return oneByte(api, kCmdClockDisplay, on, 2); });
}

OVX_API int X_StartIdentify(void* handle) {
  return ovx::withTerminalApi(handle,
                              [](TerminalApi& api) { return ackOrResult(api, kCmdVerify); });
}

OVX_API int X_CancelOperation(void* handle) {
  return ovx::withTerminalApi(handle,
                              [](TerminalApi& api) { return ackOrResult(api, kCmdCancel); });
}

OVX_API int X_SendBackgroundCMD(void* handle, int command, int a, int b, int c) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    uint8_t words[12];
    ovx::putU32le(words, static_cast<uint32_t>(a));
    ovx::putU32le(words + 4, static_cast<uint32_t>(b));
    ovx::putU32le(words + 8, static_cast<uint32_t>(c));
    return ovx::controlAck(api, static_cast<uint16_t>(command), words, sizeof(words),
                           kBackgroundCapacity);
  });
}

OVX_API int X_QueryState(void* handle, int* state) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (state == nullptr) return ovx::kApiBadArgument;
    int32_t result = 0;
    const uint16_t code = ovx::controlCommand(api, kCmdQueryState, nullptr, 0, kStateCapacity,
                                              static_cast<int>(api.commandTimeoutMs), &result);
    if (code != ovx::CMD_ACK_OK) return ovx::kApiNoAck;
    *state = result;  // the state travels in the reply's session field
    return ovx::kApiOk;
  });
}

// Restart, with parameters when `text` is not empty: it must name a module
// and goes with its zero (cut to 1024 bytes).
OVX_API int X_ReSetDeviceExt(void* handle, const char* text) {
  return closingCommand(handle, [&](TerminalApi& api) {
    if (text == nullptr || text[0] == '\0') return ovx::controlAck(api, kCmdRestart);
    if (std::strstr(text, "module=") == nullptr) return ovx::kApiBadArgument;
    uint8_t block[kRestartTextSize] = {};
    const size_t n = strnlen(text, kRestartTextSize - 1);
    std::memcpy(block, text, n);
    return ovx::ackResult(ovx::apiCommand(api, kCmdRestart, block, 0, static_cast<int>(n + 1)));
  });
}

OVX_API int X_AutoPowerOff(void* handle, int /*minutes*/) {
  return ovx::withTerminalApi(handle, [](TerminalApi&) { return ovx::kApiCannot; });
}

OVX_API int X_PowerOffTime(void* handle, int, int, int, int, int) {
  return ovx::withTerminalApi(handle, [](TerminalApi&) { return ovx::kApiCannot; });
}

}  // extern "C"
