#include "standalone/engine/handle_header.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>

#include "runtime/platform.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/commpro_thread.h"
#include "standalone/engine/packet.h"
#include "transport/wire_bytes.h"

namespace ovx {

// The smaller of the usable size and the allocation counts: 1032 usable of 2048 allocated gives
// 1032. A missing buffer or a negative size gives 0.
int32_t _HandleHeader::replyCapacity() const {
  return replyBuffer != nullptr ? std::max(0, std::min(replyBufferSize, replyBufferAllocated)) : 0;
}

int32_t _HandleHeader::sendCapacity() const {
  return sendBuffer != nullptr ? std::max(0, std::min(sendBufferSize, sendBufferAllocated)) : 0;
}

_HandleHeader* createHandleHeader() {
  auto* h = new (std::nothrow) _HandleHeader;
  if (h == nullptr) return nullptr;
  h->connectionLock = new (std::nothrow) Mutex;
  if (h->connectionLock == nullptr) {
    delete h;
    return nullptr;
  }
  return h;
}

void bindCommModule(_HandleHeader* h, const ST_COMM_MODULE& module, void* library) {
  h->libraryHandle = library;
  h->INIT = module.INIT;
  h->CLOSE = module.CLOSE;
  h->SEND = module.SEND;
  h->READ = module.READ;
  h->TERMINALREAD = module.TERMINALREAD;
  h->NAME = module.NAME;
  h->SENDTOMODEM = module.SENDTOMODEM;
  h->READFROMMODEM = module.READFROMMODEM;
}

bool allocateExchangeBuffers(_HandleHeader* h, int32_t sendSize, int32_t sendAllocated,
                             int32_t replySize, int32_t replyAllocated) {
  // Rejected before anything is freed, so the existing buffers survive a bad size.
  if (sendAllocated <= 0 || replyAllocated <= 0) return false;
  std::free(h->sendBuffer);
  std::free(h->replyBuffer);
  h->sendBuffer = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(sendAllocated)));
  h->replyBuffer = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(replyAllocated)));
  // A failed allocation records 0, which also forces the usable size below to 0. The buffer that
  // did succeed stays with the connection until destroyHandleHeader or another call here frees it.
  h->sendBufferAllocated = h->sendBuffer != nullptr ? sendAllocated : 0;
  h->replyBufferAllocated = h->replyBuffer != nullptr ? replyAllocated : 0;
  h->sendBufferSize = std::clamp(sendSize, 0, h->sendBufferAllocated);
  h->replyBufferSize = std::clamp(replySize, 0, h->replyBufferAllocated);
  return h->sendBuffer != nullptr && h->replyBuffer != nullptr;
}

void setReplyBufferSize(_HandleHeader* h, int32_t size) {
  if (h != nullptr) h->replyBufferSize = std::clamp(size, 0, h->replyBufferAllocated);
}

namespace {

// An option write of the communication key ("COMKey=..."): the key in
// clear text. Until the name has arrived, any option write counts as one.
bool writesCommKey(const uint8_t* packet, int length) {
  static constexpr char kName[] = "COMKey=";
  constexpr int kNameLength = sizeof kName - 1;
  if (length < kCmdHdrSize + kNameLength) return true;
  for (int i = 0; i < kNameLength; ++i) {
    const int c = packet[kCmdHdrSize + i];
    if (std::tolower(c) != std::tolower(static_cast<unsigned char>(kName[i]))) return false;
  }
  return true;
}

// A packet starts with its u16 command. Fewer than two bytes cannot be
// told apart, so the modules hold them back until more arrive. The
// authentication (the key made from the password) and a write of the key
// itself are never dumped.
bool packetDumpable(const uint8_t* packet, int length) {
  if (length < 2) return true;
  const uint16_t command = getU16le(packet);
  if (command == CMD_AUTH) return false;
  return command != CMD_OPTIONS_WRQ || !writesCommKey(packet, length);
}

// An event packet from a host other than the peer is dropped.
bool foreignPacketAccepted(const uint8_t* packet, int length) {
  return length < 2 || getU16le(packet) != CMD_REG_EVENT;
}

}  // namespace

bool openConnectionLink(_HandleHeader* h, const char* address, uint16_t port, int speed) {
  if (h->INIT == nullptr) return false;
  h->commHandle = h->INIT(&h->linkParams, address, port, speed);
  if (h->commHandle != nullptr && h->setPolicy != nullptr) {
    LinkPolicy policy;
    policy.packetDumpable = packetDumpable;
    policy.acceptForeign = foreignPacketAccepted;
    h->setPolicy(h->commHandle, &policy);
  }
  return h->commHandle != nullptr;
}

bool createWorker(_HandleHeader* h, bool atMode) {
  // An earlier worker goes first, so two never serve the same connection.
  delete h->worker;
  h->worker = new (std::nothrow) CCommproThread(h, atMode);
  return h->worker != nullptr;
}

const char* linkName(_HandleHeader* h) {
  const char* name = h != nullptr && h->NAME != nullptr ? h->NAME(h) : nullptr;
  return name != nullptr ? name : "";
}

void destroyHandleHeader(_HandleHeader* h) {
  if (h == nullptr) return;
  if (h->worker != nullptr) {
    // Ends a pending read while the link is still open, so that deleting the worker need not wait
    // for it.
    if (h->commHandle != nullptr && h->TERMINALREAD != nullptr) h->TERMINALREAD(h->commHandle);
    delete h->worker;
    h->worker = nullptr;
  }
  // The link is closed only after the worker is gone, since the worker reads through it, and
  // before the library that may hold CLOSE is unloaded.
  if (h->commHandle != nullptr && h->CLOSE != nullptr) h->CLOSE(h->commHandle);
  h->commHandle = nullptr;
  if (h->libraryHandle != nullptr) pd_dlclose(h->libraryHandle);
  std::free(h->sendBuffer);
  std::free(h->replyBuffer);
  sl::destroy(h->options);
  std::free(h->versionText);
  delete h->connectionLock;
  delete h;
}

}  // namespace ovx
