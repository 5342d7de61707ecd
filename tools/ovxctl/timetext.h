// Dates and times as the tool reads and prints them: "YYYY-MM-DD hh:mm:ss"
// (a "T" may stand for the space), years 2000-2099 as terminals keep them.
#pragma once

#include <string>

namespace ovxctl {

struct DateTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;  // month 1-12
};

// A date alone stands for its first second, or with `endOfDay` its last.
// False for anything else, or a day the calendar does not have.
bool parseDateTime(const std::string& text, bool endOfDay, DateTime* out);
std::string formatDateTime(const DateTime& t);
DateTime localNow();

}  // namespace ovxctl
