// Record layouts of the attendance store: sizes, offsets and the parsed forms
// the engine works with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ovx::att {

constexpr int kLogSize = 40;
constexpr int kUserSize = 72;
constexpr int kClassSize = 20;
constexpr int kDeptSize = 36;
constexpr int kRulesSize = 136;
constexpr int kAbnSize = 60;
constexpr int kRecSize = 16;
constexpr int kDaySize = 104;

// Log record fields.
constexpr int kLogUserOff = 0;
constexpr int kLogTimeOff = 27;
constexpr int kLogStatusOff = 31;

// A time later than any real one: empty punch slot, end of the check points.
constexpr std::int32_t kNoTime = 1924790400;

constexpr int kMaxDepts = 16;
constexpr int kMaxUserPunches = 1000;
constexpr int kLogArrayRecords = 12800;

// The rules as the engine reads them (offsets in the rules record).
struct Rules {
  std::array<std::uint8_t, kRulesSize> raw{};
  std::string companyName() const;
  std::uint32_t earlyAsAbsent() const;
  std::uint32_t lateAsAbsent() const;
  std::uint32_t intervalMinutes() const;
  std::uint32_t repeatPunchMinutes() const;
  std::uint32_t earlyMinutes() const;
  std::uint32_t earlyAbsentMinutes() const;
  std::uint32_t lateMinutes() const;
  std::uint32_t lateAbsentMinutes() const;
  std::uint32_t workdayMinutes() const;
  std::uint8_t breakStatesOn() const { return raw[102]; }
  std::uint8_t overtimeStatesOn() const { return raw[103]; }
  std::uint32_t crossDayToEnd() const;
  std::uint32_t unitCode(int slot) const;  // slot 0-3
  void clearNoInOutRules() { raw[100] = raw[101] = 0; }
};

struct UserRec {
  std::array<std::uint8_t, kUserSize> raw{};
  std::uint16_t number() const;
  std::string name() const;
  std::uint8_t dept() const { return raw[39]; }
  std::uint16_t slot(int i) const;  // i 0-3
  std::string pin2() const;
};

struct ClassRec {
  std::array<std::uint8_t, kClassSize> raw{};
  std::uint16_t id() const;
  std::string name() const;
  std::int32_t startOfDay() const { return raw[13] * 3600 + raw[12] * 60; }
  std::int32_t endOfDay() const { return raw[17] * 3600 + raw[16] * 60; }
};

struct DeptRec {
  std::array<std::uint8_t, kDeptSize> raw{};
  std::uint8_t number() const { return raw[0]; }
  std::string name() const;
};

// Punch kind letter of a status code.
char punchKind(int status);

}  // namespace ovx::att
