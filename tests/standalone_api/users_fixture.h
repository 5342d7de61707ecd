// Shared by the user tests: a simulator with users, the terminal API's
// handle to it, and the user records as the wire carries them, written out
// field by field here (independent of the client's codecs).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "api_fixture.h"

namespace ovx::test {

using Bytes = std::vector<uint8_t>;

inline void putLe(Bytes& b, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void putField(Bytes& b, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

// 28 bytes: PIN, privilege, password 5, name 8, card 5, group/zone byte,
// zone word, PIN2.
inline Bytes wireUser28(uint16_t pin, uint8_t privilege, const std::string& password,
                        const std::string& name, const Bytes& card, uint8_t groupZones,
                        uint16_t zoneWord, uint32_t pin2) {
  Bytes b;
  putLe(b, pin, 2);
  b.push_back(privilege);
  putField(b, password, 5);
  putField(b, name, 8);
  for (size_t i = 0; i < 5; ++i) b.push_back(i < card.size() ? card[i] : 0);
  b.push_back(groupZones);
  putLe(b, zoneWord, 2);
  putLe(b, pin2, 4);
  return b;
}

// 72 bytes: PIN, privilege, password 8, name 24, card, group, 4 zone words, id 24.
inline Bytes wireUser72(uint16_t pin, uint8_t privilege, const std::string& password,
                        const std::string& name, uint32_t card, uint8_t group,
                        const uint16_t (&zones)[4], const std::string& id) {
  Bytes b;
  putLe(b, pin, 2);
  b.push_back(privilege);
  putField(b, password, 8);
  putField(b, name, 24);
  putLe(b, card, 4);
  b.push_back(group);
  for (uint16_t z : zones) putLe(b, z, 2);
  putField(b, id, 24);
  return b;
}

// 17 bytes of the old upload: PIN, name 8, password 5, privilege, enabled.
inline Bytes wireOldUpload(uint16_t pin, const std::string& name, const std::string& password,
                           uint8_t privilege, uint8_t enabled) {
  Bytes b;
  putLe(b, pin, 2);
  putField(b, name, 8);
  putField(b, password, 5);
  b.push_back(privilege);
  b.push_back(enabled);
  return b;
}

inline sim::TerminalUser simUser(uint16_t pin, uint32_t pin2, const std::string& name,
                                 uint8_t privilege = 0, const std::string& password = "",
                                 uint32_t card = 0, const std::string& id = "") {
  sim::TerminalUser u;
  u.pin = pin;
  u.pin2 = pin2;
  u.name = name;
  u.privilege = privilege;
  u.password = password;
  u.card = card;
  u.userId = id;
  return u;
}

// Firmware texts either side of "Ver 5.04" as a serial or USB connect
// would have read them (network links keep the preset "Ver 5.04").
constexpr const char* kOldFirmware = "Ver 5.02 20040112";
constexpr const char* kNewFirmware = "Ver 6.60 20150428";

class UsersTest : public ApiNetTest {
 protected:
  void* openWith(const char* firmware = nullptr) {
    void* h = open();
    if (h != nullptr && firmware != nullptr) {
      std::memset(api(h).firmwareVersion, 0, sizeof(api(h).firmwareVersion));
      std::strncpy(api(h).firmwareVersion, firmware, sizeof(api(h).firmwareVersion) - 1);
    }
    return h;
  }
  // Data of every user write (command 8) the terminal received.
  std::vector<Bytes> userWrites() const {
    std::vector<Bytes> out;
    for (const auto& p : received(8)) out.push_back(p.data);
    return out;
  }
  const sim::TerminalUser* simUserOf(uint16_t pin) {
    users_ = sim.users();
    for (const auto& u : users_)
      if (u.pin == pin) return &u;
    return nullptr;
  }

 private:
  std::vector<sim::TerminalUser> users_;
};

}  // namespace ovx::test
