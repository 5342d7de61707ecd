// Options by name: any option, and the fixed-name getters and setters.
#include <cstdio>
#include <string>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_options_common.h"
#include "standalone/api/api_shell.h"
#include "standalone/engine/cmd_codes.h"

using ovx::TerminalApi;

namespace {

constexpr int kCapacity = ovx::kOptionCapacity;

int getText(void* handle, const char* name, char* out, const char* refusedDefault = nullptr) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return ovx::getTextOption(api, name, out, kCapacity, refusedDefault);
  });
}

int getDecimal(void* handle, const char* name, int* out) {
  return ovx::withTerminalApi(
      handle, [&](TerminalApi& api) { return ovx::getDecimalOption(api, name, out); });
}

int getShort(void* handle, const char* name, uint16_t* out) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (out == nullptr) return ovx::kApiBadArgument;
    int value = 0;
    const int r = ovx::getDecimalOption(api, name, &value);
    if (r == ovx::kApiOk) *out = static_cast<uint16_t>(value);
    return r;
  });
}

int setText(void* handle, const char* name, const char* value) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (value == nullptr) return ovx::kApiBadArgument;
    return ovx::setFixedOption(api, name, value, false);
  });
}

int setNumber(void* handle, const char* name, long value) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return ovx::setFixedOption(api, name, std::to_string(value), false);
  });
}

}  // namespace

extern "C" {

OVX_API int X_GetSysOption(void* handle, const char* name, char* value) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (name == nullptr) return ovx::kApiBadArgument;
    return ovx::getTextOption(api, name, value, ovx::kSysOptionCapacity);
  });
}

OVX_API int X_SetSysOption(void* handle, const char* name, const char* value) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (name == nullptr || name[0] == '\0' || value == nullptr) return ovx::kApiBadArgument;
    return ovx::ackResult(ovx::writeOptionText(api, ovx::optionWriteText(api, name, value)));
  });
}

OVX_API int X_GetSerialNumber(void* handle, char* text) {
  return getText(handle, "~SerialNumber", text, "0");
}
OVX_API int X_GetProductName(void* handle, char* text) {
  return getText(handle, "~DeviceName", text, "Punchwell I");
}
OVX_API int X_GetVendor(void* handle, char* text) {
  return getText(handle, "~OEMVendor", text, "Harlowen Inc.");
}
OVX_API int X_GetSensorSN(void* handle, char* text) { return getText(handle, "GUID", text, ""); }

OVX_API int X_GetLanguage(void* handle, int* language) {
  return getDecimal(handle, "Language", language);
}
OVX_API int X_SetLanguage(void* handle, int language) {
  return setNumber(handle, "Language", language);
}

OVX_API int X_GetIPAddress(void* handle, char* address) {
  return getText(handle, "IPAddress", address);
}
OVX_API int X_SetIPAddress(void* handle, const char* address) {
  return setText(handle, "IPAddress", address);
}

OVX_API int X_GetDevicePort(void* handle, uint16_t* port) {
  return getShort(handle, "UDPPort", port);
}
OVX_API int X_SetDevicePort(void* handle, unsigned port) {
  return setNumber(handle, "UDPPort", port & 0xFFFFu);
}

OVX_API int X_GetDeviceNumber(void* handle, uint16_t* number) {
  return getShort(handle, "DeviceID", number);
}
OVX_API int X_SetDeviceNumber(void* handle, unsigned number) {
  return setNumber(handle, "DeviceID", number & 0xFFFFu);
}

OVX_API int X_GetWiegandFmt(void* handle, char* format) {
  return getText(handle, "WiegandFmt", format, "");
}
OVX_API int X_SetWiegandFmt(void* handle, const char* format) {
  return setText(handle, "WiegandFmt", format);
}

OVX_API int X_ReadCustData(void* handle, char* data) {
  return getText(handle, "~CustData", data, "");
}
OVX_API int X_WriteCustData(void* handle, const char* data) {
  return setText(handle, "~CustData", data);  // written as given, not scrambled
}

OVX_API int X_GetACFun(void* handle, int* fun) { return getDecimal(handle, "~LockFunOn", fun); }

OVX_API int X_GetCardFun(void* handle, int* fun) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (fun == nullptr) return ovx::kApiBadArgument;
    std::string value;
    if (ovx::readOption(api, "~IsOnlyRFMachine", &value, kCapacity) == ovx::CMD_ACK_OK &&
        std::atoi(value.c_str()) == 1) {
      *fun = 1;
      return ovx::kApiOk;
    }
    if (ovx::readOption(api, "~RFCardOn", &value, kCapacity) != ovx::CMD_ACK_OK)
      return ovx::kApiNoAck;
    *fun = std::atoi(value.c_str()) == 1 ? 2 : 0;
    return ovx::kApiOk;
  });
}

OVX_API int X_SetDeviceCommPwd(void* handle, int key) { return setNumber(handle, "COMKey", key); }

}  // extern "C"
