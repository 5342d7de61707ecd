// Work-code records: the short form (commands 82-84: id and code words) and
// the text form of the SSR_ functions (36 bytes: the code as decimal text
// and a name).
#pragma once

#include <cstddef>
#include <cstdint>

#include "transport/wire_bytes.h"

namespace ovx {

constexpr size_t kWorkCodeTextSize = 9;
constexpr size_t kWorkCodeNameSize = 24;

struct WorkCodeWrite {
  uint8_t idBytes[4];
  uint8_t codeBytes[4];
};
static_assert(sizeof(WorkCodeWrite) == 8, "work code write is 8 bytes");

// The short read's answer: the code word at offset 2.
struct WorkCodeReply {
  uint8_t idBytes[2];
  uint8_t codeBytes[4];
  uint8_t rest[6];

  uint32_t code() const { return getU32le(codeBytes); }
};
static_assert(sizeof(WorkCodeReply) == 12, "work code answer is 12 bytes");
static_assert(offsetof(WorkCodeReply, codeBytes) == 2, "work code at 2");

struct TextWorkCode {
  uint8_t zero[2];
  uint8_t code[kWorkCodeTextSize];  // decimal text, zero-padded
  uint8_t name[kWorkCodeNameSize];
  uint8_t end;
};
static_assert(sizeof(TextWorkCode) == 36, "text work code is 36 bytes");
static_assert(offsetof(TextWorkCode, code) == 2, "work code text at 2");
static_assert(offsetof(TextWorkCode, name) == 11, "work code name at 11");

// The text form's read request: a zero byte and the decimal text.
struct TextWorkCodeRead {
  uint8_t zero;
  uint8_t code[kWorkCodeTextSize];
};
static_assert(sizeof(TextWorkCodeRead) == 10, "text work code read is 10 bytes");

// The code's decimal text into a field of 9 bytes; false when it does not fit.
bool putWorkCodeText(uint8_t* field, int code);

}  // namespace ovx
