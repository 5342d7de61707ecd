// Writing users: the old, 28-byte and 72-byte records, directly or into a
// batch update; clearing administrator rights.
#include <cstring>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_users.h"
#include "standalone/api/api_users_batch.h"
#include "standalone/api/api_version.h"
#include "standalone/api/user_records.h"
#include "standalone/engine/cmd_codes.h"

using ovx::TerminalApi;

namespace {

constexpr int kPinTooLarge = -10;
constexpr uint16_t kCmdClearAdministrators = 20;
constexpr int kWriteExtraMs = 2000;
constexpr int kOldWriteFactor = 4;

int commandTimeout(const TerminalApi& api, int extraMs) {
  return static_cast<int>(api.commandTimeoutMs) + extraMs;
}

int writeOldUser(TerminalApi& api, int pin, const char* name, int privilege, int enabled,
                 const char* password) {
  ovx::OldUserUpload u{};
  ovx::putU16le(u.pinBytes, static_cast<uint16_t>(pin));
  if (!ovx::putTextField(u.name, sizeof(u.name), name) ||
      !ovx::putTextField(u.password, sizeof(u.password), password))
    return ovx::kApiBadArgument;
  u.privilege = ovx::privilegeByte(privilege, enabled, api.rawPrivilege == 1);
  u.enabled = static_cast<uint8_t>(enabled);
  uint8_t bytes[sizeof(u)];
  ovx::putRecord(u, bytes);
  const uint16_t code =
      ovx::apiCommand(api, ovx::CMD_USER_WRQ, bytes, 0, sizeof(bytes),
                      kOldWriteFactor * static_cast<int>(api.commandTimeoutMs));
  if (code != ovx::CMD_ACK_OK) return ovx::kApiNoAck;
  ovx::dropUsers(api);
  return ovx::kApiOk;
}

int setUser(TerminalApi& api, int pin, const char* name, int privilege, int enabled,
            const char* password, const char* card, int pin2, int group, const int* zones) {
  if (static_cast<unsigned>(pin) > 0xFFFE) return kPinTooLarge;
  if (ovx::firmwareOlderThan(api, ovx::kVersionShortRecords))
    return writeOldUser(api, pin, name, privilege, enabled, password);

  ovx::_User_ u{};
  if (!ovx::putTextField(u.name, sizeof(u.name), name) ||
      !ovx::putTextField(u.password, sizeof(u.password), password))
    return ovx::kApiBadArgument;

  ovx::ensureUserBuffer(api);  // a failed download leaves the user new
  const ovx::RecordArea cached = ovx::cachedUsers(api, ovx::kUserSize);
  uint8_t* existing = nullptr;
  if (pin != 0 && pin2 == 0) {
    existing = ovx::SearchUID(api, cached, pin);
  } else if (pin == 0) {
    existing = ovx::SearchPIN2(api, cached, static_cast<uint32_t>(pin2));
    if (existing == nullptr && api.batchMode != 0)
      existing = ovx::SearchPIN2(api, ovx::addedUsers(api), static_cast<uint32_t>(pin2));
    pin = existing != nullptr ? ovx::getU16le(existing) : ovx::QueryFreeUserID(api, pin2);
  }

  u.setPin(static_cast<uint16_t>(pin));
  u.privilege = ovx::privilegeByte(privilege, enabled, api.rawPrivilege == 1);
  if (card != nullptr) std::memcpy(u.card, card, sizeof(u.card));
  u.groupZones = static_cast<uint8_t>(group & 0x0F);
  if (zones != nullptr) ovx::SetUserTZValue(&u, zones);
  uint32_t number = static_cast<uint32_t>(pin2);
  if (existing != nullptr && pin2 == 0) {
    const uint32_t had = ovx::recordAt<ovx::_User_>(existing).pin2();
    number = had != 0 ? had : static_cast<uint32_t>(pin);
  }
  u.setPin2(number);
  uint8_t bytes[sizeof(u)];
  ovx::putRecord(u, bytes);

  if (api.batchMode != 0) {
    if (existing == nullptr && !ovx::appendAddedUser(api, bytes)) return ovx::kApiCannot;
    return ovx::appendUserEntry(api, ovx::kBatchTagWrite, bytes, sizeof(bytes))
               ? ovx::kApiOk
               : ovx::kApiCannot;
  }
  uint8_t buffer[sizeof(u)];
  std::memcpy(buffer, bytes, sizeof(bytes));
  const uint16_t code = ovx::apiCommand(api, ovx::CMD_USER_WRQ, buffer, sizeof(buffer),
                                        sizeof(buffer), commandTimeout(api, kWriteExtraMs));
  if (code != ovx::CMD_ACK_OK) return ovx::kApiNoAck;
  // A user written under a number the cache already holds replaces that
  // record, so the cache never holds one number twice.
  if (existing == nullptr) existing = ovx::SearchUID(api, cached, pin);
  ovx::cacheUser(api, existing, bytes, sizeof(bytes));
  return ovx::kApiOk;
}

int setSsrUser(TerminalApi& api, const char* userId, const char* name, int privilege,
               int enabled, const char* password, const int* card, int group, const int* zones) {
  ovx::SsrUserRecord u{};
  if (!ovx::userIdFits(userId) || !ovx::putTextField(u.userId, sizeof(u.userId), userId) ||
      !ovx::putTextField(u.name, sizeof(u.name), name) ||
      !ovx::putTextField(u.password, sizeof(u.password), password))
    return ovx::kApiBadArgument;
  ovx::ensureUserBuffer(api);
  uint8_t* existing = ovx::SSR_SearchPIN2(ovx::cachedUsers(api, ovx::kSsrUserSize), userId);
  const int pin =
      existing != nullptr ? ovx::getU16le(existing) : ovx::SSR_QueryFreeUserID(api, userId);
  u.setPin(static_cast<uint16_t>(pin));
  u.privilege = ovx::privilegeByte(privilege, enabled, api.rawPrivilege == 1);
  u.setCard(card != nullptr ? static_cast<uint32_t>(*card) : 0);
  u.group = static_cast<uint8_t>(group);
  if (zones != nullptr)
    for (int i = 0; i < 4; ++i) u.setZone(i, static_cast<uint16_t>(zones[i]));
  uint8_t bytes[sizeof(u)];
  ovx::putRecord(u, bytes);

  if (api.batchMode != 0) {
    if (!ovx::appendUserEntry(api, ovx::kBatchTagWrite, bytes, sizeof(bytes)))
      return ovx::kApiCannot;
  } else {
    uint8_t buffer[sizeof(u)];
    std::memcpy(buffer, bytes, sizeof(bytes));
    const uint16_t code = ovx::apiCommand(api, ovx::CMD_USER_WRQ, buffer, sizeof(buffer),
                                          sizeof(buffer), commandTimeout(api, kWriteExtraMs));
    if (code != ovx::CMD_ACK_OK) return ovx::kApiNoAck;
  }
  ovx::cacheUser(api, existing, bytes, sizeof(bytes));
  return ovx::kApiOk;
}

}  // namespace

extern "C" {

OVX_API int X_SetUserInfo(void* handle, int pin, const char* name, int privilege, int enabled,
                          const char* password, const char* card, int pin2, int group,
                          const int* zones) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return setUser(api, pin, name, privilege, enabled, password, card, pin2, group, zones);
  });
}

OVX_API int SSR_X_SetUserInfo(void* handle, const char* userId, const char* name, int privilege,
                              int enabled, const char* password, const int* card, int group,
                              const int* zones) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return setSsrUser(api, userId, name, privilege, enabled, password, card, group, zones);
  });
}

OVX_API int X_ClearAdministrators(void* handle) {
  return ovx::withTerminalApi(handle, [](TerminalApi& api) {
    uint8_t none[1] = {0};
    const uint16_t code = ovx::apiCommand(api, kCmdClearAdministrators, none, 0, 0,
                                          commandTimeout(api, kWriteExtraMs));
    if (code != ovx::CMD_ACK_OK) return ovx::kApiNoAck;
    ovx::dropUsers(api);
    return ovx::kApiOk;
  });
}

}  // extern "C"
