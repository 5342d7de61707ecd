#include "standalone/api/api_scramble.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/platform.h"

namespace ovx {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A 48-bit congruential generator (the lrand48 one) whose state belongs to
// the calling thread.
long randomNumber() {
  thread_local bool seeded = false;
  thread_local unsigned short state[3];
  if (!seeded) {
    const uint32_t t = pd_get_ticks();
    const uintptr_t a = reinterpret_cast<uintptr_t>(&seeded);
    state[0] = static_cast<unsigned short>(t);
    state[1] = static_cast<unsigned short>((t >> 16) ^ a);
    state[2] = static_cast<unsigned short>(a >> 16);
    seeded = true;
  }
  return nrand48(state);
}

}  // namespace

std::string scrambleValue(const std::string& value, uint8_t seed) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * (value.size() + 1));
  uint8_t s = seed;
  for (size_t k = 0; k <= value.size(); ++k) {
    if (k > 0) s = static_cast<uint8_t>(s ^ static_cast<uint8_t>(value[k - 1]));
    out.push_back(kDigits[s >> 4]);
    out.push_back(kDigits[s & 0x0F]);
  }
  return out;
}

bool DecodeValue(const char* text, std::string* out) {
  out->clear();
  if (text == nullptr) return false;
  const size_t digits = std::strlen(text);
  if (digits < 2 || digits % 2 != 0) return false;
  std::vector<uint8_t> bytes;
  bytes.reserve(digits / 2);
  for (size_t i = 0; i < digits; i += 2) {
    const int hi = hexValue(text[i]);
    const int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  for (size_t k = 0; k + 1 < bytes.size(); ++k)
    out->push_back(static_cast<char>(bytes[k] ^ bytes[k + 1]));
  return true;
}

uint8_t scrambleSeed() {
  const uint32_t us = (pd_get_ticks() + static_cast<uint32_t>(randomNumber())) * 1000u;
  return static_cast<uint8_t>(us & 0xFF);
}

}  // namespace ovx
