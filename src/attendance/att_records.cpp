/*
 * Decodes single fields of the raw rules, user, class and department records, and maps punch
 * status codes to kind letters. Accessors read from raw at fixed byte offsets on each call and
 * cache nothing, so they follow whatever bytes were last copied in.
 */
#include "attendance/att_records.h"

#include "attendance/att_bytes.h"

namespace ovx::att {

std::string Rules::companyName() const { return fieldText(raw.data(), 48); }
std::uint32_t Rules::earlyAsAbsent() const { return getU32(&raw[48]); }
std::uint32_t Rules::lateAsAbsent() const { return getU32(&raw[52]); }
std::uint32_t Rules::intervalMinutes() const { return getU32(&raw[56]); }
std::uint32_t Rules::repeatPunchMinutes() const { return getU32(&raw[60]); }
std::uint32_t Rules::earlyMinutes() const { return getU32(&raw[64]); }
std::uint32_t Rules::earlyAbsentMinutes() const { return getU32(&raw[68]); }
std::uint32_t Rules::lateMinutes() const { return getU32(&raw[76]); }
std::uint32_t Rules::lateAbsentMinutes() const { return getU32(&raw[80]); }
std::uint32_t Rules::workdayMinutes() const { return getU32(&raw[96]); }
std::uint32_t Rules::crossDayToEnd() const { return getU32(&raw[108]); }
// Four 32-bit codes start at byte 120, so slot 2 is read from byte 128. A slot out of range gives
// 0.
std::uint32_t Rules::unitCode(int slot) const {
  if (slot < 0 || slot > 3) return 0;
  return getU32(&raw[120 + 4 * slot]);
}

std::uint16_t UserRec::number() const { return getU16(&raw[0]); }
std::string UserRec::name() const { return fieldText(&raw[11], 24); }
// The four 16-bit slots fill bytes 40 to 47, directly before the pin2 text.
std::uint16_t UserRec::slot(int i) const {
  if (i < 0 || i > 3) return 0;
  return getU16(&raw[40 + 2 * i]);
}
std::string UserRec::pin2() const { return fieldText(&raw[48], 24); }

std::uint16_t ClassRec::id() const { return getU16(&raw[0]); }
std::string ClassRec::name() const { return fieldText(&raw[2], 10); }

std::string DeptRec::name() const { return fieldText(&raw[4], 32); }

// Case matters: status 0 is 'I' but 4 is 'i'.
char punchKind(int status) {
  switch (status) {
    case 0: return 'I';
    case 1: return 'O';
    case 2: return 'T';
    case 3: return 'B';
    case 4: return 'i';
    case 5: return 'o';
    default: return 'N';
  }
}

}  // namespace ovx::att
