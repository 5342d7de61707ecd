#include "standalone/api/api_shortkeys_records.h"

#include <cstdio>

namespace ovx {

namespace {

template <typename Key>
bool sameSwitchTime(const Key& a, const Key& b) {
  if (a.autoChange == 0 || b.autoChange == 0) return false;
  for (int i = 0; i < kShortKeyDays; ++i)
    if (a.time(i) != 0 && a.time(i) == b.time(i)) return true;
  return false;
}

// `anyFunctionState`: the old form compares state codes with every other
// key, the new form only with other state keys.
template <typename Key>
int clash(const Key* existing, const Key& candidate, int count, bool anyFunctionState) {
  const uint8_t f = candidate.function;
  for (int i = 0; i < count; ++i) {
    const Key& k = existing[i];
    if (k.keyId == candidate.keyId) continue;
    if (f == 2 || f == 3) {
      if (k.function == f) return 1;
    } else if (f == kStateKey) {
      if ((anyFunctionState || k.function == kStateKey) && k.stateCode == candidate.stateCode)
        return 1;
      if (k.function == kStateKey && sameSwitchTime(k, candidate)) return 1;
    }
  }
  return 0;
}

}  // namespace

int clashCheck(const _ShortKey_* existing, const _ShortKey_& candidate, int count) {
  return clash(existing, candidate, count, false);
}

int clashCheckOld(const _OldShortKey_* existing, const _OldShortKey_& candidate, int count) {
  return clash(existing, candidate, count, true);
}

bool parseShortKeyTimes(const char* text, uint16_t* times) {
  if (text == nullptr) return false;
  int v[2 * kShortKeyDays] = {};
  const int n = std::sscanf(text, "%d:%d;%d:%d;%d:%d;%d:%d;%d:%d;%d:%d;%d:%d;", &v[0], &v[1],
                            &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                            &v[11], &v[12], &v[13]);
  if (n != 2 * kShortKeyDays) return false;
  for (int i = 0; i < kShortKeyDays; ++i) {
    const int hour = v[2 * i], minute = v[2 * i + 1];
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
    times[i] = static_cast<uint16_t>(hour * 100 + minute);
  }
  return true;
}

std::string shortKeyTimesText(const uint16_t* times) {
  std::string s;
  for (int i = 0; i < kShortKeyDays; ++i) {
    // Two digits each, whatever the terminal holds.
    char group[8];
    std::snprintf(group, sizeof(group), "%02u:%02u;", (times[i] / 100u) % 100u, times[i] % 100u);
    s += group;
  }
  return s;
}

}  // namespace ovx
