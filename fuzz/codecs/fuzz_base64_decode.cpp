// Base64 decoding of arbitrary text: bounded by the capacity given, and every
// decoded result encodes and decodes back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cap = data[0] % 2 ? size : data[0] / 2;  // full room or a tight one
  std::vector<char> text(data + 1, data + size);
  text.push_back('\0');
  std::vector<std::uint8_t> out(cap);
  const long n = ovx::base64Decode(text.data(), out.data(), cap);
  if (n == ovx::kCodecIllegalChar || n == ovx::kCodecNoRoom) return 0;
  if (n < 0 || static_cast<std::size_t>(n) > cap) std::abort();
  std::vector<char> again(ovx::base64EncodedLength(static_cast<std::size_t>(n)) + 1);
  if (ovx::base64Encode(out.data(), static_cast<std::size_t>(n), again.data(), again.size()) < 0) std::abort();
  std::vector<std::uint8_t> back(static_cast<std::size_t>(n));
  if (ovx::base64Decode(again.data(), back.data(), back.size()) != n) std::abort();
  if (n > 0 && std::memcmp(back.data(), out.data(), back.size()) != 0) std::abort();
  return 0;
}
