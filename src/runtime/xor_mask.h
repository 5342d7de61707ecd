// The two XOR passes of the obfuscated buffer format: a fixed position mask
// and a caller key repeated over the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx {

// Byte i ^= (i & 0x7F). Applying it twice restores the buffer.
void xorPositionMask(std::uint8_t* buf, std::size_t len);

// Byte i ^= key[i % keyLen]; nothing happens for a null/empty key or buffer.
void xorKey(std::uint8_t* buf, std::size_t len, const std::uint8_t* key, std::size_t keyLen);

}  // namespace ovx
