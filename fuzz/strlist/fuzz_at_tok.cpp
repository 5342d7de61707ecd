// The comma tokenizer over any text: the first byte picks the sequence of
// token readers; the loop ends with the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/text_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const uint8_t plan = data[0];
  // The text, zero-terminated, in a block of its exact size.
  char* text = static_cast<char*>(std::malloc(size));
  std::memcpy(text, data + 1, size - 1);
  text[size - 1] = '\0';
  char* cur = text;
  if (plan & 1) ovx::atTokStart(&cur);
  if (plan & 2) ovx::atTokStartByToken(&cur, static_cast<char>(plan));
  int count = 0;
  ovx::atTokCharCounter(text, ',', &count);
  for (int step = 0; step < 4096 && ovx::atTokHasMore(&cur); ++step) {
    int v = 0;
    char b = 0;
    char* s = nullptr;
    switch (((plan >> 2) + step) & 3) {
      case 0: ovx::atTokNextInt(&cur, &v); break;
      case 1: ovx::atTokNextHexInt(&cur, &v); break;
      case 2: ovx::atTokNextBool(&cur, &b); break;
      default:
        if (ovx::atTokNextStr(&cur, &s) == 0 && (s < text || s >= text + size)) __builtin_trap();
        break;
    }
    if (cur != nullptr && (cur < text || cur > text + size - 1)) __builtin_trap();
  }
  std::free(text);
  return 0;
}
