// Session options, event registration, versions and the last error.
#include <cstring>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_session.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "standalone/engine/session.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr char kSdkVersion[] = "6.2.5.12";
constexpr int kParameterPrivilege = 1;

}  // namespace

int readFirmwareVersion(TerminalApi& api, char* out) {
  uint8_t reply[kFirmwareVersionSize + 1] = {};
  const uint16_t code =
      apiCommand(api, CMD_GET_VERSION, reply, static_cast<int>(kFirmwareVersionSize), 0);
  if (code != CMD_ACK_OK) return kApiNoAck;
  const size_t n = strnlen(reinterpret_cast<const char*>(reply), kFirmwareVersionSize - 1);
  std::memcpy(out, reply, n);
  out[n] = '\0';
  return kApiOk;
}

int registerEvents(TerminalApi& api, int eventMask) {
  uint8_t mask[4];
  putU32le(mask, static_cast<uint32_t>(eventMask));
  return ackResult(apiCommand(api, CMD_REG_EVENT, mask, 0, sizeof(mask)));
}

}  // namespace ovx

using ovx::TerminalApi;

extern "C" {

OVX_API int X_SetCommuTimeOut(void* handle, int seconds) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (seconds >= 0) {
      // Large values saturate instead of wrapping into a short time-out.
      const uint64_t ms = static_cast<uint64_t>(seconds) * 1000u;
      const uint32_t t = ms > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(ms);
      api.commandTimeoutMs = t;
      api.dataTimeoutMs = t;
    }
    return ovx::kApiOk;
  });
}

OVX_API int X_SetParameters(void* handle, int parameter, int value) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (parameter == ovx::kParameterPrivilege) api.rawPrivilege = value == 0 ? 1 : 0;
    return ovx::kApiOk;
  });
}

OVX_API int X_RegEvent(void* handle, int eventMask) {
  return ovx::withTerminalApi(
      handle, [&](TerminalApi& api) { return ovx::registerEvents(api, eventMask); });
}

OVX_API int X_LastError(void) { return ovx::lastOpenStatus(); }

OVX_API int X_GetSDKVersion(char* buffer) {
  if (buffer == nullptr) return ovx::kApiBadArgument;
  std::memcpy(buffer, ovx::kSdkVersion, sizeof(ovx::kSdkVersion));
  return ovx::kApiOk;
}

OVX_API int X_SetDownloadProcessCallBack(void* handle, ovx_download_progress_fn callback) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (callback == nullptr) return ovx::kApiBadArgument;
    ovx::setDownloadProgress(api.engine, callback);
    return ovx::kApiOk;
  });
}

OVX_API int X_GetFirmwareVersion(void* handle, char* buffer) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (buffer == nullptr) return ovx::kApiBadArgument;
    return ovx::readFirmwareVersion(api, buffer);
  });
}

}  // extern "C"
