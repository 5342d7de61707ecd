#include "transport/comm_link.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "runtime/log.h"
#include "transport/raw_envelope.h"

namespace ovx {

namespace {

constexpr uint32_t kReceiveWindow = 0x40000;
// A larger PackageSize is a caller error, not a frame size.
constexpr int32_t kMaxPackageSize = 16 * 1024 * 1024;

std::atomic<uint32_t> gLocalBindAddress{htonl(INADDR_ANY)};

void deleteSocket(CActiveSocket* socket) {
  if (socket == nullptr) return;
  socket->Close();
  delete socket;
}

// Frame buffers: the Dorn limit stays PackageSize + 16, while the send
// buffer also holds the largest terminal packet behind its envelope head.
bool allocateBuffers(CommLink* link, int32_t packageSize, bool stream) {
  // Room for the largest chunk a resynchronisation reads behind the bytes
  // it keeps; allocated by the first resynchronisation (ensureCarry), which
  // a healthy link never needs.
  if (stream) link->carryCapacity = kMaxTerminalPacket + kEnvelopeHeadSize;
  link->frameCapacity = packageSize + 16;
  link->recvBufLen = link->frameCapacity;
  link->sendCapacity = link->frameCapacity;
  link->sendBuffer = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(link->sendCapacity)));
  link->recvBuffer = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(link->recvBufLen)));
  return link->sendBuffer != nullptr && link->recvBuffer != nullptr;
}

void freeLink(CommLink* link) {
  deleteSocket(link->socket);
  std::free(link->sendBuffer);
  std::free(link->recvBuffer);
  std::free(link->carry);
  delete link;
}

}  // namespace

CommLink* openCommLink(CSimpleSocket::CSocketType kind, const ST_COMM_PARAMS* params,
                       const char* address, uint16_t port, const char* tag) {
  if (params == nullptr) return nullptr;
  if (params->PackageSize < 0 || params->PackageSize > kMaxPackageSize) {
    OVX_LOGE("%s bad PackageSize %d\n", tag, static_cast<int>(params->PackageSize));
    return nullptr;
  }
  auto* link = new (std::nothrow) CommLink;
  if (link == nullptr) return nullptr;
  link->socket = new (std::nothrow) CActiveSocket(kind);
  if (link->socket == nullptr || !link->socket->Initialize()) {
    freeLink(link);
    return nullptr;
  }
  CActiveSocket& socket = *link->socket;
  socket.SetWindowSize(SO_RCVBUF, kReceiveWindow);
  const int32_t t = params->timeout;
  if (kind == CSimpleSocket::SocketTypeTcp) {
    socket.SetReceiveTimeout(t / 1000, (t % 1000) * 1000);
    socket.SetSendTimeout(t / 1000, (t % 1000) * 1000);
    OVX_LOGD("tcpcomm connect %s@%d\n", address != nullptr ? address : "(null)", port);
  } else {
    socket.SetLocalBindAddress(commLocalBindAddress());
  }
  if (!socket.Open(address, port) || !allocateBuffers(link, params->PackageSize, kind == CSimpleSocket::SocketTypeTcp)) {
    freeLink(link);
    return nullptr;
  }
  link->flags = params->flags;
  link->timeout = t;
  return link;
}

void closeCommLink(CommLink* link) {
  if (link != nullptr) freeLink(link);
}

void setCommLinkPolicy(void* handle, const LinkPolicy* policy) {
  if (handle != nullptr) static_cast<CommLink*>(handle)->policy = policy != nullptr ? *policy : LinkPolicy{};
}

void setCommLocalBindAddress(uint32_t addrNetOrder) {
  // Relaxed order is enough because no other data is published together with the address.
  gLocalBindAddress.store(addrNetOrder, std::memory_order_relaxed);
}

uint32_t commLocalBindAddress() { return gLocalBindAddress.load(std::memory_order_relaxed); }

bool ensureCarry(CommLink* link) {
  if (link->carry == nullptr && link->carryCapacity > 0)
    link->carry = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(link->carryCapacity)));
  return link->carry != nullptr;
}

}  // namespace ovx
