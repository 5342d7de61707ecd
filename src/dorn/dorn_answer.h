// The panel's byte-coded read answer turned into text: a header line of the
// field names, then one line per record, values separated by "," and lines
// ended by CR LF; integers in decimal, byte blocks in Base64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dorn/tbuffer.h"

namespace ovx {

// One field's text must stay below this many characters.
constexpr size_t kDornFieldTextMax = 4096;

struct AnswerText {
  TBuffer* out = nullptr;  // receives the text (not terminated)
  size_t limit = 0;        // text bytes kept at most; the rest is only counted
  size_t length = 0;       // out: the whole text's length, also past `limit`
};

// Decodes answer[0..length) with the tables of `tableStruct`. Returns the
// number of records, or -100 (table of the answer unknown), -105 (malformed
// record), -114 (no fields), -115 (a field the table lacks) or -3 (memory).
int decodeAnswer(std::string_view tableStruct, const uint8_t* answer, size_t length,
                 AnswerText* text);

}  // namespace ovx
