#include "standalone/api/api_users_out.h"

#include <algorithm>
#include <cstring>

#include "standalone/api/api_users.h"
#include "standalone/api/user_records.h"

namespace ovx {

namespace {

template <typename T>
void set(T* out, T value) {
  if (out != nullptr) *out = value;
}

}  // namespace

void putShortUser(const TerminalApi& api, const uint8_t* record, size_t size,
                  const ShortUserOut& out) {
  const bool raw = api.rawPrivilege == 1;
  if (size == kOldUserSize) {
    const auto u = recordAt<OldUserRecord>(record);
    set(out.pin, static_cast<int>(u.pin()));
    getTextField(u.name, sizeof(u.name), out.name, sizeof(u.name) + 1);
    set(out.privilege, privilegeLevel(u.privilege, raw));
    set(out.enabled, userEnabled(u.privilege));
    getTextField(u.password, sizeof(u.password), out.password, sizeof(u.password) + 1);
    set(out.group, 1);
    if (out.zones != nullptr) out.zones[0] = -1;
    set(out.pin2, 0);
    if (out.card != nullptr) std::memset(out.card, 0, sizeof(_User_::card));
    return;
  }
  const auto u = recordAt<_User_>(record);
  set(out.pin, static_cast<int>(u.pin()));
  getTextField(u.name, sizeof(u.name), out.name, sizeof(u.name) + 1);
  set(out.privilege, privilegeLevel(u.privilege, raw));
  set(out.enabled, userEnabled(u.privilege));
  getTextField(u.password, sizeof(u.password), out.password, sizeof(u.password) + 1);
  if (out.card != nullptr) std::memcpy(out.card, u.card, sizeof(u.card));
  set(out.pin2, static_cast<int>(u.pin2()));
  set(out.group, u.groupZones & 0x0F);
  if (out.zones != nullptr) GetUserTZValue(&u, out.zones);
}

void putSsrUser(const TerminalApi& api, const uint8_t* record, const SsrUserOut& out) {
  const bool raw = api.rawPrivilege == 1;
  const auto u = recordAt<SsrUserRecord>(record);
  set(out.pin, static_cast<int>(u.pin()));
  if (out.userId != nullptr) {
    const size_t width = static_cast<size_t>(std::clamp(api.pinWidth, 0, 24));
    getTextField(u.userId, width, out.userId, width + 1);
  }
  getTextField(u.name, sizeof(u.name), out.name, sizeof(u.name) + 1);
  set(out.privilege, privilegeLevel(u.privilege, raw));
  set(out.enabled, userEnabled(u.privilege));
  getTextField(u.password, sizeof(u.password), out.password, out.passwordSize);
  set(out.card, static_cast<int>(u.card()));
  set(out.group, static_cast<int>(u.group));
  if (out.zones != nullptr)
    for (int i = 0; i < 4; ++i) out.zones[i] = u.zone(i);
}

}  // namespace ovx
