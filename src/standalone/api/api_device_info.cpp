// The numbered device information (X_GetDeviceInfo, X_SetDeviceInfo) and
// the string information table.
#include <cstring>
#include <string>

#include "ovx/terminal_api.h"
#include "runtime/platform.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_options_common.h"
#include "standalone/api/api_read_table.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/device_info_table.h"
#include "standalone/engine/cmd_codes.h"

using ovx::TerminalApi;

namespace {

// Indexes -1 to -4 and the by-name write hand addresses through an int;
// only builds whose pointers fit in one can do that.
constexpr bool kPointersFitInt = sizeof(void*) <= sizeof(int);

constexpr int kIndexOneValue = 500;
constexpr uint16_t kCmdClearData = 14;
constexpr int kClearDataExtraMs = 3000;
constexpr int kSetIndexModulus = 10000;

int addressAsInt(const void* p) {
  return static_cast<int>(reinterpret_cast<intptr_t>(p));
}

// Indexes -1 to -4: 4 with the address, or -100 (value 0) where it does
// not fit.
int handBackAddress(int index, TerminalApi& api, const void* handle, int* value) {
  if (!kPointersFitInt) {
    *value = 0;
    return ovx::kApiCannot;
  }
  switch (index) {
    case -1:
      *value = addressAsInt(ovx::pd_dlopen("xqemsdk.dll", 0));
      break;
    case -2:
      *value = addressAsInt(ovx::pd_dlopen("protocore.qdl", 0));
      break;
    case -3:
      *value = addressAsInt(handle);
      break;
    default:
      *value = addressAsInt(api.engine);
      break;
  }
  return ovx::kApiBadArgument;
}

int clearData(TerminalApi& api, int what) {
  uint8_t buffer[4] = {static_cast<uint8_t>(what & 0xFF), 0, 0, 0};
  return ovx::ackResult(ovx::apiCommand(api, kCmdClearData, buffer, sizeof(buffer), 1,
                                        static_cast<int>(api.commandTimeoutMs) + kClearDataExtraMs));
}

// Index 8999: the caller's buffer (100 bytes) names the option and gets the
// reply name=value.
int readByName(TerminalApi& api, char* buffer) {
  const size_t nameLength = strnlen(buffer, ovx::kOptionCapacity);
  if (nameLength == 0 || nameLength >= static_cast<size_t>(ovx::kOptionCapacity))
    return ovx::kApiBadArgument;
  const std::string name(buffer, nameLength);
  std::string value;
  if (ovx::readOption(api, name.c_str(), &value, ovx::kOptionCapacity) != ovx::CMD_ACK_OK)
    return ovx::kApiNoAck;
  ovx::copyText(name + "=" + value, buffer, ovx::kOptionCapacity);
  return ovx::kApiOk;
}

int getInfo(TerminalApi& api, const void* handle, int index, int* value) {
  if (value == nullptr) return ovx::kApiBadArgument;
  switch (index) {
    case -1:
    case -2:
    case -3:
    case -4:
      return handBackAddress(index, api, handle, value);
    case -5:
      return ovx::readGenericTable(api, reinterpret_cast<uint8_t*>(value), value[1]);
    case -6:
      return clearData(api, *value);
    case 1:
      *value = kIndexOneValue;
      return ovx::kApiOk;
    case 10:
    case 11:
      *value = 0;
      return ovx::kApiOk;
    case 12:
      *value = 1;
      return ovx::kApiOk;
    case ovx::kDeviceInfoCardKey:
      return ovx::kApiBadArgument;
    case ovx::kDeviceInfoByName:
      return readByName(api, reinterpret_cast<char*>(value));
    default:
      break;
  }
  const char* option = ovx::deviceInfoOption(index);
  if (option == nullptr) return ovx::kApiBadArgument;
  std::string text;
  if (ovx::readOption(api, option, &text, ovx::kOptionCapacity) != ovx::CMD_ACK_OK)
    return ovx::kApiNoAck;
  *value = ovx::deviceInfoFromText(api, index, text);
  return ovx::kApiOk;
}

int setInfo(TerminalApi& api, int index, int value) {
  index %= kSetIndexModulus;
  switch (index) {
    case 1:
      return ovx::kApiOk;
    case 10:
    case 11:
      return value == 0 ? ovx::kApiOk : ovx::kApiCannot;
    case 12:
      return value == 1 ? ovx::kApiOk : ovx::kApiCannot;
    case ovx::kDeviceInfoByName: {
      if (!kPointersFitInt) return ovx::kApiCannot;
      const char* text = reinterpret_cast<const char*>(static_cast<intptr_t>(value));
      if (text == nullptr || text[0] == '\0') return ovx::kApiBadArgument;
      return ovx::ackResult(ovx::writeOptionText(api, text));
    }
    default:
      break;
  }
  const char* option = ovx::deviceInfoOption(index);
  if (option == nullptr) return ovx::kApiBadArgument;
  return ovx::setFixedOption(api, option, ovx::deviceInfoToText(api, index, value), true);
}

}  // namespace

extern "C" {

OVX_API int X_GetDeviceInfo(void* handle, int index, int* value) {
  return ovx::withTerminalApi(
      handle, [&](TerminalApi& api) { return getInfo(api, handle, index, value); });
}

OVX_API int X_SetDeviceInfo(void* handle, int index, int value) {
  return ovx::withTerminalApi(handle,
                              [&](TerminalApi& api) { return setInfo(api, index, value); });
}

OVX_API int X_GetDeviceStrInfo(void* handle, int index, char* text) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (index != 1) return ovx::kApiBadArgument;
    return ovx::getTextOption(api, "~ProductTime", text, ovx::kOptionCapacity);
  });
}

}  // extern "C"
