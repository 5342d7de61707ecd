#include "runtime/xor_mask.h"

#include <array>
#include <cstring>

namespace ovx {
namespace {

constexpr std::size_t kMaskPeriod = 128;

constexpr std::array<std::uint8_t, kMaskPeriod> makeMask() {
  std::array<std::uint8_t, kMaskPeriod> m{};
  for (std::size_t i = 0; i < kMaskPeriod; ++i) m[i] = static_cast<std::uint8_t>(i);
  return m;
}

constexpr auto kMask = makeMask();

// 16-byte lanes (GCC/Clang vector extension; scalar code where the target
// has no vector unit). memcpy keeps the accesses free of alignment and
// aliasing assumptions.
typedef std::uint8_t Lane __attribute__((vector_size(16)));

inline void xorLane(std::uint8_t* buf, const std::uint8_t* pattern) {
  Lane a;
  Lane b;
  std::memcpy(&a, buf, sizeof a);
  std::memcpy(&b, pattern, sizeof b);
  a ^= b;
  std::memcpy(buf, &a, sizeof a);
}

// buf[i] ^= pattern[i] for i < len.
inline void xorBlock(std::uint8_t* buf, const std::uint8_t* pattern, std::size_t len) {
  std::size_t i = 0;
  for (; len - i >= 4 * sizeof(Lane); i += 4 * sizeof(Lane)) {
    xorLane(buf + i, pattern + i);
    xorLane(buf + i + 16, pattern + i + 16);
    xorLane(buf + i + 32, pattern + i + 32);
    xorLane(buf + i + 48, pattern + i + 48);
  }
  for (; len - i >= sizeof(Lane); i += sizeof(Lane)) xorLane(buf + i, pattern + i);
  for (; i < len; ++i) buf[i] ^= pattern[i];
}

// Repeats a short key into one block so the pass runs over long strides.
constexpr std::size_t kMinStride = 1024;

}  // namespace

void xorPositionMask(std::uint8_t* buf, std::size_t len) {
  if (buf == nullptr) return;
  std::size_t done = 0;
  while (len - done >= kMaskPeriod) {
    xorBlock(buf + done, kMask.data(), kMaskPeriod);
    done += kMaskPeriod;
  }
  xorBlock(buf + done, kMask.data(), len - done);
}

void xorKey(std::uint8_t* buf, std::size_t len, const std::uint8_t* key, std::size_t keyLen) {
  if (buf == nullptr || key == nullptr || keyLen == 0 || len == 0) return;
  if (len <= kMinStride || keyLen >= kMinStride) {
    // Short buffers: not worth expanding the key. Long keys: stride by the key.
    for (std::size_t done = 0; done < len; done += keyLen) {
      xorBlock(buf + done, key, len - done < keyLen ? len - done : keyLen);
    }
    return;
  }
  std::uint8_t expanded[kMinStride + kMinStride];
  const std::size_t stride = (kMinStride + keyLen - 1) / keyLen * keyLen;  // < 2 * kMinStride
  for (std::size_t off = 0; off < stride; off += keyLen) std::memcpy(expanded + off, key, keyLen);
  std::size_t done = 0;
  while (len - done >= stride) {
    xorBlock(buf + done, expanded, stride);
    done += stride;
  }
  xorBlock(buf + done, expanded, len - done);
}

}  // namespace ovx
