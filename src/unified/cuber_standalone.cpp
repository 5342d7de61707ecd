// An attendance terminal as a device: each operation is one terminal-API
// call (the X_ functions hold their handle in the registry themselves).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "runtime/strlist.h"
#include "unified/cuber.h"

namespace ovx {

namespace {

// Room for any option value the terminal API reads (at most 1024 bytes).
constexpr size_t kOptionValueSize = 1024 + 1;

// Every connection gets a worker thread: the engine runs one only for
// connections with an event callback. The events themselves are dropped.
void ignoreTerminalEvent(int, int, int, intptr_t) {}

// The value of the first of `names` present in the list, or null.
const char* firstValue(const StrList* list, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = sl::getValue(list, name);
    if (value != nullptr) return value;
  }
  return nullptr;
}

int decimalValue(const char* text) {
  return text != nullptr ? static_cast<int>(std::strtol(text, nullptr, 10)) : 0;
}

// Decimal, "0x" hexadecimal or "0" octal; the low 32 bits of the number.
int keyValue(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<int>(static_cast<uint32_t>(std::strtoull(text, nullptr, 0)));
}

}  // namespace

int unlockDurationFor(int state) {
  if (state > 254) return 255;
  if (state >= 1 && state <= 8) return state * 30;
  if (state >= 9) return 240;
  return 0;
}

void* CStandaloneCuber::Connect(const char* text) {
  if (text == nullptr) return nullptr;
  StrListPtr list = makeStrList();
  if (!list || sl::setText(list.get(), text, ",") < 0) return nullptr;
  const char* protocol = firstValue(list.get(), {"protocol", "Protocol", "prot", "Prot"});
  const char* address = firstValue(
      list.get(), {"address", "Address", "Addr", "addr", "IPAddress", "ipaddress", "UID", "uid"});
  if (protocol == nullptr || address == nullptr) return nullptr;
  const char* portText = firstValue(list.get(), {"port", "Port"});
  const int port = decimalValue(portText);
  const int key = keyValue(firstValue(list.get(), {"passwd", "password", "PASSWORD"}));
  const auto p = static_cast<unsigned>(port);
  if (std::strcmp(protocol, "TCP") == 0)
    return X_Connect_NETEX(address, p, ignoreTerminalEvent, 0, key);
  if (std::strcmp(protocol, "UDP") == 0)
    return X_Connect_NET(address, p, ignoreTerminalEvent, 0, key);
  if (std::strcmp(protocol, "P4P") == 0) return X_Connect_P4P(address, ignoreTerminalEvent, 0, key);
  return nullptr;
}

int CStandaloneCuber::Disconnect(void* handle) { return X_Close(handle); }

int CStandaloneCuber::GetLastError() { return mapStandaloneError(X_LastError()); }

int CStandaloneCuber::SearchDevices(const char* linkKind, const char* address, char* buffer,
                                    int* length) {
  return X_SearchDevice(linkKind, address, buffer, length);
}

int CStandaloneCuber::GetLockCount(void*) { return 1; }

int CStandaloneCuber::SetLockState(void* handle, int, int state) {
  return X_Unlock(handle, unlockDurationFor(state));
}

int CStandaloneCuber::GetLockState(void* handle, int) {
  int state = 0;
  const int r = X_GetDoorState(handle, &state);
  if (r != 1) return r;
  OVX_LOGD("X_ERROR_OK returned");
  return state != 0 ? 1 : 2;
}

// The key is read into an area of the terminal API's own size and handed
// on only when it fits the caller's buffer with its zero; it is never
// logged.
int CStandaloneCuber::GetComPwd(void* handle, char* buffer, int* length) {
  if (buffer == nullptr || length == nullptr) return kCuberBadArgument;
  char value[kOptionValueSize] = {};
  const int r = X_GetSysOption(handle, "COMKey", value);
  if (r != 1) return r;
  const size_t n = strnlen(value, sizeof(value) - 1);
  int result = kCuberBadArgument;
  if (*length > 0 && n < static_cast<size_t>(*length)) {
    std::memcpy(buffer, value, n + 1);
    *length = static_cast<int>(n);
    result = 0;
  }
  std::memset(value, 0, sizeof(value));
  return result;
}

int CStandaloneCuber::MobileAtt(void* handle, int type, const char* text, char* buffer,
                                int* length) {
  return X_MobileAtt(handle, type, text, buffer, length);
}

// One option name; the answer "name=value" must fit the caller's size.
int CStandaloneCuber::GetDeviceParam(void* handle, char* buffer, int size, const char* names) {
  if (names == nullptr || buffer == nullptr || size <= 0) return kCuberBadArgument;
  char value[kOptionValueSize] = {};
  const int r = X_GetSysOption(handle, names, value);
  if (r != 1) return r;
  value[sizeof(value) - 1] = '\0';
  const int n = std::snprintf(buffer, static_cast<size_t>(size), "%s=%s", names, value);
  if (n < 0 || n >= size) {
    buffer[0] = '\0';
    return kCuberBadArgument;
  }
  return 1;
}

// The caller's text stays as it is: name and value are split in a copy.
int CStandaloneCuber::SetDeviceParam(void* handle, const char* text) {
  if (text == nullptr) return kCuberBadArgument;
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr) return kCuberBadArgument;
  const std::string name(text, static_cast<size_t>(eq - text));
  return X_SetSysOption(handle, name.c_str(), eq + 1);
}

int CStandaloneCuber::SetDownloadProcessCallBack(void* handle, ovx_download_progress_fn callback) {
  return X_SetDownloadProcessCallBack(handle, callback);
}

int CStandaloneCuber::ResetDeviceExt(void* handle, const char* text) {
  return X_ReSetDeviceExt(handle, text);
}

}  // namespace ovx
