// Feeds fuzz bytes to the realtime event record parser. Byte 0 picks the
// layout (0-3), bytes 1-2 the output area's capacity (u16, 0 = 65536); the
// rest is the panel's answer. Answer and area are exact-size heap blocks so
// any access past them is caught; the result is checked against the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dorn/dorn_rtlog_format.h"
#include "runtime/log.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_rtlog: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ovx::setLogLevel(ovx::LogLevel::Error);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const int kind = data[0] & 3;
  int capacity = data[1] | (data[2] << 8);
  if (capacity == 0) capacity = 65536;
  const size_t n = size - 3;
  std::unique_ptr<uint8_t[]> answer(new uint8_t[n > 0 ? n : 1]);
  if (n > 0) std::memcpy(answer.get(), data + 3, n);
  std::unique_ptr<char[]> out(new char[static_cast<size_t>(capacity)]);
  std::memset(out.get(), 'X', static_cast<size_t>(capacity));

  const int count =
      ovx::formatRtLogRecords(kind, answer.get(), static_cast<int>(n), out.get(), capacity);
  const size_t record = static_cast<size_t>(ovx::rtLogRecordSize(kind));
  if (n % record != 0) {
    if (count != ovx::kRtLogPartialRecord) fail("partial answer accepted");
    return 0;
  }
  if (count != static_cast<int>(n / record)) fail("wrong record count");
  const void* end = std::memchr(out.get(), 0, static_cast<size_t>(capacity));
  if (end == nullptr) fail("area not terminated");
  // Every line ends with CR LF unless cut at the area's end.
  const size_t len = static_cast<size_t>(static_cast<const char*>(end) - out.get());
  if (len + 1 < static_cast<size_t>(capacity) && len >= 2 &&
      std::memcmp(out.get() + len - 2, "\r\n", 2) != 0)
    fail("uncut text does not end with CR LF");
  return 0;
}
