// Zone sets of users and groups, and the group of a user.
#include <string>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_schedules.h"
#include "standalone/api/api_schedules_records.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_users.h"
#include "standalone/api/user_records.h"
#include "standalone/engine/cmd_codes.h"
#include "transport/wire_bytes.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdGetUserGroup = 21;
constexpr uint16_t kCmdSetUserGroup = 22;
constexpr int kZoneSetReply = 100;
constexpr int kGroupCount = 100;

}  // namespace

namespace ovx {

int scheduleUserPin(TerminalApi& api, int user) {
  if (api.isTFT != 0) return ssrUserPin(api, std::to_string(user).c_str());
  return GetPIN1(api, user);
}

int zoneCount(const int* zones) {
  if (zones[0] != 0 && zones[1] != 0 && zones[2] != 0) return 3;
  if (zones[0] != 0 && zones[1] != 0) return 2;
  return zones[0] != 0 ? 1 : 0;
}

int GetTZs(TerminalApi& api, uint16_t command, int number, int* zones, int* usesGroup) {
  uint8_t buffer[kZoneSetReply] = {};
  putU32le(buffer, static_cast<uint32_t>(number));
  if (apiCommand(api, command, buffer, kZoneSetReply, 4) != CMD_ACK_OK) return kApiNoAck;
  int group = 0;
  for (int i = 0; i < 4; ++i) zones[i] = 0;
  if (api.isTFT != 0) {
    const uint16_t flag = getU16le(buffer);
    for (int i = 0; i < 3; ++i) zones[i] = getU16le(buffer + 2 + 2 * i);
    zones[3] = flag;
    group = flag != 1 ? 1 : 0;
  } else {
    // A negative count is the group's set of -count zones.
    int64_t count = static_cast<int32_t>(getU32le(buffer));
    if (count < 0) {
      group = 1;
      count = -count;
    }
    for (int i = 0; i < 3 && i < count; ++i)
      zones[i] = static_cast<int>(getU32le(buffer + 4 + 4 * i));
  }
  if (usesGroup != nullptr) *usesGroup = group;
  return kApiOk;
}

int SetTZs(TerminalApi& api, uint16_t command, int number, const int* zones, int countWord) {
  ZoneSetWrite w{};
  w.setNumber(static_cast<uint32_t>(number));
  int length = 4;
  if (zones != nullptr) {
    w.setCount(static_cast<uint32_t>(api.isTFT != 0 ? countWord : zoneCount(zones)));
    for (int i = 0; i < 3; ++i) w.setZone(i, static_cast<uint32_t>(zones[i]));
    length = static_cast<int>(sizeof(w));
  }
  uint8_t buffer[kZoneSetReply] = {};
  putRecord(w, buffer);
  return ackResult(apiCommand(api, command, buffer, kZoneSetReply, length));
}

}  // namespace ovx

extern "C" {

OVX_API int X_GetGroupTZs(void* handle, int group, int* zones) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (zones == nullptr) return ovx::kApiBadArgument;
    for (int i = 0; i < 3; ++i) zones[i] = 0;
    // The fourth value (TFT flag word) stays here: the caller holds three.
    int all[4] = {};
    const int r = ovx::GetTZs(api, ovx::kCmdGetGroupTZs, group, all, nullptr);
    if (r == ovx::kApiOk)
      for (int i = 0; i < 3; ++i) zones[i] = all[i];
    return r;
  });
}

OVX_API int X_SetGroupTZs(void* handle, int group, const int* zones) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    // The caller gives three zones: on TFT terminals the count word is the
    // count of the list as well.
    const int count = zones != nullptr ? ovx::zoneCount(zones) : 0;
    return ovx::SetTZs(api, ovx::kCmdSetGroupTZs, group, zones, count);
  });
}

OVX_API int X_GetUserTZs(void* handle, int user, int* zones, int* usesGroup) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (zones == nullptr) return ovx::kApiBadArgument;
    const int pin = ovx::scheduleUserPin(api, user);
    if (pin < 0) return ovx::kApiNothing;
    const int first = zones[0];
    int group = 0;
    const int r = ovx::GetTZs(api, ovx::kCmdGetUserTZs, pin, zones, &group);
    if (r != ovx::kApiOk) return r;
    if (usesGroup != nullptr) *usesGroup = group;
    if (first == -1 && group != 0) {
      zones[2] = zones[0];
      zones[0] = -1;
    }
    return ovx::kApiOk;
  });
}

OVX_API int X_SetUserTZs(void* handle, int user, const int* zones) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const int pin = ovx::scheduleUserPin(api, user);
    if (pin < 0) return ovx::kApiNothing;
    return ovx::SetTZs(api, ovx::kCmdSetUserTZs, pin, zones, zones != nullptr ? zones[3] : 0);
  });
}

OVX_API int X_GetUserGroup(void* handle, int user, int* group) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (group == nullptr) return ovx::kApiBadArgument;
    const int pin = ovx::scheduleUserPin(api, user);
    if (pin < 0) return ovx::kApiNothing;
    uint8_t buffer[4];
    ovx::putU32le(buffer, static_cast<uint32_t>(pin));
    if (ovx::apiCommand(api, kCmdGetUserGroup, buffer, sizeof(buffer), 4) != ovx::CMD_ACK_OK)
      return ovx::kApiNoAck;
    *group = buffer[0];
    return ovx::kApiOk;
  });
}

OVX_API int X_SetUserGroup(void* handle, int user, int group) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (group < 0 || group >= kGroupCount) return ovx::kApiBadArgument;
    const int pin = ovx::scheduleUserPin(api, user);
    if (pin < 0) return ovx::kApiNothing;
    uint8_t buffer[5];
    ovx::putU32le(buffer, static_cast<uint32_t>(pin));
    buffer[4] = static_cast<uint8_t>(group);
    return ovx::ackResult(ovx::apiCommand(api, kCmdSetUserGroup, buffer, 0, 5));
  });
}

}  // extern "C"
