// Format 33 reader (with its orientation field decoder), and a rewrite that
// must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "template/template_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ovx::tpl;
  std::vector<uint8_t> in(data, data + size);
  static Features f;
  const int n = readFormat33(in.data(), in.size(), f);
  if (n == 0) return 0;
  if (static_cast<size_t>(n) > size) __builtin_trap();
  static uint8_t out[kMaxTemplateSize], again[kMaxTemplateSize];
  const int m = writeFormat33(true, f, out, sizeof out);
  if (m <= 0 || readFormat33(out, static_cast<size_t>(m), f) != m) __builtin_trap();
  const int k = writeFormat33(true, f, again, sizeof again);
  if (k != m || std::memcmp(out, again, static_cast<size_t>(m)) != 0) __builtin_trap();
  return 0;
}
