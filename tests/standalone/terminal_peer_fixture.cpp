/*
 * Supplies what the engine tests run against: packets built without the engine's own code, a
 * record of realtime events, and connection handles set up over a real or an in-memory link.
 * Packets are laid out with an empty checksum field that is filled last. Events are kept per user
 * value in one shared map behind a mutex, so tests with different values do not see each other's.
 * Both connection classes stop at the first failed set-up step, so ok() has to be checked before
 * use.
 */
#include "terminal_peer.h"

#include <map>
#include <mutex>

#include "standalone/engine/commpro_thread.h"
#include "transport/tcp_module.h"
#include "transport/udp_module.h"

namespace ovx::test {

namespace {

// Guards gEvents, since a connection's worker may record an event while the test thread reads.
std::mutex gEventsMutex;
std::map<int, std::vector<SeenEvent>> gEvents;

}  // namespace

uint16_t referenceChecksum(const Bytes& packet) {
  uint64_t sum = 0;
  size_t i = 0;
  // The word at offset 2 is the checksum field itself and is skipped, so the result is the same
  // before and after the checksum is stored.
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

uint16_t u16At(const Bytes& b, size_t offset) {
  // An offset whose two bytes do not both lie inside the packet yields 0 instead of reading past
  // the end.
  return offset + 1 < b.size() ? static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)) : 0;
}

void recordEvent(int userValue, int eventCode, int dataLength, intptr_t data) {
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  SeenEvent e{userValue, eventCode, dataLength, Bytes()};
  // The bytes are copied, so the record does not depend on the sender's buffer. A null pointer
  // leaves data empty but keeps the reported length.
  if (p != nullptr && dataLength > 0) e.data.assign(p, p + dataLength);
  std::lock_guard<std::mutex> lock(gEventsMutex);
  gEvents[userValue].push_back(std::move(e));
}

std::vector<SeenEvent> seenEvents(int userValue) {
  std::lock_guard<std::mutex> lock(gEventsMutex);
  return gEvents[userValue];
}

void forgetEvents(int userValue) {
  std::lock_guard<std::mutex> lock(gEventsMutex);
  gEvents.erase(userValue);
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
  // The worker is created but not started; the first waited exchange starts it.
  createWorker(h_, false);
}

EngineConnection::~EngineConnection() { destroyHandleHeader(h_); }

InMemoryConnection::InMemoryConnection(const ST_COMM_MODULE& module) {
  h_ = createHandleHeader();
  if (h_ == nullptr) return;
  bindCommModule(h_, module, nullptr);
  h_->commHandle = &link_;
  ok_ = allocateExchangeBuffers(h_, 64, 64, 64, 64);
}

InMemoryConnection::~InMemoryConnection() {
  // link_ is a plain member and was not opened by the module, so the handle must let go of its
  // address before it is destroyed.
  if (h_ != nullptr) h_->commHandle = nullptr;
  destroyHandleHeader(h_);
}

}  // namespace ovx::test
