// The user table: download and enumeration.
#include "ovx/terminal_api.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_users.h"
#include "standalone/api/api_users_out.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

// Downloads when nothing is held: 1 to go on, else the function's result
// (-2 for a failed download, 0 for an empty table).
int readyToEnumerate(TerminalApi& api) {
  if (api.userDataLength != 0 && api.userCapacity() != 0) return ovx::kApiOk;
  if (ovx::downloadUsers(api) != ovx::kApiOk) return ovx::kApiNoAck;
  return api.userDataLength == 0 ? ovx::kApiNothing : ovx::kApiOk;
}

}  // namespace

extern "C" {

OVX_API int X_ReadUserInfo(void* handle) {
  return ovx::withTerminalApi(handle, [](TerminalApi& api) { return ovx::downloadUsers(api); });
}

OVX_API int X_GetUserInfo(void* handle, int* pin, char* name, int* privilege, int* enabled,
                          char* password, char* card, int* pin2, int* group, int* zones) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const int ready = readyToEnumerate(api);
    if (ready != ovx::kApiOk) return ready;
    const size_t size = ovx::shortUserSize(api);
    const uint8_t* record = ovx::nextUser(api, size);
    if (record == nullptr) return ovx::kApiNothing;
    ovx::putShortUser(api, record, size,
                      {pin, name, privilege, enabled, password, card, pin2, group, zones});
    return ovx::kApiOk;
  });
}

OVX_API int SSR_X_GetUserInfo(void* handle, int* pin, char* userId, char* name, int* privilege,
                              int* enabled, char* password, int* card, int* group, int* zones) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const int ready = readyToEnumerate(api);
    if (ready != ovx::kApiOk) return ready;
    for (;;) {
      const uint8_t* record = ovx::nextUser(api, ovx::kSsrUserSize);
      if (record == nullptr) return ovx::kApiNothing;
      const int found = ovx::getU16le(record);
      api.lastSsrPin = found;
      if (found == 0) continue;
      ovx::putSsrUser(api, record,
                      {pin, userId, name, privilege, enabled, password, 9, card, group, zones});
      return ovx::kApiOk;
    }
  });
}

}  // extern "C"
