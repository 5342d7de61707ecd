/*
 * Encodes and decodes Base64 with two tables drawn from one alphabet string, so the two directions
 * cannot disagree. The encoder checks the whole output size before it writes. The decoder walks
 * the text once, classifies each character through its table, gathers four symbols into a 24-bit
 * group and checks the room group by group.
 */
#include "runtime/base64.h"

#include <array>

namespace ovx {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The three markers lie outside the symbol values 0 to 63, so a single lookup classifies a
// character.
constexpr std::int8_t kSkip = -2;
constexpr std::int8_t kIllegal = -1;
constexpr std::int8_t kPad = 64;

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = kIllegal;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  t['='] = kPad;
  t['\r'] = kSkip;
  t['\n'] = kSkip;
  t[' '] = kSkip;
  return t;
}

constexpr auto kDecode = makeDecodeTable();

}  // namespace

long base64Encode(const std::uint8_t* in, std::size_t len, char* out, std::size_t outCap) {
  if (out == nullptr || (in == nullptr && len > 0)) return kCodecNoRoom;
  const std::size_t need = base64EncodedLength(len);
  // The first test catches a len so large that the size formula would wrap round to a small number
  // and pass the second.
  if (len > (static_cast<std::size_t>(-1) - 3) / 4 * 3 || outCap < need + 1) return kCodecNoRoom;
  std::size_t o = 0;
  std::size_t i = 0;
  for (; len - i >= 3; i += 3) {
    const std::uint32_t v = static_cast<std::uint32_t>(in[i]) << 16 |
                            static_cast<std::uint32_t>(in[i + 1]) << 8 | in[i + 2];
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  // One leftover byte gives two symbols and two pads, two bytes give three and one: the single
  // byte 0x4D becomes "TQ==".
  if (len - i > 0) {
    const bool two = len - i == 2;
    const std::uint32_t v = static_cast<std::uint32_t>(in[i]) << 16 |
                            (two ? static_cast<std::uint32_t>(in[i + 1]) << 8 : 0u);
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = two ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  out[o] = '\0';
  return static_cast<long>(o);
}

long base64Decode(const char* text, std::uint8_t* out, std::size_t outCap) {
  if (text == nullptr || (out == nullptr && outCap > 0)) return kCodecIllegalChar;
  std::size_t written = 0;
  std::uint32_t group = 0;
  int symbols = 0;
  int pads = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const std::int8_t v = kDecode[static_cast<unsigned char>(*p)];
    if (v == kSkip) continue;
    if (v == kIllegal) return kCodecIllegalChar;
    if (v == kPad) ++pads;
    group = group << 6 | (v == kPad ? 0u : static_cast<std::uint32_t>(v));
    if (++symbols < 4) continue;
    // Pads are counted wherever they stand in the group. "TQ==" makes the group 0x4D0000 with two
    // pads, so n is 1 and just 0x4D is written.
    const std::size_t n = pads >= 3 ? 0 : static_cast<std::size_t>(3 - pads);
    if (outCap - written < n) return kCodecNoRoom;
    for (std::size_t k = 0; k < n; ++k) out[written++] = static_cast<std::uint8_t>(group >> (16 - 8 * k));
    group = 0;
    symbols = 0;
    pads = 0;
  }
  return static_cast<long>(written);
}

}  // namespace ovx
