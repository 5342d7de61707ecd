// Feeds fuzz bytes to the TCP and UDP modules' read paths through loopback
// sockets. Byte 0 picks the path, byte 1 the caller's buffer size, byte 2
// the PackageSize; the rest is the stream (TCP) or a run of datagrams, each
// behind a one-byte length (UDP). Caller buffers are exact-size heap blocks
// so any write past them is caught; results are checked against them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ovx/comm.h"
#include "runtime/log.h"
#include "support/loopback_peer.h"
#include "transport/comm_link.h"

namespace {

constexpr int kTimeoutMs = 5;

// One TCP server and one UDP socket for the whole run.
struct Peers {
  ovx::test::TcpPeer tcp;
  ovx::test::UdpPeer udp;
  Peers() { ovx::setLogLevel(ovx::LogLevel::Error); }
};

Peers& peers() {
  static Peers p;
  return p;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Framed read into an exact-size buffer; the result and the length must
// stay within what the caller gave.
int framedRead(COMM_READCMD_PROC readCmd, void* handle, int capacity) {
  unsigned char* buf = capacity > 0 ? new unsigned char[static_cast<size_t>(capacity)] : nullptr;
  int cmd = -1;
  int len = capacity;
  const int rc = readCmd(handle, &cmd, buf, &len, kTimeoutMs);
  if (rc > 0) check(len == -112 || (len >= 0 && len <= capacity));
  delete[] buf;
  return rc;
}

int rawRead(COMM_READ_PROC read, void* handle, int size) {
  unsigned char* buf = size > 0 ? new unsigned char[static_cast<size_t>(size)] : nullptr;
  const int rc = read(handle, buf, size, kTimeoutMs);
  check(rc <= size || buf == nullptr);
  delete[] buf;
  return rc;
}

void fuzzTcp(bool framed, int capacity, ST_COMM_PARAMS* params, const uint8_t* data, size_t n) {
  ovx::test::TcpPeer& peer = peers().tcp;
  void* handle = tcpcomm_INIT(params, "127.0.0.1", peer.port(), 0);
  if (handle == nullptr) return;
  if (!peer.accept(1000)) {
    tcpcomm_CLOSE(handle);
    return;
  }
  peer.send(data, n);
  peer.shutdownWrite();
  // Further reads see what a failed or resynchronising read left behind.
  for (int i = 0, rc = 1; i < 3 && rc != 0; ++i)
    rc = framed ? framedRead(tcpcomm_READCMD, handle, capacity)
                : rawRead(tcpcomm_READ, handle, capacity);
  peer.closeConnection();
  tcpcomm_CLOSE(handle);
}

void fuzzUdp(bool framed, int capacity, ST_COMM_PARAMS* params, const uint8_t* data, size_t n) {
  void* handle = udpcomm_INIT(params, "127.0.0.1", peers().udp.port(), 0);
  if (handle == nullptr) return;
  auto* link = static_cast<ovx::CommLink*>(handle);
  const uint16_t to = ovx::test::localPort(link->socket->GetSocketDescriptor());
  int datagrams = 0;
  for (size_t off = 0; off < n && datagrams < 6; ++datagrams) {
    const size_t len = std::min<size_t>(data[off], n - off - 1);
    peers().udp.sendTo(to, data + off + 1, len);
    off += 1 + len;
  }
  for (int i = 0; i < datagrams; ++i) {
    if (framed)
      framedRead(udpcomm_READCMD, handle, capacity);
    else
      rawRead(udpcomm_READ, handle, capacity);
  }
  udpcomm_CLOSE(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 70000) return 0;
  const int path = data[0] & 3;
  const int capacity = data[1];
  ST_COMM_PARAMS params{};
  params.header = 0xAA;
  params.tail = 0x55;
  params.flags = (data[0] & 4) ? COMM_FLAG_DUMP : 0;
  params.timeout = 200;
  params.PackageSize = 16 + data[2] * 4;
  const uint8_t* rest = data + 3;
  const size_t n = size - 3;
  switch (path) {
    case 0: fuzzTcp(true, capacity, &params, rest, n); break;
    case 1: fuzzTcp(false, capacity, &params, rest, n); break;
    case 2: fuzzUdp(true, capacity, &params, rest, n); break;
    default: fuzzUdp(false, capacity, &params, rest, n); break;
  }
  return 0;
}
