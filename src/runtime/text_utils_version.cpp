// Firmware version date as "year month day" text.
#include <cstring>

#include "runtime/text_utils.h"

namespace ovx {

namespace {

// 1-12 for the month name at `name` (3 characters), else 0.
int monthNumber(const char* name) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 0; m < 12; ++m) {
    if (std::strncmp(name, kMonths[m], 3) == 0) return m + 1;
  }
  return 0;
}

}  // namespace

// "Ver 6.60 Apr 20 2012": month name at 9, day at 13-14, year at 16-19. A
// shorter text reads as zero bytes past its end, so the result ends early.
char* versionDateText(const char* version, char* dst) {
  if (dst == nullptr) return nullptr;
  std::memset(dst, 0, kVersionDateSize);
  if (version == nullptr) return dst;
  char v[kVersionDateSize] = {};
  std::strncpy(v, version, sizeof v - 1);
  std::memcpy(dst, v, 9);
  std::memcpy(dst + 9, v + 16, 4);
  const int month = monthNumber(v + 9);
  if (month == 0) return dst;
  dst[13] = ' ';
  dst[14] = static_cast<char>('0' + month / 10);
  dst[15] = static_cast<char>('0' + month % 10);
  dst[16] = ' ';
  dst[17] = v[13];
  dst[18] = v[14];
  return dst;
}

}  // namespace ovx
