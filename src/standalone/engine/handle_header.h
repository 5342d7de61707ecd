// One connection of the terminal engine: the comm module's link and
// operations, the worker that reads replies, the exchange buffers and the
// per-connection state the session layer keeps.
//
// Opening: createHandleHeader, bindCommModule, allocateExchangeBuffers, fill
// linkParams (and callback, user value, exchange mode), openConnectionLink,
// createWorker. Exchanging: SendCmdRetry and the others in exchange.h.
// Closing: destroyHandleHeader.
#pragma once

#include <atomic>
#include <cstdint>

#include "ovx/comm.h"
#include "ovx/terminal_engine.h"
#include "runtime/strlist.h"
#include "runtime/sync.h"
#include "transport/link_policy.h"

namespace ovx {

class CCommproThread;

constexpr int kStorageCountersSize = 200;
constexpr int kPhoneNumberMax = 16;

// Exchange modes: 0, a worker reads the replies; 1, no worker (exchanges
// that wait for a reply are refused).
constexpr int32_t kExchangeWithWorker = 0;
constexpr int32_t kExchangeWithoutWorker = 1;

struct _HandleHeader {
  void* commHandle = nullptr;     // what the module's INIT returned
  void* libraryHandle = nullptr;  // comm library loaded by name, or null
  // Copies of the module's slots.
  COMM_INIT_PROC INIT = nullptr;
  COMM_CLOSE_PROC CLOSE = nullptr;
  COMM_SEND_PROC SEND = nullptr;
  COMM_READ_PROC READ = nullptr;  // bytes read, 0 on time-out
  COMM_TERMINALREAD_PROC TERMINALREAD = nullptr;
  COMM_NAME_PROC NAME = nullptr;  // called with the connection
  COMM_SENDTOMODEM_PROC SENDTOMODEM = nullptr;
  COMM_READFROMMODEM_PROC READFROMMODEM = nullptr;
  COMM_SETPOLICY_PROC setPolicy = nullptr;  // built-in modules only

  CCommproThread* worker = nullptr;  // owned; null until created
  Mutex* connectionLock = nullptr;   // owned; serialises exchanges
  ovx_terminal_event_fn eventCallback = nullptr;

  uint16_t sessionId = 0;
  // Reply id of the next request; the worker compares replies with it.
  std::atomic<uint16_t> requestCounter{0};
  // Data length of the accepted reply; -1 while none.
  std::atomic<int32_t> replyLength{-1};
  int32_t dataDelay = 0;  // ms, per-block time-out of uploads
  int32_t blockSize = 0;  // remembered block size of ranged reads

  // Usable sizes (may be below the allocations, and the reply size may be
  // changed after opening); every access is bounded by both.
  uint8_t* replyBuffer = nullptr;
  int32_t replyBufferSize = 0;
  int32_t replyBufferAllocated = 0;
  uint8_t* sendBuffer = nullptr;
  int32_t sendBufferSize = 0;
  int32_t sendBufferAllocated = 0;

  int32_t userValue = 0;  // passed back to the event callback
  char phoneNumber[kPhoneNumberMax + 1] = {};
  int32_t modemFlag = 0;
  int32_t atCommandLength = 0;
  int32_t atCommandCode = 0;
  int32_t atAnswerCount = 0;
  int32_t exchangeMode = kExchangeWithWorker;
  ST_COMM_PARAMS linkParams{};
  StrList* options = nullptr;  // owned, separator "="
  char* versionText = nullptr;  // owned (malloc), reply of the first CMD_GET_VERSION
  uint8_t storageCounters[kStorageCountersSize] = {};
  uint16_t lastCommand = 0;
  ovx_download_progress_fn progressCallback = nullptr;

  // Bytes of reply packet the reply buffer can take.
  int32_t replyCapacity() const;
  // Largest packet the send buffer can take.
  int32_t sendCapacity() const;
};

// A zeroed connection with its lock; null when memory runs out.
_HandleHeader* createHandleHeader();

// Copies the module's slots; `library` is the loader handle when the module
// was bound from a comm library (closed with the connection), else null.
void bindCommModule(_HandleHeader* h, const ST_COMM_MODULE& module, void* library);

// Allocates the send and reply buffers (zeroed). A usable size above its
// allocation is cut to it. False when memory runs out.
bool allocateExchangeBuffers(_HandleHeader* h, int32_t sendSize, int32_t sendAllocated,
                             int32_t replySize, int32_t replyAllocated);

// Records a new usable reply-buffer size (never above the allocation).
void setReplyBufferSize(_HandleHeader* h, int32_t size);

// Calls the module's INIT with the connection's link parameters, then
// gives the new link the terminal protocol's policy (the authentication
// packet is never dumped; events are taken from the peer only). False
// when the module gives no link.
bool openConnectionLink(_HandleHeader* h, const char* address, uint16_t port, int speed);

// Creates the worker (states 0/0, read time-out 1000 ms, thread not yet
// started). AT mode: replies are modem text. False when memory runs out.
bool createWorker(_HandleHeader* h, bool atMode);

// The module's protocol name ("TCP", "UDP" ...), or "" when it has none.
const char* linkName(_HandleHeader* h);

// Stops and deletes the worker (a read still pending on the link is told to
// give up first), closes the link, unloads a loaded library, frees buffers,
// option list, caches and the connection. Null is ignored.
void destroyHandleHeader(_HandleHeader* h);

}  // namespace ovx
