// Old-format reader, then the format 32 and 33 writers on what it read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "template/template_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ovx::tpl;
  std::vector<uint8_t> in(data, data + size);  // exact-size copy: overreads are caught
  static Features f;
  size_t used = 0;
  if (readOldFormat(in.data(), in.size(), f, &used) == 0) return 0;
  if (used > size) __builtin_trap();
  static uint8_t out[kMaxTemplateSize];
  if (writeFormat32(1, true, f, out, kMaxFormat32Size) > 0 && readTemplate(out, kMaxFormat32Size, f) == 0)
    __builtin_trap();
  writeFormat33(true, f, out, sizeof out);
  return 0;
}
