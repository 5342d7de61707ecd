// Short-key records: the 44-byte form of firmware from "Ver 6.60" on and the
// 32-byte old form, the clash rules that guard a write, and the time text of
// automatic switching (seven groups HH:MM;).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "transport/wire_bytes.h"

namespace ovx {

constexpr int kShortKeyDays = 7;
constexpr size_t kShortKeyNameSize = 16;
constexpr size_t kOldShortKeyNameKept = 14;
constexpr uint8_t kStateKey = 1;  // function of an attendance-state key
constexpr uint8_t kNoStateCode = 0xFF;
constexpr size_t kShortKeyTimesTextSize = 43;  // 7 x "HH:MM;" and a zero

struct _ShortKey_ {
  uint8_t keyId;
  uint8_t function;
  uint8_t stateCode;
  uint8_t stateName[kShortKeyNameSize];
  uint8_t zero[10];
  uint8_t timeBytes[kShortKeyDays][2];  // hour x 100 + minute; 0 none
  uint8_t autoChange;

  uint16_t time(int i) const { return getU16le(timeBytes[i]); }
  void setTime(int i, uint16_t v) { putU16le(timeBytes[i], v); }
};
static_assert(sizeof(_ShortKey_) == 44, "short key is 44 bytes");
static_assert(offsetof(_ShortKey_, stateName) == 3, "short key name at 3");
static_assert(offsetof(_ShortKey_, timeBytes) == 29, "short key times at 29");
static_assert(offsetof(_ShortKey_, autoChange) == 43, "short key switching at 43");

struct _OldShortKey_ {
  uint8_t keyId;
  uint8_t function;
  uint8_t stateCode;
  uint8_t stateName[kOldShortKeyNameKept];
  uint8_t timeBytes[kShortKeyDays][2];
  uint8_t autoChange;

  uint16_t time(int i) const { return getU16le(timeBytes[i]); }
  void setTime(int i, uint16_t v) { putU16le(timeBytes[i], v); }
};
static_assert(sizeof(_OldShortKey_) == 32, "old short key is 32 bytes");
static_assert(offsetof(_OldShortKey_, timeBytes) == 17, "old short key times at 17");
static_assert(offsetof(_OldShortKey_, autoChange) == 31, "old short key switching at 31");

// 1 when `candidate` clashes with one of the `count` existing keys, else 0.
int clashCheck(const _ShortKey_* existing, const _ShortKey_& candidate, int count);
int clashCheckOld(const _OldShortKey_* existing, const _OldShortKey_& candidate, int count);

// Parses seven "H:M;" groups into hour x 100 + minute; false for a text that
// does not hold them or a time outside 00:00-23:59.
bool parseShortKeyTimes(const char* text, uint16_t* times);
// The seven times as "HH:MM;" groups.
std::string shortKeyTimesText(const uint16_t* times);

}  // namespace ovx
