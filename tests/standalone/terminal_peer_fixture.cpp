#include "terminal_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "standalone/engine/commpro_thread.h"
#include "transport/tcp_module.h"
#include "transport/udp_module.h"

namespace ovx::test {

namespace {

constexpr int kSliceMs = 20;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

uint16_t boundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) == 1;
}

std::mutex gEventsMutex;
std::map<int, std::vector<SeenEvent>> gEvents;

}  // namespace

uint16_t referenceChecksum(const Bytes& packet) {
  uint64_t sum = 0;
  size_t i = 0;
  for (; i + 1 < packet.size(); i += 2)
    if (i != 2) sum += static_cast<uint64_t>(packet[i] | (packet[i + 1] << 8));
  if (i < packet.size()) sum += packet[i];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

Bytes terminalPacket(uint16_t command, uint16_t sessionId, uint16_t replyId, const Bytes& data) {
  Bytes p = {static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8), 0, 0,
             static_cast<uint8_t>(sessionId), static_cast<uint8_t>(sessionId >> 8),
             static_cast<uint8_t>(replyId), static_cast<uint8_t>(replyId >> 8)};
  p.insert(p.end(), data.begin(), data.end());
  const uint16_t sum = referenceChecksum(p);
  p[2] = static_cast<uint8_t>(sum);
  p[3] = static_cast<uint8_t>(sum >> 8);
  return p;
}

Bytes rawEnvelope(const Bytes& payload) {
  const uint32_t n = static_cast<uint32_t>(payload.size());
  Bytes e = {0x50, 0x50, 0x82, 0x7D, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
             static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
  e.insert(e.end(), payload.begin(), payload.end());
  return e;
}

uint16_t u16At(const Bytes& b, size_t offset) {
  return offset + 1 < b.size() ? static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)) : 0;
}

TerminalPeer::TerminalPeer(Kind kind, Handler handler, int lifeMs)
    : kind_(kind), handler_(std::move(handler)), lifeMs_(lifeMs),
      start_(std::chrono::steady_clock::now()) {
  listenFd_ = ::socket(AF_INET, kind == Kind::Tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
  sockaddr_in a = loopback(0);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
  if (kind == Kind::Tcp && ::listen(listenFd_, 4) != 0) return;
  port_ = boundPort(listenFd_);
  thread_ = std::thread([this] { kind_ == Kind::Tcp ? serveTcp() : serveUdp(); });
}

TerminalPeer::~TerminalPeer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
}

bool TerminalPeer::alive() const {
  const auto age = std::chrono::steady_clock::now() - start_;
  return !stop_ && age < std::chrono::milliseconds(lifeMs_);
}

bool TerminalPeer::pause(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (!alive()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
  }
  return alive();
}

void TerminalPeer::record(const Bytes& packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(packet);
  changed_.notify_all();
}

std::vector<Bytes> TerminalPeer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t TerminalPeer::requestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

bool TerminalPeer::waitForRequests(size_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return requests_.size() >= n; });
}

void TerminalPeer::reply(int fd, const std::vector<PeerSend>& sends, const void* to,
                         unsigned toLen) {
  for (const PeerSend& s : sends) {
    if (s.delayMs > 0 && !pause(s.delayMs)) return;
    if (to != nullptr)
      ::sendto(fd, s.bytes.data(), s.bytes.size(), 0, static_cast<const sockaddr*>(to), toLen);
    else
      ::send(fd, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL);
  }
}

void TerminalPeer::serveTcp() {
  int conn = -1;
  while (conn < 0 && alive())
    if (readable(listenFd_, kSliceMs)) conn = ::accept(listenFd_, nullptr, nullptr);
  Bytes stream;
  size_t index = 0;
  uint8_t chunk[4096];
  while (conn >= 0 && alive()) {
    if (!readable(conn, kSliceMs)) continue;
    const ssize_t n = ::recv(conn, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    stream.insert(stream.end(), chunk, chunk + n);
    // Every complete envelope in the stream is one request.
    while (stream.size() >= 8) {
      const uint32_t len = u16At(stream, 4) | (static_cast<uint32_t>(u16At(stream, 6)) << 16);
      if (stream.size() < 8 + static_cast<size_t>(len)) break;
      const Bytes packet(stream.begin() + 8, stream.begin() + 8 + len);
      stream.erase(stream.begin(), stream.begin() + 8 + len);
      record(packet);
      reply(conn, handler_(packet, index++), nullptr, 0);
    }
  }
  if (conn >= 0) ::close(conn);
}

void TerminalPeer::serveUdp() {
  size_t index = 0;
  uint8_t datagram[65536];
  while (alive()) {
    if (!readable(listenFd_, kSliceMs)) continue;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = ::recvfrom(listenFd_, datagram, sizeof datagram, 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0) continue;
    const Bytes packet(datagram, datagram + n);
    record(packet);
    reply(listenFd_, handler_(packet, index++), &from, fromLen);
  }
}

void recordEvent(int userValue, int eventCode, int dataLength, intptr_t data) {
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  SeenEvent e{userValue, eventCode, dataLength, Bytes()};
  if (p != nullptr && dataLength > 0) e.data.assign(p, p + dataLength);
  std::lock_guard<std::mutex> lock(gEventsMutex);
  gEvents[userValue].push_back(std::move(e));
}

std::vector<SeenEvent> seenEvents(int userValue) {
  std::lock_guard<std::mutex> lock(gEventsMutex);
  return gEvents[userValue];
}

EngineConnection::EngineConnection(TerminalPeer::Kind kind, uint16_t port, int userValue,
                                   ovx_terminal_event_fn callback, int32_t bufferSize) {
  h_ = createHandleHeader();
  if (h_ == nullptr) return;
  bindCommModule(h_, kind == TerminalPeer::Kind::Tcp ? tcpCommModule() : udpCommModule(),
                 nullptr);
  if (!allocateExchangeBuffers(h_, bufferSize, bufferSize, bufferSize, bufferSize)) return;
  h_->linkParams.header = 0xAA;
  h_->linkParams.address = port;
  h_->linkParams.tail = 0x55;
  h_->linkParams.flags = COMM_FLAG_DUMP;
  h_->linkParams.timeout = 1000;
  h_->linkParams.PackageSize = 5120;
  h_->eventCallback = callback;
  h_->userValue = userValue;
  h_->exchangeMode = kExchangeWithWorker;
  if (!openConnectionLink(h_, "127.0.0.1", port, 0)) return;
  createWorker(h_, false);
}

EngineConnection::~EngineConnection() { destroyHandleHeader(h_); }

}  // namespace ovx::test
