// Shared by the schedule, work-code, short-key and message tests: a
// simulator of either terminal family (TFT or not) over either network
// link, users known to it, and the expected wire bytes written out field by
// field here (independent of the client's codecs).
#pragma once

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "api_fixture.h"

namespace ovx::test {

using Bytes = std::vector<uint8_t>;

enum class Family { Mono, Tft };

inline void le(Bytes& b, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline Bytes le32(uint32_t v) {
  Bytes b;
  le(b, v, 4);
  return b;
}
inline Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline void text(Bytes& b, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

using FamilyNet = std::tuple<Net, Family>;

inline std::string familyNetName(const ::testing::TestParamInfo<FamilyNet>& info) {
  return std::string(std::get<0>(info.param) == Net::Tcp ? "Tcp" : "Udp") +
         (std::get<1>(info.param) == Family::Tft ? "Tft" : "Mono");
}

class FamilyTest : public ApiSimTest, public ::testing::WithParamInterface<FamilyNet> {
 protected:
  bool tft() const { return std::get<1>(GetParam()) == Family::Tft; }

  // Connects to a terminal of the parameter's family. Users 7 and 8 are
  // known by internal number (second numbers 12345, 12346) and, on TFT
  // terminals, by the text ids "7" and "8".
  void* open() {
    sim.setTerminalClass(tft() ? sim::TerminalKind::Tft : sim::TerminalKind::Mono);
    if (tft()) sim.setUserForm(sim::UserForm::Text72);
    for (uint16_t pin : {7, 8}) {
      sim::TerminalUser u;
      u.pin = pin;
      u.pin2 = 12338u + pin;
      u.name = "U" + std::to_string(pin);
      u.userId = std::to_string(pin);
      sim.addUser(u);
    }
    void* h = connect(std::get<0>(GetParam()));
    if (h != nullptr) {
      EXPECT_EQ(api(h).isTFT, tft() ? 1 : 0);
    }
    return h;
  }
  // The data of every request of `command` the terminal received.
  std::vector<Bytes> sent(uint16_t command) const {
    std::vector<Bytes> out;
    for (const auto& p : received(command)) out.push_back(p.data);
    return out;
  }
  Bytes lastSent(uint16_t command) const {
    const auto all = sent(command);
    return all.empty() ? Bytes{} : all.back();
  }
  // The handle's firmware version, as a serial or USB connect would read it.
  static void setFirmware(void* h, const char* version) {
    std::memset(api(h).firmwareVersion, 0, sizeof(api(h).firmwareVersion));
    std::strncpy(api(h).firmwareVersion, version, sizeof(api(h).firmwareVersion) - 1);
  }
};

#define OVX_FAMILY_SUITE(Suite)                                                           \
  INSTANTIATE_TEST_SUITE_P(                                                               \
      Links, Suite,                                                                       \
      ::testing::Combine(::testing::Values(Net::Tcp, Net::Udp),                           \
                         ::testing::Values(Family::Mono, Family::Tft)),                   \
      familyNetName)

}  // namespace ovx::test
