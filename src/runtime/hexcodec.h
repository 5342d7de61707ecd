// Upper-case hexadecimal text <-> bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base64.h"  // kCodecIllegalChar, kCodecOddDigits, kCodecNoRoom

namespace ovx {

// 0-15 for '0'-'9' and 'A'-'F'; -1 for anything else (lower case included).
int hexDigitValue(char c);

// Decodes pairs of digits, first digit high. Returns the byte count,
// kCodecIllegalChar on a non-hex character, kCodecOddDigits when a digit has
// no partner, kCodecNoRoom when the bytes exceed outCap (bytes already
// written stay).
long hexDecode(const char* text, std::uint8_t* out, std::size_t outCap);

// Upper-case digits of in[0..len) plus a NUL; returns the character count or
// kCodecNoRoom (nothing written) when outCap < 2 * len + 1.
long hexEncode(const std::uint8_t* in, std::size_t len, char* out, std::size_t outCap);

}  // namespace ovx
