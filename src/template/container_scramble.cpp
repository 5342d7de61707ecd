// The container scrambler: every byte XORed with a 10-byte key taken from the
// header's bytes 8-17, which then travel transformed.
#include <cstring>

#include "runtime/log.h"
#include "template/container.h"

namespace ovx::tpl {
namespace {

constexpr char kMagic[6] = {'T', 'L', 'K', 'V', '5', '8'};
constexpr size_t kKeyAt = 8, kKeyLen = 10;

// Derives the mask for key byte i from the plain byte before it. For i = 3 and previous = 0x10, s
// is 19, 19 % 5 is 4, and the mask is 23.
uint8_t keyMix(int i, uint8_t previous) {
  const int s = i ^ previous;
  return static_cast<uint8_t>((s + s % 5) & 0xFF);
}

}  // namespace

bool hasContainerMagic(const uint8_t* c, size_t cap) {
  return c != nullptr && cap >= sizeof kMagic && std::memcmp(c, kMagic, sizeof kMagic) == 0;
}

size_t containerLength(const uint8_t* c, size_t cap) {
  if (c == nullptr || cap < 10) return 0;
  return static_cast<size_t>((c[8] << 8) | c[9]);
}

int encodeContainer(uint8_t* c, size_t cap) {
  if (cap < kContainerHeader || !hasContainerMagic(c, cap)) return 0;
  const size_t len = containerLength(c, cap);
  // Below the decoder's floor a scrambled container could never be read back.
  if (len < kMinScrambled || len > kMaxScrambled || len > cap) return 0;
  uint8_t key[kKeyLen];
  // Saved first because the loop below also XORs the header bytes that hold the key.
  std::memcpy(key, c + kKeyAt, kKeyLen);
  for (size_t i = 0; i < len; ++i) c[i] ^= key[i % kKeyLen];
  uint8_t mixed[kKeyLen];
  std::memcpy(mixed, key, kKeyLen);
  // Starting at 2 leaves the first two key bytes as they are. They are header bytes 8 and 9, the
  // total length, which the decoder needs before it has the key.
  for (int i = 2; i < static_cast<int>(kKeyLen); ++i) mixed[i] ^= keyMix(i, key[i - 1]);
  std::memcpy(c + kKeyAt, mixed, kKeyLen);
  return 1;
}

int decodeContainer(uint8_t* c, size_t cap) {
  if (c == nullptr || cap < kContainerHeader) return 0;
  // A plain container counts as success, so callers may decode without knowing which form they
  // hold.
  if (hasContainerMagic(c, cap)) {
    OVX_LOGD("no need decode,[%x][%x][%x][%x]\n", c[5], c[6], c[7], c[8]);
    return 1;
  }
  const size_t len = containerLength(c, cap);
  if (len < kMinScrambled || len > kMaxScrambled || len > cap) return 0;
  uint8_t key[kKeyLen];
  std::memcpy(key, c + kKeyAt, kKeyLen);
  // Must run upwards: each step needs key[i - 1] already restored to its plain value.
  for (int i = 2; i < static_cast<int>(kKeyLen); ++i) key[i] ^= keyMix(i, key[i - 1]);
  uint8_t head[sizeof kMagic];
  std::memcpy(head, c, sizeof head);
  // Only the magic is decoded at first, so foreign data can be put back from six saved bytes.
  for (size_t i = 0; i < sizeof kMagic; ++i) c[i] ^= key[i % kKeyLen];
  if (!hasContainerMagic(c, cap)) {
    std::memcpy(c, head, sizeof head);  // not ours: leave it as it came
    return 0;
  }
  for (size_t i = sizeof kMagic; i < len; ++i) c[i] ^= key[i % kKeyLen];
  // The loop has XORed the key area too, so the recovered key is written over it to restore header
  // bytes 8-17.
  std::memcpy(c + kKeyAt, key, kKeyLen);
  return 1;
}

}  // namespace ovx::tpl
