// Compression of the blocked orientation field carried by format 33.
#pragma once

#include <cstddef>
#include <cstdint>

#include "template/template_codec.h"

namespace ovx::tpl {

// Shortest code sequence for a run of values below 120 starting after the
// running value `previous`. Writes at most `length` bytes; returns the count.
int compressBOLine(int previous, const uint8_t* values, int length, uint8_t* out);

// Writes the compressed field; returns the bytes written, 0 when the field
// size is outside 1..32 or the output does not fit.
size_t compressBO(const BlockedOrients& field, uint8_t* out, size_t cap);

enum class FieldStatus { Ok, Invalid, Truncated };

// Decodes a compressed field; returns the bytes read, 0 when invalid or when
// the input ends inside the field (the field is then empty: width and height
// 0, every cell 255). `status` (optional) tells the two failures apart.
size_t decompressBO(const uint8_t* in, size_t len, BlockedOrients& field,
                    FieldStatus* status = nullptr);

}  // namespace ovx::tpl
