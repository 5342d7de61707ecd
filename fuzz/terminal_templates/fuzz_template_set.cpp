// Fuzz bytes are a downloaded template set in an area of exactly the bytes
// that came. Every record (variable records, then 1,670-byte slots) is
// decoded and its data copied out as a lookup copies it; nothing may be
// read past the area, a record's data never passes it, and the walk always
// advances.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standalone/api/api_templates_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> set(data, data + size);
  const uint8_t* begin = set.data();
  const uint8_t* end = begin + set.size();
  std::vector<uint8_t> out;

  ovx::tmpl::SetRecord r;
  for (size_t at = 0;
       at < set.size() && ovx::tmpl::SetRecord::decode(begin + at, set.size() - at, &r);
       at += r.size) {
    if (r.size < ovx::tmpl::SetRecord::kHeader) std::abort();
    if (r.data < begin || r.data + r.dataLength > end) std::abort();
    out.assign(r.data, r.data + r.dataLength);
  }
  ovx::tmpl::SetSlot s;
  for (size_t at = 0; ovx::tmpl::SetSlot::decode(begin + at, set.size() - at, &s);
       at += ovx::tmpl::SetSlot::kSize) {
    if (s.dataLength > ovx::tmpl::SetSlot::kData || s.data + s.dataLength > end) std::abort();
    out.assign(s.data, s.data + s.dataLength);
  }
  return 0;
}
