// Read answers as a panel could send them, decoded into text. Input: two
// bytes of text limit, then the answer bytes (an exact-size heap copy).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dorn/dorn_answer.h"
#include "dorn/tbuffer.h"
#include "runtime/log.h"

namespace {

const char kTables[] =
    "user=1,CardNo=i1,Pin=i2,Password=s3,Name=S4\n"
    "blobs=2,Id=i1,Tag=b2,Blob=B3,Odd=t4,Again=i1\n"
    "fileopt=1\n";

}  // namespace

// Refusals are logged at error level; keep the run quiet and fast.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ovx::setLogLevel(static_cast<ovx::LogLevel>(static_cast<int>(ovx::LogLevel::Error) + 1));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const size_t limit = static_cast<size_t>(data[0]) | (static_cast<size_t>(data[1]) << 8);
  std::vector<uint8_t> answer(data + 2, data + size);
  ovx::TBufferPtr out(ovx::createRamBuffer(0));
  if (!out) return 0;
  ovx::AnswerText text;
  text.out = out.get();
  text.limit = limit;
  const int records = ovx::decodeAnswer(kTables, answer.empty() ? nullptr : answer.data(),
                                        answer.size(), &text);
  // What was kept is exactly the text while it fits, and never more than the limit.
  const size_t kept = ovx::usedOfBuffer(out.get());
  if (kept > limit) std::abort();
  if (records >= 0 && text.length <= limit && kept != text.length) std::abort();
  return 0;
}
