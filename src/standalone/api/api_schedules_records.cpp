#include "standalone/api/api_schedules_records.h"

namespace ovx {

bool parseDayEntry(const char* text, DayEntry* out) {
  for (int i = 0; i < 8; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  for (int i = 0; i < 4; ++i)
    out->v[i] = static_cast<uint8_t>((text[2 * i] - '0') * 10 + (text[2 * i + 1] - '0'));
  return true;
}

void formatDayEntry(const DayEntry& e, char* out) {
  for (int i = 0; i < 4; ++i) {
    const int v = e.v[i] > 99 ? 99 : e.v[i];
    out[2 * i] = static_cast<char>('0' + v / 10);
    out[2 * i + 1] = static_cast<char>('0' + v % 10);
  }
}

}  // namespace ovx
