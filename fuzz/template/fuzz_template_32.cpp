// Format 32 reader, and a rewrite that must read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "template/template_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ovx::tpl;
  std::vector<uint8_t> in(data, data + size);
  static Features f;
  const int n = readFormat32(in.data(), in.size(), f, 2);
  if (n == 0) return 0;
  // Zero was a rejected input, a normal outcome; any other n counts bytes used and cannot exceed
  // the input.
  if (static_cast<size_t>(n) > size) __builtin_trap();
  static uint8_t out[kMaxFormat32Size];
  const int m = writeFormat32(2, true, f, out, sizeof out);
  // Whatever was accepted must be writable, and reading it back must use exactly m bytes.
  if (m <= 0 || readFormat32(out, static_cast<size_t>(m), f, 2) != m) __builtin_trap();
  return 0;
}
