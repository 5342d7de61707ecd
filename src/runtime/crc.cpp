/*
 * Computes CRC-16 and CRC-32 from constexpr tables, so there is no set-up call and threads can
 * share them. CRC-16 advances one byte per step; CRC-32 takes four at a time and finishes the last
 * one to three singly. Either can run over split data by passing one block's result as the start
 * of the next.
 */
#include "runtime/crc.h"

#include <array>

namespace ovx {
namespace {

constexpr std::array<std::uint16_t, 256> makeCrc16Table() {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    // Eight steps, low bit first, push one byte through the polynomial: index 1 ends as 0xC0C1.
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xA001u : c >> 1;
    t[i] = static_cast<std::uint16_t>(c);
  }
  return t;
}

// Slicing-by-4 tables for CRC-32: table[0] is the classic byte table.
using Crc32Tables = std::array<std::array<std::uint32_t, 256>, 4>;

constexpr Crc32Tables makeCrc32Tables() {
  Crc32Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Each table carries the previous one's entry past one more zero byte. In a block of four, the
    // first byte has three after it and so uses t[3], while the last uses t[0].
    for (int s = 1; s < 4; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFFu];
  }
  return t;
}

constexpr auto kCrc16Table = makeCrc16Table();
constexpr auto kCrc32Tables = makeCrc32Tables();

}  // namespace

std::uint16_t crc16Byte(std::uint16_t crc, std::uint8_t byte) {
  return static_cast<std::uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ byte) & 0xFFu]);
}

std::uint16_t crc16i(std::uint16_t crc, const void* data, std::size_t len) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  unsigned c = crc;
  for (std::size_t i = 0; i < len; ++i) c = (c >> 8) ^ kCrc16Table[(c ^ p[i]) & 0xFFu];
  return static_cast<std::uint16_t>(c);
}

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t len) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Undoes the final complement of the previous call, which is what makes chaining work; a crc of
  // 0 becomes the standard start 0xFFFFFFFF.
  std::uint32_t c = ~crc;
  const auto& t = kCrc32Tables;
  while (len >= 4) {
    // Bytes are combined explicitly, so the result does not depend on
    // alignment or host byte order.
    c ^= static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    c = t[3][c & 0xFFu] ^ t[2][(c >> 8) & 0xFFu] ^ t[1][(c >> 16) & 0xFFu] ^ t[0][c >> 24];
    p += 4;
    len -= 4;
  }
  while (len-- > 0) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFFu];
  return ~c;
}

std::uint32_t crc32(const void* data, std::size_t len) { return len == 0 ? 0 : crc32Update(0, data, len); }

}  // namespace ovx
