// The hash terminals keep of uploaded data and of prepared copies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovx {

constexpr uint32_t kDataHashModulus = 0xFEFFFF;

// Shift-and-add hash of the bytes (top nibble folded back, sign-extended),
// taken modulo 0xFEFFFF. Empty data gives 0.
uint32_t dataHash(const uint8_t* data, size_t length);

// The same hash taken piece by piece: update() over consecutive pieces,
// then value() is dataHash() of their concatenation.
class DataHasher {
 public:
  void update(const uint8_t* data, size_t length);
  uint32_t value() const;

 private:
  // The running value is kept shifted left by 4 (one step shorter per
  // byte); the last byte seen is held back, since the final step differs.
  uint32_t shifted_ = 0;
  int held_ = -1;
};

}  // namespace ovx
