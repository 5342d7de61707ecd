// Fuzz bytes as a short-key table (whole records of either form after the
// 4-byte head), as day entries, and as a time text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "standalone/api/api_schedules_records.h"
#include "standalone/api/api_shortkeys_records.h"

namespace {

template <typename Key>
void table(const uint8_t* data, size_t size) {
  if (size < 4) return;
  // Division drops a trailing partial record, so the copies below stay inside the input; exactly 4
  // bytes give no keys.
  const size_t count = (size - 4) / sizeof(Key);
  std::vector<Key> keys(count);
  for (size_t i = 0; i < count; ++i) std::memcpy(&keys[i], data + 4 + i * sizeof(Key), sizeof(Key));
  for (size_t i = 0; i < count; ++i) {
    // The form is told by size alone, so the two key types must differ in size; the branch not
    // taken is never instantiated for this Key.
    if constexpr (sizeof(Key) == sizeof(ovx::_ShortKey_))
      (void)ovx::clashCheck(keys.data(), keys[i], static_cast<int>(count));
    else
      (void)ovx::clashCheckOld(keys.data(), keys[i], static_cast<int>(count));
    uint16_t times[ovx::kShortKeyDays];
    for (int d = 0; d < ovx::kShortKeyDays; ++d) times[d] = keys[i].time(d);
    // The text must have one fixed length whatever the times hold; the 1 added is for the
    // terminating zero.
    if (ovx::shortKeyTimesText(times).size() + 1 != ovx::kShortKeyTimesTextSize) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  table<ovx::_ShortKey_>(data, size);
  table<ovx::_OldShortKey_>(data, size);
  // Starts at byte 0, table head included, and stops after 100 entries; 10 bytes give entries at 0
  // and 4, leaving the last two unread.
  for (size_t i = 0; i + 4 <= size && i < 400; i += 4) {
    ovx::DayEntry e;
    std::memcpy(e.v, data + i, 4);
    char digits[8];
    ovx::formatDayEntry(e, digits);
    ovx::DayEntry back;
    if (!ovx::parseDayEntry(digits, &back)) __builtin_trap();
  }
  // The copy supplies the terminating zero that the raw input lacks; through c_str() the parser
  // sees text only up to the first zero byte.
  const std::string text(reinterpret_cast<const char*>(data), size);
  uint16_t times[ovx::kShortKeyDays];
  (void)ovx::parseShortKeyTimes(text.c_str(), times);
  return 0;
}
