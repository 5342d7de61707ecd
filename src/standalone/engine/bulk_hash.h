// The hash terminals keep of uploaded data and of prepared copies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx {

constexpr uint32_t kDataHashModulus = 0xFEFFFF;

// Shift-and-add hash of the bytes (top nibble folded back, sign-extended),
// taken modulo 0xFEFFFF. Empty data gives 0.
uint32_t dataHash(const uint8_t* data, size_t length);

}  // namespace ovx
