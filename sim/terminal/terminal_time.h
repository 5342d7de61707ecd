// The terminal's own device-time codec: a packed 32-bit date-time in which
// every month has 31 days and every year 372, counted from 2000-01-01
// 00:00:00 = 0; and the older signed form some requests still carry.
// The terminal keeps its own copy so that a fault in a client's codec shows
// up as a disagreement on the wire.
#pragma once

#include <cstdint>
#include <ctime>

namespace ovx::sim::term {

struct DateTime {
  int year = 2000;  // full year
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0, minute = 0, second = 0;
};

// Years count modulo 100 from 2000.
uint32_t encodeDeviceTime(const DateTime& t);
DateTime decodeDeviceTime(uint32_t v);

// Older signed form: ((((years since 1900 - 100) * 12 + month 0-11) * 31 +
// day - 1) * 86400) + time of day, in wrapping 32-bit arithmetic.
int32_t encodeOldDeviceTime(const DateTime& t);
DateTime decodeOldDeviceTime(int32_t v);

// The device time of a host time taken as local time, and back (-1 when
// the host cannot represent it).
uint32_t deviceTimeOfHost(std::time_t t);
std::time_t hostTimeOfDevice(uint32_t v);

}  // namespace ovx::sim::term
