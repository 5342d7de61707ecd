/*
 * Builds and takes apart the bytes of the panel link. buildFrame() writes the layout that
 * FrameReader and parseDatagram() read back, the first from a stream that may split frames
 * anywhere, the second from one complete datagram. Both hand over a frame with a bad checksum too,
 * with crcOk false, so the caller must check that flag. Apart from the stream buffer in each
 * FrameReader, the only lasting state is the checksum tables and the LZO start-up result, each set
 * up on first use.
 */
#include "panel_codec.h"

#include <lzo/lzo1x.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace ovx::sim {

namespace {

// Precomputes the eight shift steps for each byte value, so that panelCrc16() needs one lookup per
// byte. Entry 1, for example, becomes 0xA001 after the first step and 0xC0C1 after the eighth.
std::array<uint16_t, 256> makeCrc16Table() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : (c >> 1);
    t[i] = c;
  }
  return t;
}

std::array<uint32_t, 256> makeCrc32Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    t[i] = c;
  }
  return t;
}

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The caller must have made sure that all len + 8 bytes are present. A wrong tail or a second byte
// other than 1 counts as a bad checksum.
bool frameCrcOk(const uint8_t* f, size_t len) {
  const uint16_t want = getU16(f + 5 + len);
  return panelCrc16(f + 1, len + 4) == want && f[7 + len] == kFrameTail && f[1] == 0x01;
}

}  // namespace

uint16_t panelCrc16(const uint8_t* data, size_t n) {
  static const auto table = makeCrc16Table();
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
  return crc;
}

uint32_t panelCrc32(const uint8_t* data, size_t n) {
  static const auto table = makeCrc32Table();
  if (n == 0) return 0;
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
  return ~crc;
}

std::string base64Encode(const uint8_t* data, size_t n) {
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  for (size_t i = 0; i < n; i += 3) {
    const uint32_t b0 = data[i];
    const uint32_t b1 = i + 1 < n ? data[i + 1] : 0;
    const uint32_t b2 = i + 2 < n ? data[i + 2] : 0;
    // Missing bytes count as zero and their characters become '='. The single byte 0x4D gives
    // 0x4D0000, then the indexes 19 and 16, so "TQ==".
    const uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += i + 1 < n ? kB64[(v >> 6) & 63] : '=';
    out += i + 2 < n ? kB64[v & 63] : '=';
  }
  return out;
}

bool base64Decode(const std::string& text, Bytes* out) {
  out->clear();
  uint32_t acc = 0;
  int have = 0;
  int pad = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ') continue;
    int v = 0;
    if (c == '=') {
      ++pad;
    } else {
      v = b64Value(c);
      // Once a '=' has been seen, any further alphabet character fails, so padding can only stand
      // at the end.
      if (v < 0 || pad > 0) return false;
    }
    // A '=' adds six zero bits to keep the group whole, and pad then tells how many bytes to leave
    // out: "TQ==" yields 0x4D alone.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    if (++have == 4) {
      out->push_back(static_cast<uint8_t>(acc >> 16));
      if (pad < 2) out->push_back(static_cast<uint8_t>(acc >> 8));
      if (pad < 1) out->push_back(static_cast<uint8_t>(acc));
      acc = 0;
      have = 0;
    }
  }
  return true;
}

uint32_t deviceTime(int year, int month, int day, int hour, int minute, int second) {
  const uint32_t y = static_cast<uint32_t>(year % 100);
  // 2024-03-15 12:30:45 gives (24 * 12 + 2) * 31 + 14 = 9004 days and 777990645 seconds in all.
  // The last second of year 99 still fits in 32 bits.
  const uint32_t days = (y * 12 + static_cast<uint32_t>(month - 1)) * 31 + static_cast<uint32_t>(day - 1);
  return days * 86400u + static_cast<uint32_t>(hour * 3600 + minute * 60 + second);
}

uint32_t deviceTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return deviceTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool parseDeviceTime(const std::string& text, uint32_t* out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  // The final %c catches trailing text: a "Z" after the seconds makes seven conversions instead of
  // six, and the text is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
  if (y < 2000 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 ||
      mi < 0 || s < 0)
    return false;
  *out = deviceTime(y, mo, d, h, mi, s);
  return true;
}

// The length field has 16 bits, so the payload must not exceed 65535 bytes. An empty one gives an
// 8-byte frame.
Bytes buildFrame(uint8_t command, const Bytes& payload) {
  Bytes f;
  f.reserve(payload.size() + kFrameOverhead);
  f.push_back(kFrameHead);
  f.push_back(0x01);
  f.push_back(command);
  putU16(f, static_cast<uint16_t>(payload.size()));
  f.insert(f.end(), payload.begin(), payload.end());
  putU16(f, panelCrc16(f.data() + 1, payload.size() + 4));
  f.push_back(kFrameTail);
  return f;
}

void FrameReader::feed(const uint8_t* data, size_t n) { buf_.insert(buf_.end(), data, data + n); }

// Takes out one frame per call, so callers repeat it after each feed() until it returns false. An
// incomplete frame stays buffered for the next feed().
bool FrameReader::next(ParsedFrame* out) {
  size_t skip = 0;
  while (skip < buf_.size() && buf_[skip] != kFrameHead) ++skip;
  if (skip > 0) buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(skip));
  // Five bytes reach to the end of the length field, which must be there before it can be read.
  if (buf_.size() < 5) return false;
  const size_t len = getU16(buf_.data() + 3);
  const size_t total = len + kFrameOverhead;
  if (buf_.size() < total) return false;
  out->command = buf_[2];
  out->crcOk = frameCrcOk(buf_.data(), len);
  out->payload.assign(buf_.begin() + 5, buf_.begin() + 5 + static_cast<std::ptrdiff_t>(len));
  out->bytes.assign(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(total));
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(total));
  return true;
}

bool parseDatagram(const uint8_t* data, size_t n, ParsedFrame* out) {
  if (n < kFrameOverhead || data[0] != kFrameHead) return false;
  const size_t len = getU16(data + 3);
  if (len + kFrameOverhead != n) return false;
  out->command = data[2];
  out->crcOk = frameCrcOk(data, len);
  out->payload.assign(data + 5, data + 5 + len);
  out->bytes.assign(data, data + n);
  return true;
}

Bytes lzoCompress(const Bytes& in) {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = lzo_init() == LZO_E_OK; });
  if (!ready || in.empty()) return {};
  // LZO's worst-case growth for data that does not compress: 1600 bytes need 1600 + 100 + 67 =
  // 1767. The compressor does not check the output size, so a smaller buffer could be overrun.
  Bytes out(in.size() + in.size() / 16 + 64 + 3);
  std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
  lzo_uint outLen = out.size();
  if (lzo1x_1_compress(in.data(), in.size(), out.data(), &outLen, work.data()) != LZO_E_OK) return {};
  out.resize(outLen);
  return out;
}

}  // namespace ovx::sim
