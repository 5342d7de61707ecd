// Hex decoding of arbitrary text: bounded by the capacity given, and every
// accepted text is exactly the upper-case encoding of its bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/hexcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cap = data[0] % 2 ? size : data[0] / 2;
  std::vector<char> text(data + 1, data + size);
  text.push_back('\0');
  std::vector<std::uint8_t> out(cap);
  const long n = ovx::hexDecode(text.data(), out.data(), cap);
  if (n < 0) {
    if (n != ovx::kCodecIllegalChar && n != ovx::kCodecOddDigits && n != ovx::kCodecNoRoom) std::abort();
    return 0;
  }
  if (static_cast<std::size_t>(n) > cap) std::abort();
  std::vector<char> again(2 * static_cast<std::size_t>(n) + 1);
  if (ovx::hexEncode(out.data(), static_cast<std::size_t>(n), again.data(), again.size()) != 2 * n) std::abort();
  if (std::strcmp(again.data(), text.data()) != 0) std::abort();
  return 0;
}
