#include "transport/udp_module.h"

#include <poll.h>

#include <cstring>

#include "runtime/log.h"
#include "runtime/platform.h"
#include "transport/comm_link.h"
#include "transport/comm_module.h"
#include "transport/dorn_frame.h"
#include "transport/link_io.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

// Waits for one datagram of at most `maxBytes`. Returns its length (left in
// the socket's buffer), 0 on time-out or stop, -1 on a receive failure.
// `keepWaitingOnEmpty`: raw reads wait on past empty results.
int receiveDatagram(CommLink* link, int maxBytes, int timeout, bool keepWaitingOnEmpty) {
  CActiveSocket& socket = *link->socket;
  const TickTimer timer;
  // Lets one pass run even when the timeout is 0, so a datagram that is already there is still
  // picked up.
  bool firstPass = true;
  while (firstPass || !timer.expired(timeout)) {
    firstPass = false;
    if (link->stopRequested()) return 0;
    if (!waitReadable(socket, timer.remaining(timeout))) {
      // The short pause keeps the loop from spinning, and the next pass looks at the stop flag
      // again.
      pd_msleep(10);
      continue;
    }
    const int n = socket.Receive(maxBytes);
    if (n > 0) return n;
    // An empty result ends a framed read with 0 and a failure with kCommSendFailed; raw reads loop
    // on past both until the time runs out.
    if (!keepWaitingOnEmpty) return n < 0 ? kCommSendFailed : 0;
  }
  return 0;
}

// The address a datagram came from: the multicast group slot when the
// socket is in multicast mode, the client slot otherwise.
in_addr_t senderOf(const CActiveSocket& socket) {
  return socket.GetMulticast() ? socket.GetMulticastSockaddr().sin_addr.s_addr
                               : socket.GetClientSockaddr().sin_addr.s_addr;
}

// True when a datagram is waiting right now.
bool readableNow(const CActiveSocket& socket) {
  struct pollfd p = {socket.GetSocketDescriptor(), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace

void udpcommFlush(void* handle) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr || link->socket == nullptr) return;
  CActiveSocket& socket = *link->socket;
  int dropped = 0;
  // Bounded: a peer that keeps sending cannot hold the caller here.
  for (int i = 0; i < kMaxFlushReads && readableNow(socket); ++i) {
    const int n = socket.Receive(link->recvBufLen);
    if (n < 0) break;
    if (n > 0 && link->dumping())
      pd_dump(kDirtyTitle, reinterpret_cast<const char*>(socket.GetData()), n);
    ++dropped;
  }
  if (dropped > 0) OVX_LOGW("udpcomm dropped %d stale datagrams\n", dropped);
}

// Terminals stream bulk data as bursts of datagrams of up to 64 KiB: a
// deeper receive window than the link's 256 KiB where the system grants it
// (it caps a request at its own limit, as it capped the 256 KiB one).
constexpr uint32_t kBurstReceiveWindow = 8u << 20;

void* udpcommInit(ST_COMM_PARAMS* params, const char* address, uint16_t port, int /*speed*/) {
  CommLink* link = openCommLink(CSimpleSocket::SocketTypeUdp, params, address, port, "udpcomm");
  if (link != nullptr) link->socket->SetWindowSize(SO_RCVBUF, kBurstReceiveWindow);
  return link;
}

int udpcommClose(void* handle) {
  closeCommLink(static_cast<CommLink*>(handle));
  return 1;
}

const char* udpcommName(void* /*handle*/) { return "UDP"; }

int udpcommTerminalRead(void* handle) {
  // Only sets a flag: a waiting read notices it on its next pass and returns 0.
  if (handle != nullptr) static_cast<CommLink*>(handle)->setStop(1);
  return 1;
}

int udpcommSendCmd(void* handle, int command, const unsigned char* data, int length,
                   _SessionHdr_* header) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr || (data == nullptr && length > 0)) return kCommSendFailed;
  const int frameLen =
      encodeDornFrame(link->sendBuffer, link->frameCapacity, command, data, length, header);
  if (frameLen < 0) return frameLen;
  const int sent = link->socket->Send(link->sendBuffer, static_cast<uint32_t>(frameLen));
  if (sent > 0 && link->dumpFrame(link->sendBuffer[2]))
    pd_dump(kSentTitle, reinterpret_cast<const char*>(link->sendBuffer), sent);
  return sent;
}

int udpcommReadCmd(void* handle, int* command, unsigned char* buffer, int* length, int timeout) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr) return kCommSendFailed;
  link->setStop(0);
  const int n = receiveDatagram(link, link->recvBufLen, timeout, false);
  if (n <= 0) return n;
  if (n < kDornFrameOverhead) {
    OVX_LOGE("recv data len invalid expected[%d],actual[%d]\n", kDornFrameOverhead, n);
    return kCommBadFrame;
  }
  uint8_t* frame = link->recvBuffer;
  std::memcpy(frame, link->socket->GetData(), static_cast<size_t>(n));
  if (link->dumpFrame(frame[2]))
    pd_dump(kReceivedTitle, reinterpret_cast<const char*>(frame), n);
  DornFrameView view;
  const DornFrameStatus status = decodeDornFrame(frame, n, &view);
  if (status == DornFrameStatus::Short) {
    // The length field claims more than the datagram holds.
    OVX_LOGE("recv data len invalid expected[%d],actual[%d]\n",
             getU16le(frame + 3) + kDornFrameOverhead, n);
    return kCommBadFrame;
  }
  // A damaged datagram, whatever part of it is wrong.
  if (status != DornFrameStatus::Ok) return kCommSendFailed;
  if (command != nullptr) *command = view.command;
  deliverDornPayload(view, buffer, length, NoRoomRule::ReportTooLong);
  return n;
}

int udpcommSend(void* handle, const unsigned char* data, int length) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr || data == nullptr || length < 0) return kCommSendFailed;
  const int sent = link->socket->Send(data, static_cast<uint32_t>(length));
  if (sent > 0 && link->dumpPacket(data, length))
    pd_dump(kSentTitle, reinterpret_cast<const char*>(data), sent);
  return sent;
}

int udpcommRead(void* handle, unsigned char* buffer, int size, int timeout) {
  auto* link = static_cast<CommLink*>(handle);
  if (link == nullptr) return kCommSendFailed;
  link->setStop(0);
  CActiveSocket& socket = *link->socket;
  // Without a buffer one waiting datagram is read and dropped.
  const bool discard = buffer == nullptr || size <= 0;
  const int maxBytes = discard ? link->recvBufLen : size;
  const TickTimer timer;
  do {
    const int n = receiveDatagram(link, maxBytes, timer.remaining(timeout), true);
    if (n <= 0) return 0;
    const uint8_t* data = socket.GetData();
    if (discard) return 0;
    std::memcpy(buffer, data, static_cast<size_t>(n));
    if (link->dumpPacket(buffer, n))
      pd_dump(kReceivedTitle, reinterpret_cast<const char*>(buffer), n);
    if (senderOf(socket) == socket.GetServerSockaddr().sin_addr.s_addr ||
        link->policy.takeForeign(buffer, n))
      return n;
    OVX_LOGW("UDP Buggy event\n");
    std::memset(buffer, 0, static_cast<size_t>(n));
  } while (!timer.expired(timeout));
  return 0;
}

// With no buffer and a timeout of 0 this makes a single pass and drops at most one waiting
// datagram.
int udpcommPreRead(void* handle) { return udpcommRead(handle, nullptr, 0, 0); }

ST_COMM_MODULE udpCommModule() {
  ST_COMM_MODULE m{};
  m.protocol = "UDP";
  m.library = "udpcomm";
  m.INIT = udpcommInit;
  m.CLOSE = udpcommClose;
  m.SEND = udpcommSend;
  m.READ = udpcommRead;
  m.TERMINALREAD = udpcommTerminalRead;
  m.NAME = udpcommName;
  m.SENDCMD = udpcommSendCmd;
  m.READCMD = udpcommReadCmd;
  return m;
}

}  // namespace ovx
