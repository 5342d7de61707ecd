#include "terminal_secret.h"

#include <vector>

namespace ovx::sim::term {

namespace {

uint32_t reversed(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i, v >>= 1) r = (r << 1) | (v & 1u);
  return r;
}

int upperHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::array<uint8_t, 4> commKey(uint32_t password, uint16_t sessionId, uint8_t tick) {
  const uint32_t s = reversed(password) + sessionId;
  const auto byte = [s](int i) { return static_cast<uint8_t>(s >> (8 * i)); };
  return {static_cast<uint8_t>(byte(2) ^ kKeyMask1 ^ tick),
          static_cast<uint8_t>(byte(3) ^ kKeyMask2 ^ tick), tick,
          static_cast<uint8_t>(byte(1) ^ kKeyMask3 ^ tick)};
}

bool commKeyMatches(uint32_t password, uint16_t sessionId, const uint8_t* key, size_t n) {
  if (key == nullptr || n < 4) return false;
  const auto want = commKey(password, sessionId, key[2]);
  return key[0] == want[0] && key[1] == want[1] && key[3] == want[3];
}

std::string scrambleValue(const std::string& plain, uint8_t seed) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  uint8_t s = seed;
  auto put = [&](uint8_t b) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  put(s);
  for (char c : plain) {
    s = static_cast<uint8_t>(s ^ static_cast<uint8_t>(c));
    put(s);
  }
  return out;
}

bool unscrambleValue(const std::string& hex, std::string* plain) {
  if (hex.size() < 2 || hex.size() % 2) return false;
  std::vector<uint8_t> b;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = upperHexDigit(hex[i]), lo = upperHexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    b.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  std::string out;
  for (size_t k = 0; k + 1 < b.size(); ++k) out += static_cast<char>(b[k] ^ b[k + 1]);
  *plain = out;
  return true;
}

}  // namespace ovx::sim::term
