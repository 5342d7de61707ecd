#include "timetext.h"

#include <cstdio>
#include <ctime>

namespace ovxctl {
namespace {

bool digitsAt(const std::string& s, size_t at, size_t n, int* out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

int daysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool parseDateTime(const std::string& text, bool endOfDay, DateTime* out) {
  DateTime t;
  if (!(text.size() == 10 || text.size() == 19)) return false;
  if (!digitsAt(text, 0, 4, &t.year) || text[4] != '-' || !digitsAt(text, 5, 2, &t.month) || text[7] != '-' ||
      !digitsAt(text, 8, 2, &t.day))
    return false;
  if (text.size() == 19) {
    if ((text[10] != ' ' && text[10] != 'T') || !digitsAt(text, 11, 2, &t.hour) || text[13] != ':' ||
        !digitsAt(text, 14, 2, &t.minute) || text[16] != ':' || !digitsAt(text, 17, 2, &t.second))
      return false;
  } else if (endOfDay) {
    t.hour = 23;
    t.minute = 59;
    t.second = 59;
  }
  if (t.year < 2000 || t.year > 2099 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysIn(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 59)
    return false;
  *out = t;
  return true;
}

std::string formatDateTime(const DateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

DateTime localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  DateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

}  // namespace ovxctl
