// The terminals' packed 32-bit date-time: every month has 31 days and every
// year 372, counted from 2000-01-01 00:00:00 = 0. Also the older signed form
// (standard struct tm conventions) and a few date-text helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace ovx {

// Length of "YYYY-MM-DD hh:mm:ss" plus its NUL.
constexpr std::size_t kDevTimeTextSize = 20;
// Length of "YYYYMMDDhhmmss" plus its NUL.
constexpr std::size_t kCompactTimeTextSize = 15;

// Year = tm_year mod 100 (full years and years since 1900 both work),
// tm_mon is taken as 1-12, tm_mday 1-31.
std::uint32_t encodeDevTime(const std::tm& tm);

// The six fields as given, the form encodeDevTime takes (month 1-12, either
// year form); the other fields zero.
std::tm devCalendar(int year, int month, int day, int hour, int minute, int second);

// Fills tm_sec..tm_year (tm_mon 1-12, tm_year the full year), tm_yday
// (1-based, real month lengths) and tm_wday; other fields stay as they were.
void decodeDevTime(std::uint32_t t, std::tm& tm);

// Older signed form with standard conventions (tm_year since 1900, tm_mon
// 0-11), in wrapping 32-bit arithmetic.
std::int32_t oldEncodeDevTime(const std::tm& tm);
// Its inverse with signed division; sets only tm_sec..tm_year.
void oldDecodeDevTime(std::int32_t t, std::tm& tm);

// "YYYY-MM-DD hh:mm:ss" of a device time into out (at most outCap bytes,
// always terminated when outCap > 0). A full text needs kDevTimeTextSize.
void formatDevTime(std::uint32_t t, char* out, std::size_t outCap);

// Current local time in standard struct tm conventions.
void currentLocalTime(std::tm& tm);

// Validates "YYYY-MM-DD hh:mm:ss" (missing trailing fields count as 0;
// year 2000-2100, month 1-12, day 1-31, hour 0-23, minute and second 0-59)
// and writes "YYYYMMDDhhmmss" to out (kCompactTimeTextSize bytes needed).
// Returns false, writing nothing, for bad input or a short output.
bool checkTimeText(const char* in, char* out, std::size_t outCap);

}  // namespace ovx
