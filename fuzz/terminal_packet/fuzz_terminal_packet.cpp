// The worker's reply pass over fuzzed link reads: checksum, reply-id
// matching, stale skips and event dispatch (the read goes on after an
// event), then the hand-over to a caller
// buffer of fuzzed capacity.
//
// Input: u16 request counter, u16 reply-buffer size, u16 caller capacity,
// then reads: u16 length + that many bytes each (a read of the link returns
// the next one, cut to the buffer; 0 once they are used up).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/log.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/commpro_thread.h"
#include "standalone/engine/exchange.h"
#include "standalone/engine/packet.h"

namespace {

using namespace ovx;

struct Reads {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  int count = 0;
  int eventPackets = 0;  // reads that hand over an event packet's head
};
Reads gReads;

uint16_t take16(const uint8_t*& p, size_t& n) {
  if (n < 2) {
    n = 0;
    return 0;
  }
  const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
  p += 2;
  n -= 2;
  return v;
}

int fakeRead(void*, unsigned char* buffer, int size, int) {
  ++gReads.count;
  const uint8_t* p = gReads.data + gReads.pos;
  size_t left = gReads.size - gReads.pos;
  if (left < 2) return 0;
  size_t len = take16(p, left);
  len = len < left ? len : left;
  gReads.pos += 2 + len;
  const int n = static_cast<int>(len) < size ? static_cast<int>(len) : size;
  if (n > 0) std::memcpy(buffer, p, static_cast<size_t>(n));
  if (n >= 2 && (buffer[0] | (buffer[1] << 8)) == CMD_REG_EVENT) ++gReads.eventPackets;
  return n;
}

_HandleHeader* gConnection = nullptr;
int gEvents = 0;

void onEvent(int, int, int length, intptr_t data) {
  ++gEvents;
  // The data lies inside the reply buffer, behind the header.
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  const uint8_t* base = gConnection->replyBuffer;
  if (length < 0 || p != base + kCmdHdrSize || length > gConnection->replyCapacity() - kCmdHdrSize)
    std::abort();
  volatile uint8_t sink = 0;
  for (int i = 0; i < length; ++i) sink = static_cast<uint8_t>(sink + p[i]);
}

int dummyLink;

_HandleHeader* connection() {
  if (gConnection != nullptr) return gConnection;
  setLogLevel(LogLevel::Error);
  _HandleHeader* h = createHandleHeader();
  ST_COMM_MODULE module{};
  module.READ = fakeRead;
  bindCommModule(h, module, nullptr);
  h->commHandle = &dummyLink;
  h->eventCallback = onEvent;
  allocateExchangeBuffers(h, 1032, 1032, 65536, 65536);
  createWorker(h, false);  // never started: the pass is driven directly
  gConnection = h;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _HandleHeader* h = connection();
  const uint8_t* p = data;
  size_t n = size;
  const uint16_t counter = take16(p, n);
  const int replySize = take16(p, n);
  const int capacity = take16(p, n) % 2048;
  gReads = Reads{p, n, 0, 0};
  gEvents = 0;

  h->requestCounter = counter;
  h->replyLength = -1;
  setReplyBufferSize(h, replySize);
  Mutex::Autolock hold(h->worker->lock());
  h->worker->readPendingReply();

  // Events are delivered and the read goes on; stale replies stay bounded.
  if (gEvents > gReads.eventPackets) std::abort();
  if (gReads.count > kMaxStaleReplies + gReads.eventPackets + 1) std::abort();
  const int32_t length = h->replyLength.load();
  if (length >= 0) {
    // Only an intact, current, non-event packet is accepted.
    const int packetLength = length + kCmdHdrSize;
    if (packetLength > h->replyCapacity()) std::abort();
    if (!packetChecksumValid(h->replyBuffer, packetLength)) std::abort();
    const _CmdHdr_ reply = readCmdHdr(h->replyBuffer);
    if (reply.command == CMD_REG_EVENT) std::abort();
    if (static_cast<int>(reply.replyId) < static_cast<int>(counter) - 1) std::abort();
    if (reply.command == CMD_ACK_RETRY) return 0;  // only a 200 ms pause follows
    std::vector<uint8_t> out(static_cast<size_t>(capacity));
    uint16_t code = CMD_GET_VERSION;
    const int32_t session = takeAcceptedReply(h, &code, out.data(), capacity);
    if (session != reply.sessionId || code != reply.command) std::abort();
    const int copied = length < capacity ? length : capacity;
    if (copied > 0 && std::memcmp(out.data(), h->replyBuffer + kCmdHdrSize,
                                  static_cast<size_t>(copied)) != 0)
      std::abort();
  }
  return 0;
}
