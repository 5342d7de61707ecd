// Answers whose form the terminal chooses: the capture image (bare or with
// its head) and the mobile-attendance data sets (one or two parts), read
// into a caller buffer of fuzzed capacity that is exactly that big.
//
// Input: u16 capacity, then the answer bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standalone/api/api_answer_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int capacity = data[0] | (data[1] << 8);
  const uint8_t* answer = data + 2;
  const auto n = static_cast<int32_t>(size - 2);
  // The answer in a buffer of its own size, so any read past it is caught.
  std::vector<uint8_t> held(answer, answer + n);

  int width = 0, height = 0;
  const uint8_t* pixels = nullptr;
  if (ovx::captureImageOf(held.data(), n, &width, &height, &pixels)) {
    uint32_t sum = 0;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) sum += pixels[i];
    if (pixels < held.data() || pixels + count > held.data() + held.size()) std::abort();
    (void)sum;
  }
  for (bool twoParts : {false, true}) {
    std::vector<char> out(static_cast<size_t>(capacity));
    int length = -1;
    uint64_t needed = 0;
    const int r = ovx::mobileAnswerOf(twoParts, held.data(), n, out.data(), capacity, &length,
                                      &needed);
    if (r == 1 && (length < 0 || length > capacity)) std::abort();
  }
  return 0;
}
