#include "terminal_time.h"

namespace ovx::sim::term {

namespace {
constexpr uint32_t kDay = 86400;
}

uint32_t encodeDeviceTime(const DateTime& t) {
  const uint32_t y = static_cast<uint32_t>(t.year % 100);
  const uint32_t days =
      (y * 12 + static_cast<uint32_t>(t.month - 1)) * 31 + static_cast<uint32_t>(t.day - 1);
  return days * kDay + static_cast<uint32_t>(t.hour) * 3600 + static_cast<uint32_t>(t.minute) * 60 +
         static_cast<uint32_t>(t.second);
}

DateTime decodeDeviceTime(uint32_t v) {
  DateTime t;
  t.second = static_cast<int>(v % 60);
  t.minute = static_cast<int>(v / 60 % 60);
  t.hour = static_cast<int>(v / 3600 % 24);
  const uint32_t days = v / kDay;
  t.day = static_cast<int>(days % 31) + 1;
  t.month = static_cast<int>(days / 31 % 12) + 1;
  t.year = static_cast<int>(days / 372) + 2000;
  return t;
}

int32_t encodeOldDeviceTime(const DateTime& t) {
  // Unsigned arithmetic wraps like the 32-bit signed form would.
  const uint32_t days =
      (static_cast<uint32_t>(t.year - 2000) * 12 + static_cast<uint32_t>(t.month - 1)) * 31 +
      static_cast<uint32_t>(t.day - 1);
  const uint32_t v = days * kDay + static_cast<uint32_t>(t.hour) * 3600 +
                     static_cast<uint32_t>(t.minute) * 60 + static_cast<uint32_t>(t.second);
  return static_cast<int32_t>(v);
}

DateTime decodeOldDeviceTime(int32_t v) {
  DateTime t;
  t.second = v % 60;
  t.minute = v / 60 % 60;
  t.hour = v / 3600 % 24;
  const int32_t days = v / static_cast<int32_t>(kDay);
  t.day = days % 31 + 1;
  t.month = days / 31 % 12 + 1;
  t.year = days / 372 + 2000;
  return t;
}

uint32_t deviceTimeOfHost(std::time_t host) {
  std::tm tm{};
  localtime_r(&host, &tm);
  DateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return encodeDeviceTime(t);
}

std::time_t hostTimeOfDevice(uint32_t v) {
  const DateTime t = decodeDeviceTime(v);
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace ovx::sim::term
