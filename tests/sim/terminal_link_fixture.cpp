#include "terminal_link_fixture.h"

#include <arpa/inet.h>
#include <lzo/lzo1x.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>

namespace ovx::test::term {

namespace {

const char kFixtureData[] =
    "[terminal]\n"
    "firmware=Ver 6.60 Apr 28 2015\n"
    "pin_width=9\n"
    "clock=2026-11-03 08:15:00\n"
    "[options]\n"
    "~Platform=PW6000\n"
    "~SerialNumber=SN-TEST-7\n"
    "~ExtendFmt=0\n"
    "~OS=1\n"
    "[users]\n"
    "1|1001|1001|Alice Adler|14|123|4242|1\n"
    "2|1002|1002|Bob Berg|0||5151|1\n"
    "3|1003|1003|Carol Costa|1||6161|2\n"
    "[templates]\n"
    "1|6|1|A1CA53533231000102030405060708090A0B0C0D0E0F\n"
    "2|1|1|A1CA5353323110111213141516171819\n"
    "[attlog]\n"
    "1|2026-11-02 07:55:10|1|0|0\n"
    "1|2026-11-02 08:04:40|1|2|0\n"
    "2|2026-11-02 16:59:59|2|1|0\n"
    "[oplog]\n"
    "1|2026-11-01 09:00:00|6|2|1|0|0|\n";

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Adds even-offset bytes as low halves and odd-offset ones as high halves, folds the carries back
// in and inverts. Bytes 01 02 03 give 0201 + 0003 = 0204, so FDFB; an odd last byte counts as a
// low half.
uint16_t refChecksum(const uint8_t* p, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += (i % 2 == 0) ? p[i] : static_cast<uint64_t>(p[i]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFF);
}

Bytes refPacket(uint16_t command, uint16_t sessionId, uint16_t replyId, const Bytes& data) {
  Bytes p = {static_cast<uint8_t>(command),
             static_cast<uint8_t>(command >> 8),
             0,
             0,
             static_cast<uint8_t>(sessionId),
             static_cast<uint8_t>(sessionId >> 8),
             static_cast<uint8_t>(replyId),
             static_cast<uint8_t>(replyId >> 8)};
  p.insert(p.end(), data.begin(), data.end());
  // The checksum is taken while its own two bytes are still 0. For command 1000 with all else 0,
  // the packet starts E8 03, the sum is 03E8, and 17 FC goes in at offset 2.
  const uint16_t c = refChecksum(p.data(), p.size());
  p[2] = static_cast<uint8_t>(c);
  p[3] = static_cast<uint8_t>(c >> 8);
  return p;
}

uint32_t refHash(const Bytes& b) {
  int64_t h = 0;  // kept to 32 bits by hand
  for (uint8_t c : b) {
    h = ((h << 4) + c) & 0xFFFFFFFF;
    const int64_t g = h & 0xF0000000;
    if (g) {
      h ^= g;
      // Shifting the signed value copies the sign bit down, as a signed 32-bit shift would: g =
      // 80000000 gives FFFFFF80, while g = 10000000 gives just 10.
      const int64_t sg = (g & 0x80000000) ? g - 0x100000000 : g;  // g as a signed 32-bit number
      h ^= (sg >> 24) & 0xFFFFFFFF;
    }
  }
  return static_cast<uint32_t>(h % 0xFEFFFF);
}

// The mask bytes every terminal uses, as the terminal has them.
constexpr uint8_t kMask1 = 0x4F, kMask2 = 0x4B, kMask3 = 0x53;

Bytes refKey(uint32_t key, uint16_t sessionId, uint8_t tick) {
  uint32_t rev = 0;
  for (int i = 0; i < 32; ++i)
    if (key & (1u << i)) rev |= 1u << (31 - i);
  const uint32_t s = rev + sessionId;
  return {static_cast<uint8_t>((s >> 16) ^ kMask1 ^ tick),
          static_cast<uint8_t>((s >> 24) ^ kMask2 ^ tick), tick,
          static_cast<uint8_t>((s >> 8) ^ kMask3 ^ tick)};
}

Bytes le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
Bytes le16(uint16_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
uint32_t rd32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t rd16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
Bytes cstr(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool lzoExpand(const Bytes& in, size_t plainLen, Bytes* out) {
  if (lzo_init() != LZO_E_OK) return false;
  // The decompressor writes at most n bytes and then stores the real length in n. The 16 spare
  // bytes let a result slightly longer than announced come out and fail the length test.
  out->assign(plainLen + 16, 0);
  lzo_uint n = out->size();
  if (lzo1x_decompress_safe(in.data(), in.size(), out->data(), &n, nullptr) != LZO_E_OK)
    return false;
  out->resize(n);
  return n == plainLen;
}

std::string Pkt::text() const {
  size_t n = 0;
  while (n < data.size() && data[n]) ++n;
  return std::string(data.begin(), data.begin() + static_cast<long>(n));
}

TermPeer::TermPeer(bool udp, uint16_t port) : udp_(udp) {
  fd_ = ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On UDP this sends nothing but fixes the partner, so plain send() and recv() work for both
  // kinds. After a failure fd_ is -1, and sendBytes() and receive() give up at once.
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

TermPeer::~TermPeer() {
  if (fd_ >= 0) ::close(fd_);
}

bool TermPeer::sendBytes(const Bytes& b) {
  if (fd_ < 0) return false;
  // Without MSG_NOSIGNAL, sending on a connection the terminal has closed could raise SIGPIPE and
  // end the test program.
  return ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
}

bool TermPeer::sendRaw(const Bytes& packet) {
  if (udp_) return sendBytes(packet);
  Bytes e = {0x50, 0x50, 0x82, 0x7D};
  e = cat(e, le32(static_cast<uint32_t>(packet.size())));
  return sendBytes(cat(e, packet));
}

bool TermPeer::send(uint16_t command, const Bytes& data) {
  return sendRaw(refPacket(command, session, counter, data));
}

// A TCP read may bring just part of the bytes, so it repeats until n are there. The deadline is
// absolute, so slow pieces cannot stretch the wait.
static bool readExact(int fd, uint8_t* p, size_t n, int64_t deadline) {
  size_t got = 0;
  while (got < n) {
    const int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t r = ::recv(fd, p + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

Pkt TermPeer::receive(int timeoutMs) {
  Pkt k;
  if (fd_ < 0) return k;
  const int64_t deadline = nowMs() + timeoutMs;
  Bytes raw;
  if (udp_) {
    pollfd pf{fd_, POLLIN, 0};
    if (::poll(&pf, 1, timeoutMs) <= 0) return k;
    // Larger than any UDP datagram over IPv4, so recv() cannot cut one short.
    raw.resize(70000);
    const ssize_t r = ::recv(fd_, raw.data(), raw.size(), 0);
    if (r < 8) return k;
    raw.resize(static_cast<size_t>(r));
  } else {
    uint8_t head[8];
    if (!readExact(fd_, head, 8, deadline)) return k;
    if (std::memcmp(head, "\x50\x50\x82\x7D", 4) != 0) return k;
    const uint32_t n = rd32(head + 4);
    if (n < 8 || n > (1u << 20)) return k;
    raw.resize(n);
    if (!readExact(fd_, raw.data(), n, deadline)) return k;
  }
  k.got = true;
  k.raw = raw;
  k.cmd = rd16(&raw[0]);
  k.sid = rd16(&raw[4]);
  k.rid = rd16(&raw[6]);
  k.data.assign(raw.begin() + 8, raw.end());
  // The sum is taken over a copy with the checksum field zeroed, so `raw` keeps the bytes as
  // received. A mismatch does not drop the packet: `got` stays true and the caller looks at
  // checksumOk.
  Bytes z = raw;
  z[2] = z[3] = 0;
  k.checksumOk = refChecksum(z.data(), z.size()) == rd16(&raw[2]);
  return k;
}

bool TermPeer::closedByTerminal(int timeoutMs) {
  const int64_t deadline = nowMs() + timeoutMs;
  uint8_t b[4096];
  while (nowMs() < deadline) {
    pollfd pf{fd_, POLLIN, 0};
    if (::poll(&pf, 1, static_cast<int>(deadline - nowMs())) <= 0) return false;
    const ssize_t r = ::recv(fd_, b, sizeof b, 0);
    // Bytes still arriving are dropped until recv() gives 0, the orderly close; a connection reset
    // counts as closed too.
    if (r == 0) return true;
    if (r < 0) return errno == ECONNRESET;
  }
  return false;
}

Pkt TermPeer::exchange(uint16_t command, const Bytes& data, int timeoutMs) {
  // One deadline covers the whole exchange, so events and stale replies do not restart the wait.
  const int64_t deadline = nowMs() + timeoutMs;
  if (!send(command, data)) return Pkt();
  for (;;) {
    const int64_t left = deadline - nowMs();
    if (left <= 0) return Pkt();
    Pkt k = receive(static_cast<int>(left));
    if (!k.got) return k;
    if (k.cmd == kRegEvent) {
      events.push_back(k);
      continue;
    }
    if (k.rid != counter) continue;
    // Advances only on a match: after a timeout the next request goes out with the same reply id.
    ++counter;
    return k;
  }
}

Pkt TermPeer::connect() {
  session = 0;
  counter = 0;
  Pkt k = exchange(kConnect, cstr("client=phone"));
  // kUnauth brings a session id too, and authenticate() needs it to build the key.
  if (k.got && (k.cmd == kOk || k.cmd == kUnauth)) {
    session = k.sid;
    counter = 1;
  }
  return k;
}

Pkt TermPeer::authenticate(uint32_t key) {
  return exchange(kAuth, refKey(key, session, 0x37));
}

BlockRead TermPeer::readBlocks(uint16_t command, const Bytes& data, int timeoutMs) {
  BlockRead r;
  // Saved first because exchange() advances the counter, while the blocks carry the reply id of
  // the request.
  const uint16_t rid = counter;
  r.first = exchange(command, data, timeoutMs);
  if (!r.first.got || r.first.cmd != kPrepare || r.first.data.size() < 8) return r;
  r.total = rd32(r.first.data.data());
  r.blockSize = rd32(&r.first.data[4]);
  if (r.blockSize == 0) return r;
  // Rounds up: 2500 bytes in blocks of 1024 are 3 blocks. The session field of a data packet holds
  // the block index, so index 2 lands at offset 2048.
  const uint32_t count = (r.total + r.blockSize - 1) / r.blockSize;
  r.data.assign(r.total, 0);
  std::map<uint16_t, bool> seen;
  bool good = true;
  const int64_t deadline = nowMs() + timeoutMs;
  while (nowMs() < deadline) {
    Pkt k = receive(static_cast<int>(std::max<int64_t>(1, deadline - nowMs())));
    if (!k.got) break;
    if (k.rid != rid) continue;
    if (k.cmd == kOk) {
      r.end = k;
      break;
    }
    if (k.cmd != kData) continue;
    r.blocks.push_back(k);
    const size_t at = static_cast<size_t>(k.sid) * r.blockSize;
    if (!k.checksumOk || k.sid >= count || at + k.data.size() > r.total) {
      good = false;
      continue;
    }
    std::memcpy(&r.data[at], k.data.data(), k.data.size());
    // Keyed by index, so a block sent twice counts once.
    seen[k.sid] = true;
  }
  r.allBlocks = good && seen.size() == count;
  return r;
}

bool TermPeer::readBuffered(uint16_t command, const Bytes& params, size_t range, Bytes* out,
                            Pkt* query, std::string* why) {
  Bytes q = {1, static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8)};
  Bytes p = params;
  if (p.size() < 8) p.resize(8, 0);
  q = cat(q, p);
  *query = exchange(kQuery, q);
  if (!query->got || query->cmd != kOk || query->data.size() < 13) {
    *why = "query not accepted";
    return false;
  }
  const bool compressed = query->data[0] != 0;
  const uint32_t transfer = rd32(&query->data[1]), full = rd32(&query->data[5]),
                 hash = rd32(&query->data[9]);
  Bytes copy;
  for (uint32_t at = 0; at < transfer;) {
    // The last range is cut to what is left: 2500 bytes in ranges of 1024 are asked for as 1024,
    // 1024 and 452. `range` must be above 0, or `at` would not move.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(range, transfer - at));
    const uint16_t rid = counter;
    Pkt k = exchange(kRead, cat(le32(at), le32(n)));
    if (!k.got) {
      *why = "no answer to a range";
      return false;
    }
    if (k.cmd == kData) {  // the range inline
      copy = cat(copy, k.data);
    } else if (k.cmd == kPrepare) {
      const uint32_t bs = rd32(&k.data[4]);
      Bytes part(n, 0);
      size_t got = 0;
      for (;;) {
        Pkt b = receive(2000);
        if (!b.got || b.rid != rid) {
          *why = "block stream broken";
          return false;
        }
        if (b.cmd == kOk) break;
        if (!b.checksumOk || static_cast<size_t>(b.sid) * bs + b.data.size() > n) {
          *why = "bad block";
          return false;
        }
        std::memcpy(&part[static_cast<size_t>(b.sid) * bs], b.data.data(), b.data.size());
        got += b.data.size();
      }
      if (got != n) {
        *why = "range incomplete";
        return false;
      }
      copy = cat(copy, part);
    } else {
      *why = "range refused";
      return false;
    }
    at += n;
  }
  // The hash covers the bytes as transferred, so it is checked before any expansion.
  if (refHash(copy) != hash) {
    *why = "hash mismatch";
    return false;
  }
  if (!compressed) {
    *out = copy;
  } else if (!lzoExpand(copy, full, out)) {
    *why = "expansion failed";
    return false;
  }
  Pkt f = exchange(kFree);
  if (f.cmd != kOk) {
    *why = "free refused";
    return false;
  }
  return out->size() == full;
}

void TerminalFixture::SetUp() {
  std::string error;
  ASSERT_TRUE(sim.loadData(kFixtureData, &error)) << error;
  ovx::sim::TerminalSimOptions o;
  o.udpPort = 0;
  ASSERT_TRUE(sim.start(o, &error)) << error;
}

// GoogleTest calls this even after a fatal failure in SetUp(), so stop() can also meet a simulator
// that did not start.
void TerminalFixture::TearDown() {
  sim.stop();
}

}  // namespace ovx::test::term
