#include "terminal_codec.h"

#include <lzo/lzo1x.h>

#include <cstring>
#include <mutex>

namespace ovx::sim::term {

void appendU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void appendU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void appendText(Bytes& b, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

std::string fieldText(const uint8_t* p, size_t width) {
  if (p == nullptr || width == 0) return std::string();
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

uint32_t onesSum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < n; i += 2) {
    sum += getU16(p + i);
    // Folds once the top bit is set, so adding the next 16-bit word cannot overflow 32 bits.
    if (sum & 0x80000000u) sum = (sum & 0xFFFF) + (sum >> 16);
  }
  // An odd last byte counts as the low half of a word whose high byte is zero.
  if (i < n) sum += p[i];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return sum;
}

uint16_t packetChecksum(const uint8_t* p, size_t n) {
  return static_cast<uint16_t>(~onesSum(p, n));
}

Bytes buildPacket(uint16_t command, uint16_t sessionId, uint16_t replyId, const uint8_t* data,
                  size_t len) {
  Bytes b(kHeaderSize + len);
  putU16(&b[0], command);
  putU16(&b[4], sessionId);
  putU16(&b[6], replyId);
  if (len) std::memcpy(&b[kHeaderSize], data, len);
  putU16(&b[2], packetChecksum(b.data(), b.size()));
  return b;
}

bool parsePacket(const uint8_t* p, size_t n, Header* h, bool* ok) {
  if (n < kHeaderSize) return false;
  h->command = getU16(p);
  h->checksum = getU16(p + 2);
  h->sessionId = getU16(p + 4);
  h->replyId = getU16(p + 6);
  Bytes copy(p, p + n);
  copy[2] = copy[3] = 0;
  *ok = packetChecksum(copy.data(), copy.size()) == h->checksum;
  return true;
}

void setReplyId(Bytes& packet, uint16_t replyId) {
  if (packet.size() < kHeaderSize) return;
  putU16(&packet[6], replyId);
  packet[2] = packet[3] = 0;
  putU16(&packet[2], packetChecksum(packet.data(), packet.size()));
}

Bytes envelope(const Bytes& packet) {
  Bytes b(kEnvelopeSize + packet.size());
  std::memcpy(b.data(), kEnvelopeMagic, 4);
  putU32(&b[4], static_cast<uint32_t>(packet.size()));
  if (!packet.empty()) std::memcpy(&b[kEnvelopeSize], packet.data(), packet.size());
  return b;
}

static_assert((-64 >> 4) == -4, "arithmetic right shift of negative values");

// Per byte: t = (h << 4) + byte, g = its top nibble, h = t ^ g ^ (g as a
// signed number >> 24). The loop carries h << 4, one step shorter per byte:
// (t << 4) ^ (g as signed >> 20).
uint32_t dataHash(const uint8_t* p, size_t n) {
  if (n == 0) return 0;
  uint32_t s = 0;
  // Stops before the last byte, whose step needs h itself and not h << 4. Bytes 01 02 give s =
  // 0x10, then t = 0x12 and a hash of 18.
  for (size_t i = 0; i + 1 < n; ++i) {
    const uint32_t t = s + p[i];
    s = (t << 4) ^ static_cast<uint32_t>(static_cast<int32_t>(t & 0xF0000000u) >> 20);
  }
  const uint32_t t = s + p[n - 1];
  const uint32_t g = t & 0xF0000000u;
  const uint32_t h = t ^ g ^ static_cast<uint32_t>(static_cast<int32_t>(g) >> 24);
  return h % 0xFEFFFFu;
}

bool lzoCompress(const uint8_t* p, size_t n, Bytes* out) {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = lzo_init() == LZO_E_OK; });
  if (!ready) return false;
  out->resize(n + n / 16 + 64 + 3);
  std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  lzo_uint outLen = out->size();
  if (lzo1x_1_compress(p, n, out->data(), &outLen, work.data()) != LZO_E_OK) return false;
  out->resize(outLen);
  return true;
}

}  // namespace ovx::sim::term
