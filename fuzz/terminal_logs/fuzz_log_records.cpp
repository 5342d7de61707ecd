// Fuzz bytes are a downloaded log set in an area of exactly the bytes that
// came. The compact stream is walked to its clean end: every step stays in
// the set, moves by a whole record, and gives a short record's time only
// from a base within the device-time range. Every other layout is read
// record by record up to the last whole one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standalone/api/log_records.h"

namespace {

template <typename Layout>
size_t walk(const uint8_t* set, size_t length) {
  size_t n = 0, at = 0;
  while (const Layout* r = ovx::layoutAt<Layout>(set, length, at)) {
    Layout copy;
    std::memcpy(&copy, r, sizeof(copy));
    at += sizeof(Layout);
    ++n;
  }
  if (at > length || length - at >= sizeof(Layout)) std::abort();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> set(data, data + size);
  size_t at = 0;
  ovx::CompactBase base;
  ovx::_AttLog_ log;
  while (ovx::nextCompactAttLog(set.data(), set.size(), &at, &base, &log)) {
    if (at > set.size()) std::abort();
    if (log.PIN == ovx::kLogEndPin || !base.valid) std::abort();
  }
  if (at > set.size()) std::abort();
  walk<ovx::ExtendedAttRecord>(set.data(), set.size());
  walk<ovx::TextAttRecord>(set.data(), set.size());
  walk<ovx::ShortTextAttRecord>(set.data(), set.size());
  walk<ovx::OpLogRecord>(set.data(), set.size());
  walk<ovx::TextOpLogRecord>(set.data(), set.size());
  walk<ovx::RangedOpLogRecord>(set.data(), set.size());
  return 0;
}
