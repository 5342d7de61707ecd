// Short-message records (commands 70, 71): 72 bytes on terminals that are
// not TFT, 332 on TFT terminals, differing only in the text field; and the
// 4-byte assignment of a message to a user (commands 73, 74).
#pragma once

#include <cstddef>
#include <cstdint>

#include "transport/wire_bytes.h"

namespace ovx {

template <size_t TextSize>
struct SmsRecordOf {
  uint8_t tag;
  uint8_t idBytes[2];
  uint8_t minutesBytes[2];
  uint8_t zero[2];
  uint8_t startBytes[4];  // device time
  uint8_t text[TextSize];
  uint8_t end;

  static constexpr size_t kTextSize = TextSize;
  uint16_t id() const { return getU16le(idBytes); }
  void setId(uint16_t v) { putU16le(idBytes, v); }
  uint16_t minutes() const { return getU16le(minutesBytes); }
  void setMinutes(uint16_t v) { putU16le(minutesBytes, v); }
  uint32_t start() const { return getU32le(startBytes); }
  void setStart(uint32_t v) { putU32le(startBytes, v); }
};
using SmsRecord = SmsRecordOf<60>;
using TftSmsRecord = SmsRecordOf<320>;
static_assert(sizeof(SmsRecord) == 72, "message record is 72 bytes");
static_assert(sizeof(TftSmsRecord) == 332, "TFT message record is 332 bytes");
static_assert(offsetof(SmsRecord, startBytes) == 7, "message start at 7");
static_assert(offsetof(SmsRecord, text) == 11, "message text at 11");
static_assert(offsetof(TftSmsRecord, end) == 331, "TFT message end at 331");

struct UserMessageRecord {
  uint8_t pinBytes[2];
  uint8_t messageBytes[2];

  void set(uint16_t pin, uint16_t message) {
    putU16le(pinBytes, pin);
    putU16le(messageBytes, message);
  }
};
static_assert(sizeof(UserMessageRecord) == 4, "user message is 4 bytes");

// The result of the delete commands: 1 done, 0 no such entry (refused with
// reason 2), else -2.
int deleteResult(uint16_t code, int32_t why);

}  // namespace ovx
