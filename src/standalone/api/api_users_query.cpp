// Lookups of one user in the cached table: by internal number, second
// number, card and text id.
#include "ovx/terminal_api.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_users.h"
#include "standalone/api/api_users_out.h"
#include "standalone/api/api_version.h"
#include "standalone/api/user_records.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

// The query functions download when no records are held; a failed
// download is -2.
bool haveRecords(TerminalApi& api) {
  if (api.userDataLength != 0 && api.userCapacity() != 0) return true;
  return ovx::downloadUsers(api) == ovx::kApiOk;
}

}  // namespace

namespace ovx {

int queryUserByPin2(TerminalApi& api, int pin2) {
  if (!haveRecords(api)) return kApiNoAck;
  const uint8_t* hit = SearchPIN2(api, cachedUsers(api, kUserSize), static_cast<uint32_t>(pin2));
  return hit != nullptr ? static_cast<int>(getU16le(hit)) : kApiNothing;
}

}  // namespace ovx

extern "C" {

OVX_API int X_QueryUserInfo(void* handle, int pin, char* name, int* privilege, int* enabled,
                            char* password, char* card, int* pin2, int* group, int* zones) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (pin == 0 && pin2 == nullptr) return ovx::kApiBadArgument;
    if (!haveRecords(api)) return ovx::kApiNoAck;
    const size_t size = ovx::shortUserSize(api);
    const ovx::RecordArea cached = ovx::cachedUsers(api, size);
    const uint8_t* hit = pin != 0 ? ovx::SearchUID(api, cached, pin)
                                  : ovx::SearchPIN2(api, cached, static_cast<uint32_t>(*pin2));
    if (hit == nullptr) return ovx::kApiNothing;
    ovx::putShortUser(api, hit, size,
                      {nullptr, name, privilege, enabled, password, card, pin2, group, zones});
    return ovx::kApiOk;
  });
}

OVX_API int SSR_X_QueryUserInfo(void* handle, const char* userId, char* name, int* privilege,
                                int* enabled, char* password, int* card, int* group, int* zones,
                                int* pin) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!ovx::userIdFits(userId)) return ovx::kApiBadArgument;
    if (!haveRecords(api)) return ovx::kApiNoAck;
    const uint8_t* hit = ovx::SSR_SearchPIN2(ovx::cachedUsers(api, ovx::kSsrUserSize), userId);
    if (hit == nullptr) return ovx::kApiNothing;
    // The password output holds 8 bytes.
    ovx::putSsrUser(api, hit,
                    {pin, nullptr, name, privilege, enabled, password, 8, card, group, zones});
    return ovx::kApiOk;
  });
}

OVX_API int X_GetUserID(void* handle, int pin2) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (ovx::firmwareOlderThan(api, ovx::kVersionShortRecords)) return ovx::kApiNoAck;
    ovx::ensureUserBuffer(api);
    const uint8_t* hit = ovx::SearchPIN2(api, ovx::cachedUsers(api, ovx::kUserSize),
                                         static_cast<uint32_t>(pin2));
    return hit != nullptr ? static_cast<int>(ovx::getU16le(hit)) : -1;
  });
}

OVX_API int X_GetUserPIN2(void* handle, int pin) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (ovx::firmwareOlderThan(api, ovx::kVersionShortRecords)) return ovx::kApiNoAck;
    ovx::ensureUserBuffer(api);
    const uint8_t* hit = ovx::SearchUID(api, ovx::cachedUsers(api, ovx::kUserSize), pin);
    return hit != nullptr ? static_cast<int>(ovx::recordAt<ovx::_User_>(hit).pin2()) : -1;
  });
}

OVX_API int X_QueryUserByPIN2(void* handle, int pin2) {
  return ovx::withTerminalApi(handle,
                              [&](TerminalApi& api) { return ovx::queryUserByPin2(api, pin2); });
}

OVX_API int X_QueryUserByCard(void* handle, const char* card) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (card == nullptr) return ovx::kApiBadArgument;
    if (!haveRecords(api)) return ovx::kApiNoAck;
    const uint8_t* hit = ovx::SearchCard(api, ovx::cachedUsers(api, ovx::kUserSize),
                                         reinterpret_cast<const uint8_t*>(card));
    return hit != nullptr ? static_cast<int>(ovx::getU16le(hit)) : ovx::kApiNothing;
  });
}

}  // extern "C"
