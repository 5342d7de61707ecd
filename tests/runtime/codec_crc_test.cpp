/*
 * Checks CRC-16 and CRC-32 against known check values, against runs cut in two and against slow
 * bitwise versions kept here. Both the C entry points and the library's own functions are covered.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ovx/codec.h"
#include "runtime/crc.h"

namespace ovx {
namespace {

// Bit-by-bit references, independent of the table code.
std::uint16_t refCrc16(const std::uint8_t* p, std::size_t n) {
  // Bits are taken lowest first, so 0xA001 is the polynomial 0x8005 reversed. The value starts at
  // 0 and is not inverted at the end.
  std::uint16_t c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001) : c >> 1;
  }
  return c;
}

std::uint32_t refCrc32(const std::uint8_t* p, std::size_t n) {
  // Starting from all ones and inverting at the end makes an empty run give 0.
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

const char kDigits[] = "123456789";

TEST(Crc, CheckValuesOfNineDigitsAndEmptyRun) {
  EXPECT_EQ(crc16(kDigits, 9), 0xBB3D);
  EXPECT_EQ(crc32(kDigits, 9), 0xCBF43926u);
  EXPECT_EQ(crc16(kDigits, 0), 0);
  EXPECT_EQ(crc32(kDigits, 0), 0u);
  // The C entry points give the same.
  EXPECT_EQ(::crc16(kDigits, 9), 0xBB3D);
  EXPECT_EQ(::crc32(kDigits, 9), 0xCBF43926u);
  EXPECT_EQ(::crc16i(0, kDigits, 9), 0xBB3D);
  EXPECT_EQ(::crc32(kDigits, 0), 0u);
  // A null pointer or a negative length gives 0 instead of a read.
  EXPECT_EQ(::crc32(nullptr, 5), 0u);
  EXPECT_EQ(::crc16(kDigits, -1), 0);
}

TEST(Crc, Crc16ByteAndContinuationMatchWholeRun) {
  std::uint16_t c = 0;
  for (int i = 0; i < 9; ++i) c = ::crc16_byte(c, static_cast<unsigned char>(kDigits[i]));
  EXPECT_EQ(c, 0xBB3D);
  for (std::size_t split = 0; split <= 9; ++split) {
    // Both continuations take the finished CRC of the first part; splits 0 and 9 make one part
    // empty.
    EXPECT_EQ(crc16i(crc16(kDigits, split), kDigits + split, 9 - split), 0xBB3D) << split;
    EXPECT_EQ(crc32Update(crc32Update(0, kDigits, split), kDigits + split, 9 - split), 0xCBF43926u)
        << split;
  }
}

TEST(Crc, MatchBitwiseReferenceAtEveryLengthAndAlignment) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> buf(300);
  for (auto& b : buf) b = static_cast<std::uint8_t>(rng());
  // Offsets 0 to 3 cover each alignment within a 4-byte word. Lengths go up singly to 40, then in
  // steps of 37.
  for (std::size_t off = 0; off < 4; ++off) {
    for (std::size_t n = 0; n + off <= buf.size(); n += (n < 40 ? 1 : 37)) {
      const std::uint8_t* p = buf.data() + off;
      ASSERT_EQ(crc16(p, n), refCrc16(p, n)) << off << "/" << n;
      ASSERT_EQ(crc32(p, n), n ? refCrc32(p, n) : 0u) << off << "/" << n;
    }
  }
}

}  // namespace
}  // namespace ovx
