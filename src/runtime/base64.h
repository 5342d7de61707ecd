// Base64 with the standard alphabet and "=" padding, no line breaks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx {

// Result codes shared by the text decoders.
constexpr int kCodecIllegalChar = -1;  // a character outside the alphabet
constexpr int kCodecOddDigits = -2;    // hex text with an odd number of digits
constexpr int kCodecNoRoom = -3;       // output capacity too small

// Characters produced for `len` input bytes, without the terminating NUL.
constexpr std::size_t base64EncodedLength(std::size_t len) { return (len + 2) / 3 * 4; }

// Writes the encoding of in[0..len) and a NUL into out. Returns the number of
// characters (without the NUL), or kCodecNoRoom (nothing written) when
// outCap < base64EncodedLength(len) + 1.
long base64Encode(const std::uint8_t* in, std::size_t len, char* out, std::size_t outCap);

// Decodes the NUL-terminated text. CR, LF and space are skipped; "=" is a
// zero symbol that shortens its group (3 bytes, 2 after one "=", 1 after two);
// a trailing incomplete group is dropped. Returns the byte count,
// kCodecIllegalChar on any other character or kCodecNoRoom when a group does
// not fit in outCap (bytes already written stay). The output is not terminated.
long base64Decode(const char* text, std::uint8_t* out, std::size_t outCap);

}  // namespace ovx
