// LZO1X helpers and the obfuscated buffer format built on them: key pass,
// LZO1X-1 compression, position mask (and the reverse).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx {

// liblzo2 result codes used by these helpers (same values as LZO_E_*).
constexpr int kLzoOk = 0;
constexpr int kLzoError = -1;
constexpr int kLzoOutOfMemory = -2;
constexpr int kLzoOutputOverrun = -5;
constexpr int kLzoInvalidArgument = -10;

// Largest LZO1X-1 output for `len` input bytes.
constexpr std::size_t lzoWorstCase(std::size_t len) { return len + len / 16 + 64 + 3; }

// LZO1X-1 compression of in[0..inLen) into out[0..outCap). Never writes past
// outCap: when the worst case does not fit, it compresses into a scratch
// buffer and copies, or returns kLzoOutputOverrun. Sets *outLen on success.
int lzoCompress(const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outCap,
                std::size_t* outLen);

// Safe LZO1X decompression bounded by outCap. Returns kLzoOk or liblzo2's
// negative code (input overrun, output overrun, lookbehind overrun, ...).
int lzoDecompress(const std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outCap,
                  std::size_t* outLen);

// Key pass over `in` (in place: the input changes), compression into `out`,
// position mask over the result. Returns the compressed length or a negative
// LZO code.
int bufferEncrypt(std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outCap,
                  const std::uint8_t* key, std::size_t keyLen);

// Position mask over `in` (in place), safe decompression into out[0..outCap),
// key pass over the result. Returns the plain length or a negative LZO code.
int bufferDecrypt(std::uint8_t* in, std::size_t inLen, std::uint8_t* out, std::size_t outCap,
                  const std::uint8_t* key, std::size_t keyLen);

}  // namespace ovx
