// The exported XEMBPRO_ functions: thin C wrappers over the engine. No
// exception crosses this boundary.
//
// Connections live in the handle registry. Each function holds its
// connection for the call; a value that is no open connection (never
// handed out, closed, of another kind) reaches the engine as null and gets
// its null-connection result. XEMBPRO_CLOSE marks the connection dead,
// waits for the calls in flight on other threads, then sends the exit
// command, stops the worker and frees it. From inside a call on the same
// connection (a download-progress callback) the close returns at once and
// the connection is closed when the last call in flight ends. From the
// connection's own worker (its event callback) the close also returns at
// once: a closing thread waits for the calls in flight and for the callback
// to return, then closes it the same way.
#include "ovx/xembpro.h"

#include "runtime/handle_registry.h"
#include "runtime/log.h"
#include "standalone/engine/broadcast.h"
#include "standalone/engine/bulk_map.h"
#include "standalone/engine/commpro_thread.h"
#include "standalone/engine/read_data.h"
#include "standalone/engine/session.h"
#include "standalone/engine/xembpro_cmd.h"

namespace {

using ovx::_HandleHeader;
using ovx::HandleKind;
using ovx::HandleRef;

constexpr HandleKind kConnection = HandleKind::kTerminalConnection;

HandleRef connectionRef(void* connection) { return ovx::acquireHandle(connection, kConnection); }

void destroyConnection(void* connection) {
  try {
    ovx::closeTerminal(static_cast<_HandleHeader*>(connection));
  } catch (...) {
    OVX_LOGE("terminal engine: unexpected failure\n");
  }
}

// Enters an opened connection in the registry; one that cannot be entered
// is closed again.
void* registered(_HandleHeader* h) {
  if (h == nullptr) return nullptr;
  if (ovx::registerHandle(h, kConnection, destroyConnection)) return h;
  destroyConnection(h);
  return nullptr;
}

// R is deduced from the failure value, and the result of f is converted to it. An exception must
// not unwind into a C caller, so it is logged and replaced by the value each wrapper chose.
template <typename F, typename R>
R guarded(R failure, F&& f) {
  try {
    return f();
  } catch (...) {
    OVX_LOGE("terminal engine: unexpected failure\n");
    return failure;
  }
}

// Gathers the arguments common to both open functions. The phone number is left at its default,
// and only XEMBPRO_INITEX sets it.
ovx::OpenRequest openRequest(const char* library, const char* address, uint16_t port, int speed,
                             ovx_terminal_event_fn callback, int userValue, int commPassword) {
  ovx::OpenRequest r;
  r.library = library;
  r.address = address;
  r.port = port;
  r.speed = speed;
  r.callback = callback;
  r.userValue = userValue;
  // The conversion keeps the bit pattern, so a password of -1 becomes 0xFFFFFFFF.
  r.password = static_cast<uint32_t>(commPassword);
  return r;
}

}  // namespace

extern "C" {

OVX_API void* XEMBPRO_INIT(const char* library, const char* address, uint16_t port, int speed,
                           ovx_terminal_event_fn callback, int userValue, int commPassword) {
  const ovx::OpenRequest r =
      openRequest(library, address, port, speed, callback, userValue, commPassword);
  return guarded<>(static_cast<void*>(nullptr),
                   [&]() -> void* { return registered(ovx::openTerminal(r)); });
}

OVX_API void* XEMBPRO_INITEX(const char* library, const char* address, uint16_t port, int speed,
                             ovx_terminal_event_fn callback, int userValue, int commPassword,
                             const char* phoneNumber) {
  ovx::OpenRequest r =
      openRequest(library, address, port, speed, callback, userValue, commPassword);
  r.phoneNumber = phoneNumber;
  return guarded<>(static_cast<void*>(nullptr),
                   [&]() -> void* { return registered(ovx::openTerminalEx(r)); });
}

OVX_API void XEMBPRO_CLOSE(void* connection) {
  guarded<>(0, [&] {
    bool onWorker = false;
    {
      const HandleRef ref = connectionRef(connection);
      if (!ref) return 0;  // null, unknown or closed: ignored
      const _HandleHeader* h = ref.as<_HandleHeader>();
      onWorker = h->worker != nullptr && h->worker->onWorkerThread();
    }
    if (!onWorker) {
      ovx::closeHandle(connection, kConnection);
    } else if (ovx::closeHandleOnNewThread(connection, kConnection)) {
      OVX_LOGI("close from the event callback: finished on a closing thread\n");
    } else {
      OVX_LOGE("close from the event callback refused: no thread to finish it\n");
    }
    return 0;
  });
}

// Takes no handle, so it can be asked after an open call that returned null.
OVX_API int XEMBPRO_LASTERROR(void) { return ovx::lastOpenStatus(); }

OVX_API void SetBuffLen(void* connection, int size) {
  guarded<>(0, [&] {
    const HandleRef ref = connectionRef(connection);
    ovx::setReplyBufferSize(ref.as<_HandleHeader>(), size);
    return 0;
  });
}

OVX_API int XEMBPRO_SENDCMD(void* connection, uint16_t* code, unsigned char* buffer, int capacity,
                            int sendLength, int timeout) {
  return guarded<>(0, [&] {
    const HandleRef ref = connectionRef(connection);
    return ovx::sendCommand(ref.as<_HandleHeader>(), code, buffer, capacity, sendLength, timeout);
  });
}

OVX_API int XEMBPRO_SENDDATA(void* connection, const unsigned char* data, int length,
                             int timeout) {
  return guarded<>(0, [&] {
    const HandleRef ref = connectionRef(connection);
    return ovx::sendData(ref.as<_HandleHeader>(), data, length, timeout);
  });
}

OVX_API int XEMBPRO_SENDCMDDATA(void* connection, uint16_t* code, const unsigned char* data,
                                int dataLength, unsigned char* parameters, int parameterLength,
                                int timeout) {
  return guarded<>(0, [&] {
    const HandleRef ref = connectionRef(connection);
    return ovx::sendCommandData(ref.as<_HandleHeader>(), code, data, dataLength, parameters,
                                parameterLength, timeout);
  });
}

OVX_API int XEMBPRO_READDATA(void* connection, uint16_t* code, unsigned char* buffer, int capacity,
                             int parameterLength, int blockSize, int timeout) {
  return guarded<>(ovx::kReadFailed, [&] {
    const HandleRef ref = connectionRef(connection);
    return ovx::readData(ref.as<_HandleHeader>(), code, buffer, capacity, parameterLength,
                         blockSize, timeout);
  });
}

OVX_API int XEMBPRO_READDATA1(void* connection, uint16_t* code, unsigned char* buffer,
                              int capacity, int parameterLength, int strict, int timeout) {
  return guarded<>(ovx::kReadFailed, [&] {
    const HandleRef ref = connectionRef(connection);
    return ovx::readDataDirect(ref.as<_HandleHeader>(), code, buffer, capacity, parameterLength,
                               strict, timeout);
  });
}

OVX_API int XEMBPRO_READDATA2(void* connection, uint16_t* code, unsigned char* buffer,
                              int capacity, int parameterLength, int blockSize, int timeout) {
  return guarded<>(-1, [&] {
    const HandleRef ref = connectionRef(connection);
    return ovx::readDataBuffered(ref.as<_HandleHeader>(), code, buffer, capacity, parameterLength,
                                 blockSize, timeout);
  });
}

OVX_API int XEMBPRO_READDB(void* connection, unsigned char table, int blockSize,
                           unsigned char* buffer, int* length) {
  return guarded<>(ovx::kReadFailed, [&] {
    const HandleRef ref = connectionRef(connection);
    return ovx::readDb(ref.as<_HandleHeader>(), table, blockSize, buffer, length);
  });
}

OVX_API int XEMBPRO_READMEMORY(void* connection, uint16_t command, int start, int length,
                               int blockSize, int tries, unsigned char* destination) {
  return guarded<>(-2, [&] {
    const HandleRef ref = connectionRef(connection);
    return ovx::readMemory(ref.as<_HandleHeader>(), command, start, length, blockSize, tries,
                           destination);
  });
}

OVX_API int ReadBlock(void* connection, uint16_t command, int start, int length, int tries,
                      unsigned char* buffer) {
  return guarded<>(-2, [&] {
    const HandleRef ref = connectionRef(connection);
    return ovx::readBlock(ref.as<_HandleHeader>(), command, start, length, tries, buffer);
  });
}

// The map needs at least count entries. For {1, 0, 1} a count of 3 gives 0 and a count of 1 gives
// 1; a count of 0 gives 1.
OVX_API int CheckFullData(const unsigned char* map, int count) {
  return ovx::checkFullData(map, count);
}

// The two maps complement each other: {1, 0} with {0, 1} gives 1. A null bitmap gives 1 whatever
// the map holds, while a null map leaves the bitmap to decide alone.
OVX_API int CheckFullData2(const unsigned char* bitmap, const unsigned char* map, int count) {
  return ovx::checkFullData2(bitmap, map, count);
}

OVX_API void XEMBPRO_SetDownloadProcessCallBack(void* connection,
                                                ovx_download_progress_fn callback) {
  guarded<>(0, [&] {
    const HandleRef ref = connectionRef(connection);
    ovx::setDownloadProgress(ref.as<_HandleHeader>(), callback);
    return 0;
  });
}

OVX_API int XEMBPRO_BROADCAST(const char* library, const char* address,
                              const unsigned char* request, int requestLength, char* output,
                              int* length, int collectMs) {
  // A result of 0 has several causes: no answer came, the transport could not be found or opened,
  // or an exception was caught.
  return guarded<>(0, [&] {
    return ovx::broadcastSearch(library, address, request, requestLength, output, length,
                                collectMs);
  });
}

}  // extern "C"
