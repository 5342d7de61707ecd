/*
 * Rewrites a build date inside a version text in place, so the order of the writes matters: each
 * source character is read before another one lands on it.
 */
#include "runtime/devtime_version.h"

#include <cstring>

namespace ovx {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Positions in "Ver 6.60 Apr 20 2012".
constexpr std::size_t kMonthAt = 9;
constexpr std::size_t kDayAt = 13;
constexpr std::size_t kYearAt = 16;
constexpr std::size_t kMinLength = kYearAt + 4;

}  // namespace

bool convertVersionMonth(char* version) {
  if (version == nullptr || std::strlen(version) < kMinLength) return false;
  int month = 13;
  for (int i = 0; i < 12; ++i) {
    if (std::strncmp(version + kMonthAt, kMonths[i], 3) == 0) {
      month = i + 1;
      break;
    }
  }
  // The month digits land on 13-14, where the day stands, so the day is saved first; "Apr 20 2012"
  // becomes "20120420".
  const char day[2] = {version[kDayAt], version[kDayAt + 1]};
  std::memmove(version + kMonthAt, version + kYearAt, 4);
  version[13] = static_cast<char>('0' + month / 10);
  version[14] = static_cast<char>('0' + month % 10);
  version[15] = day[0];
  version[16] = day[1];
  version[17] = '\0';
  return true;
}

}  // namespace ovx
