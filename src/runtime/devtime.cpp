#include "runtime/devtime.h"

#include <cstdio>

namespace ovx {
namespace {

constexpr std::int64_t kDay = 86400;

bool isLeap(int year) { return year % 4 == 0; }

int monthLength(int month, int year) {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return isLeap(year) ? 29 : 28;
    default: return 31;
  }
}

}  // namespace

std::uint32_t encodeDevTime(const std::tm& tm) {
  // Dropping the century lets 2024 and 124, the same year counted from 1900, both give 24.
  const std::int64_t y = tm.tm_year % 100;
  // For 15 March 2024 this is (24 * 12 + 2) * 31 + 14 = 9004; decoding gives 9004 / 372 = 24,
  // month 3 and day 15.
  const std::int64_t days = (y * 12 + (tm.tm_mon - 1)) * 31 + (tm.tm_mday - 1);
  const std::int64_t v = days * kDay + std::int64_t{tm.tm_hour} * 3600 + std::int64_t{tm.tm_min} * 60 +
                         tm.tm_sec;
  return static_cast<std::uint32_t>(v);  // modulo 2^32
}

std::tm devCalendar(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year;
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

void decodeDevTime(std::uint32_t t, std::tm& tm) {
  tm.tm_sec = static_cast<int>(t % 60);
  tm.tm_min = static_cast<int>(t / 60 % 60);
  tm.tm_hour = static_cast<int>(t / 3600 % 24);
  const std::uint32_t days = t / 86400;
  tm.tm_mday = static_cast<int>(days % 31 + 1);
  tm.tm_mon = static_cast<int>(days / 31 % 12 + 1);
  const int years = static_cast<int>(days / 372);
  tm.tm_year = years + 2000;
  // Counts from 1 for 1 January, not from 0 as the C library does, hence the yday - 1 below.
  int yday = tm.tm_mday;
  for (int m = 1; m < tm.tm_mon; ++m) yday += monthLength(m, tm.tm_year);
  tm.tm_yday = yday;
  // Days since 2000-01-01 (a Saturday); leap years are those divisible by 4.
  const long since2000 = static_cast<long>(years) * 365 + (years + 3) / 4 + (yday - 1);
  // For 15 March 2024, since2000 is 24 * 365 + 6 + 74 = 8840, and (6 + 8840) % 7 = 5, a Friday.
  tm.tm_wday = static_cast<int>((6 + since2000) % 7);
}

std::int32_t oldEncodeDevTime(const std::tm& tm) {
  const std::int64_t days = ((std::int64_t{tm.tm_year} - 100) * 12 + tm.tm_mon) * 31 + tm.tm_mday - 1;
  const std::int64_t v = days * kDay + std::int64_t{tm.tm_hour} * 3600 + std::int64_t{tm.tm_min} * 60 +
                         tm.tm_sec;
  // Keeps the low 32 bits, as 32-bit signed arithmetic would.
  const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v));
  // Subtracting 2^32 maps the upper half to negative values without a narrowing cast of an
  // out-of-range number.
  return low <= 0x7FFFFFFFu ? static_cast<std::int32_t>(low)
                            : static_cast<std::int32_t>(static_cast<std::int64_t>(low) - 0x100000000LL);
}

void oldDecodeDevTime(std::int32_t t, std::tm& tm) {
  tm.tm_sec = t % 60;
  tm.tm_min = t / 60 % 60;
  tm.tm_hour = t / 3600 % 24;
  const std::int32_t days = t / 86400;
  tm.tm_mday = days % 31 + 1;
  tm.tm_mon = days / 31 % 12;
  tm.tm_year = days / 372 + 100;
}

void formatDevTime(std::uint32_t t, char* out, std::size_t outCap) {
  if (out == nullptr || outCap == 0) return;
  const std::uint32_t days = t / 86400;
  std::snprintf(out, outCap, "%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(days / 372 + 2000),
                static_cast<unsigned>(days / 31 % 12 + 1), static_cast<unsigned>(days % 31 + 1),
                static_cast<unsigned>(t / 3600 % 24), static_cast<unsigned>(t / 60 % 60),
                static_cast<unsigned>(t % 60));
}

void currentLocalTime(std::tm& tm) {
  const std::time_t now = std::time(nullptr);
  // On failure the caller gets a zeroed struct instead of leftover contents.
  if (localtime_r(&now, &tm) == nullptr) tm = std::tm{};
}

bool checkTimeText(const char* in, char* out, std::size_t outCap) {
  if (out == nullptr || in == nullptr || in[0] == '\0' || outCap < kCompactTimeTextSize) return false;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // Fields that sscanf does not reach stay 0. A missing month or day then fails the range test,
  // while a missing time passes as midnight: "2024-03-15" becomes "20240315000000".
  std::sscanf(in, "%04d-%02d-%02d %02d:%02d:%02d", &y, &mo, &d, &h, &mi, &s);
  if (y < 2000 || y > 2100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59) {
    return false;
  }
  std::snprintf(out, outCap, "%04d%02d%02d%02d%02d%02d", y, mo, d, h, mi, s);
  return true;
}

}  // namespace ovx
