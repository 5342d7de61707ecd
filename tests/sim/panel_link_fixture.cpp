/*
 * Provides the client side for tests that talk to a simulated panel over TCP or UDP.
 * PanelPeer::exchange adds the session prefix, refFrame wraps the payload with its checksum, and
 * receive reassembles and verifies the reply before exchange strips the prefix again. Longer
 * transfers, fetch and upload, are built from repeated exchanges, so they share the session id and
 * counter kept in the peer. The checksums are computed here bit by bit, and the fixture loads
 * kTestPanelData into the simulator before it starts it.
 */
#include "panel_link_fixture.h"

#include <arpa/inet.h>
#include <lzo/lzo1x.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace ovx::test {

// Row fields are separated by tabs. The user rows give four of the five declared fields and leave
// out Photo.
const char kTestPanelData[] =
    "[tables]\n"
    "user=1,Pin=i1,CardNo=i2,Password=s3,Name=S4,Photo=B5\n"
    "event=2,Index=i1,Pin=i2,DoorId=i3,Note=b4\n"
    "fileopt=1\n"
    "accessrtlog=10,Time=t1\n"
    "[params]\n"
    "DeviceName=TestPanel\n"
    "MAC=02:00:00:00:00:01\n"
    "SerialNumber=SN-TEST-1\n"
    "IPAddress=192.168.1.10\n"
    "NetMask=255.255.255.0\n"
    "GATEIPAddress=192.168.1.1\n"
    "LockCount=4\n"
    "ComPwd=\n"
    "[rows user]\n"
    "Pin=1\tCardNo=100\tPassword=ab\tName=Alice\n"
    "Pin=2\tCardNo=200\tPassword=c\tName=Bob\n"
    "Pin=300\tCardNo=0\tPassword=\tName=Carol\n";

// Reflected CRC-16 with polynomial 0xA001 and a start value of 0, low bit first. The digits
// 123456789 give 0xBB3D.
uint16_t refCrc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : (crc >> 1);
  }
  return crc;
}

uint32_t refCrc32(const uint8_t* p, size_t n) {
  // Agrees with the general path, where inverting the untouched start value also gives 0.
  if (n == 0) return 0;
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : (crc >> 1);
  }
  return ~crc;
}

// A frame is 0xAA, 0x01, the command, a 16-bit length with the low byte first, the payload, the
// CRC with the low byte first, and 0x55: eight bytes more than the payload. The payload must not
// exceed 65535 bytes, or the length field loses its upper bits.
Bytes refFrame(uint8_t command, const Bytes& payload) {
  Bytes f = {0xAA, 0x01, command, static_cast<uint8_t>(payload.size()), static_cast<uint8_t>(payload.size() >> 8)};
  f.insert(f.end(), payload.begin(), payload.end());
  // Taken before the trailer is appended, so it covers everything after 0xAA up to the end of the
  // payload.
  const uint16_t crc = refCrc16(f.data() + 1, f.size() - 1);
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  f.push_back(0x55);
  return f;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes u32le(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

uint32_t getU32le(const uint8_t* p) {
  // Widening before the shift matters: a byte promotes to signed int, and shifting it by 24 could
  // reach the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool lzoExpand(const Bytes& in, size_t plainLen, Bytes* out) {
  if (lzo_init() != LZO_E_OK) return false;
  out->assign(plainLen, 0);
  // On input this is the room in the output, on return the bytes produced; the caller must
  // therefore know the exact plain length, and a shorter result also fails.
  lzo_uint len = plainLen;
  const int rc = lzo1x_decompress_safe(in.data(), in.size(), out->data(), &len, nullptr);
  return rc == LZO_E_OK && len == plainLen;
}

PanelPeer::PanelPeer(bool udp, uint16_t port) {
  fd_ = ::socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  // For UDP this fixes the peer address, so send and recv work as they do for TCP. After a failure
  // fd_ is -1, which sendRaw and receive check.
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

PanelPeer::~PanelPeer() {
  if (fd_ >= 0) ::close(fd_);
}

bool PanelPeer::sendRaw(const Bytes& bytes) {
  // MSG_NOSIGNAL makes a write to a closed connection return an error instead of ending the test
  // program with SIGPIPE. A partial send counts as failure.
  return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

RxFrame PanelPeer::receive(int timeoutMs) {
  RxFrame out;
  // One deadline covers the whole frame, however many reads it takes.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Larger than the biggest UDP datagram, which recv would otherwise cut.
  uint8_t buf[70000];
  for (;;) {
    // Five bytes are needed before the length can be read. Length bytes 03 00 mean a payload of 3
    // and a frame of 11 bytes.
    if (pending_.size() >= 5) {
      const size_t len = pending_[3] | (pending_[4] << 8);
      if (pending_.size() >= len + 8) {
        out.got = true;
        out.command = pending_[2];
        out.payload.assign(pending_.begin() + 5, pending_.begin() + 5 + static_cast<long>(len));
        const uint16_t crc = static_cast<uint16_t>(pending_[5 + len] | (pending_[6 + len] << 8));
        // The checksum spans four header bytes and the payload. A damaged frame is still consumed
        // and reported with got set, so callers must test crcOk too.
        out.crcOk = pending_[0] == 0xAA && pending_[7 + len] == 0x55 && crc == refCrc16(pending_.data() + 1, len + 4);
        // Bytes beyond this frame stay for the next call, as one TCP read may bring several
        // frames.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(len + 8));
        return out;
      }
    }
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0 || fd_ < 0) return out;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) return out;
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return out;
    pending_.insert(pending_.end(), buf, buf + n);
  }
}

bool PanelPeer::closedByPanel(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  uint8_t b;
  // Zero from recv means an orderly close by the other side. Waiting data gives false, and peeking
  // leaves it in the socket.
  return ::recv(fd_, &b, 1, MSG_PEEK) == 0;
}

PanelReply PanelPeer::exchange(uint8_t command, const Bytes& data, int timeoutMs) {
  Bytes payload;
  if (session) {
    // Each request carries the last known counter plus one; the cast wraps 65535 to 0.
    const uint16_t next = static_cast<uint16_t>(counter + 1);
    payload = {static_cast<uint8_t>(sessionId), static_cast<uint8_t>(sessionId >> 8), static_cast<uint8_t>(next),
               static_cast<uint8_t>(next >> 8)};
  }
  payload.insert(payload.end(), data.begin(), data.end());
  PanelReply r;
  if (!sendRaw(refFrame(command, payload))) return r;
  const RxFrame f = receive(timeoutMs);
  if (!f.got || !f.crcOk) return r;
  r.got = true;
  r.command = f.command;
  r.data = f.payload;
  // The panel's id and counter replace the local ones, so the next request follows what the panel
  // last sent.
  if (session && r.data.size() >= 4) {
    r.sessionId = static_cast<uint16_t>(r.data[0] | (r.data[1] << 8));
    r.counter = static_cast<uint16_t>(r.data[2] | (r.data[3] << 8));
    r.data.erase(r.data.begin(), r.data.begin() + 4);
    sessionId = r.sessionId;
    counter = r.counter;
  }
  return r;
}

PanelReply PanelPeer::connectEx(const std::string& password) {
  // The first request carries id 0 and counter 1, and exchange takes over the id in the reply. If
  // the connection is refused, later requests go out without the prefix.
  session = true;
  sessionId = 0;
  counter = 0;
  PanelReply r = exchange(118, text(password));
  if (!r.got || r.command != 200) session = false;
  return r;
}

PanelReply PanelPeer::connectNew(const std::string& password) {
  session = false;
  return exchange(1, text(password));
}

bool PanelPeer::fetch(const PanelReply& a, Bytes* plain, std::string* why) {
  // The 17 bytes are a compression flag and four 32-bit values: bytes to transfer, plain length,
  // CRC-32 and chunk size.
  if (a.command != 13 || a.data.size() != 17) {
    *why = "not an announcement";
    return false;
  }
  const bool compressed = a.data[0] != 0;
  const uint32_t total = getU32le(&a.data[1]);
  const uint32_t plainLen = getU32le(&a.data[5]);
  const uint32_t crc = getU32le(&a.data[9]);
  const uint32_t chunk = getU32le(&a.data[13]);
  Bytes got;
  for (uint32_t off = 0; off < total;) {
    const PanelReply c = exchange(14, u32le(off));
    if (!c.got || c.command != 200 || c.data.size() < 4 || getU32le(c.data.data()) != off) {
      *why = "chunk at " + std::to_string(off) + " failed";
      return false;
    }
    const size_t n = c.data.size() - 4;
    // Four bytes of a chunk hold its offset, so a chunk size of 1000 carries 996: a total of 2500
    // arrives as 996, 996 and 508.
    if (n != std::min<size_t>(chunk - 4, total - off)) {
      *why = "chunk of " + std::to_string(n) + " bytes";
      return false;
    }
    got.insert(got.end(), c.data.begin() + 4, c.data.end());
    off += static_cast<uint32_t>(n);
  }
  if (compressed) {
    if (!lzoExpand(got, plainLen, plain)) {
      *why = "LZO expansion failed";
      return false;
    }
  } else {
    *plain = got;
  }
  // The CRC covers the expanded data, not the transferred bytes. On failure plain may already have
  // been overwritten.
  if (plain->size() != plainLen || refCrc32(plain->data(), plain->size()) != crc) {
    *why = "CRC-32 or length mismatch";
    return false;
  }
  // Sent only after the data has been verified; the earlier failures return without it.
  const PanelReply f = exchange(15, {});
  if (!f.got || f.command != 200) {
    *why = "free failed";
    return false;
  }
  return true;
}

bool PanelPeer::readAnswer(uint8_t command, const Bytes& data, Bytes* answer, std::string* why) {
  const PanelReply r = exchange(command, data);
  if (!r.got) {
    *why = "no reply";
    return false;
  }
  // A short answer comes directly in the 200 reply, a longer one as an announcement that fetch
  // follows up.
  if (r.command == 200) {
    *answer = r.data;
    return true;
  }
  if (r.command == 13) return fetch(r, answer, why);
  *why = "reply " + std::to_string(r.command) + " code " + std::to_string(r.code());
  return false;
}

// Announces the sizes, sends the chunks, has the collected request run as the given command
// through 119, and finishes with 15. The first failing step ends the sequence and its reply is
// returned.
PanelReply PanelPeer::upload(uint8_t command, const Bytes& request, size_t packageSize, uint32_t* panelHash) {
  Bytes announce = u32le(static_cast<uint32_t>(request.size()));
  const Bytes pkg = u32le(static_cast<uint32_t>(packageSize));
  announce.insert(announce.end(), pkg.begin(), pkg.end());
  PanelReply r = exchange(13, announce);
  if (!r.got || r.command != 200) return r;
  for (size_t off = 0; off < request.size();) {
    // packageSize must be above 16, since the unsigned subtraction wraps below that and 16 itself
    // would never advance. With 1024, a request of 2500 goes out as 1008, 1008 and 484 bytes.
    const size_t n = std::min(packageSize - 16, request.size() - off);
    Bytes chunk = u32le(static_cast<uint32_t>(off));
    chunk.insert(chunk.end(), request.begin() + static_cast<long>(off), request.begin() + static_cast<long>(off + n));
    r = exchange(17, chunk);
    if (!r.got || r.command != 200) return r;
    off += n;
  }
  r = exchange(119, {command});
  if (!r.got) return r;
  if (panelHash) *panelHash = r.command == 200 && r.data.size() >= 4 ? getU32le(r.data.data()) : 0;
  // 209 also goes on to the final step, so the caller then receives that step's reply and sees 0
  // in panelHash.
  if (r.command != 200 && r.command != 209) return r;
  return exchange(15, {});
}

void PanelSimTest::SetUp() {
  std::string error;
  ASSERT_TRUE(sim.loadData(kTestPanelData, &error)) << error;
  ovx::sim::PanelSimOptions opts;
  opts.udpPort = 0;
  ASSERT_TRUE(sim.start(opts, &error)) << error;
}

void PanelSimTest::TearDown() {
  // Closes the client sockets while the simulator still runs, then stops it.
  peers.clear();
  sim.stop();
}

PanelPeer& PanelSimTest::tcpPeer() {
  // Held by pointer, so a returned reference stays valid when the vector grows.
  peers.push_back(std::make_unique<PanelPeer>(false, sim.tcpPort()));
  PanelPeer& p = *peers.back();
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
  EXPECT_TRUE(p.connected());
  const PanelReply r = p.connectEx("");
  EXPECT_EQ(r.command, 200);
  return p;
}

}  // namespace ovx::test
