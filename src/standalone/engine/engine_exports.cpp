// The exported XEMBPRO_ functions: thin C wrappers over the engine. No
// exception crosses this boundary.
#include "ovx/xembpro.h"

#include "runtime/log.h"
#include "standalone/engine/broadcast.h"
#include "standalone/engine/bulk_map.h"
#include "standalone/engine/read_data.h"
#include "standalone/engine/session.h"
#include "standalone/engine/xembpro_cmd.h"

namespace {

// The cast checks nothing: the pointer must be one that XEMBPRO_INIT or XEMBPRO_INITEX returned.
// Null stays null and is passed on to the engine.
ovx::_HandleHeader* handleOf(void* connection) {
  return static_cast<ovx::_HandleHeader*>(connection);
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
  // The typed null makes R a void pointer; a bare nullptr would deduce nullptr_t, to which the
  // handle can't be converted.
  return guarded<>(static_cast<void*>(nullptr),
                   [&]() -> void* { return ovx::openTerminal(r); });
}

OVX_API void* XEMBPRO_INITEX(const char* library, const char* address, uint16_t port, int speed,
                             ovx_terminal_event_fn callback, int userValue, int commPassword,
                             const char* phoneNumber) {
  ovx::OpenRequest r =
      openRequest(library, address, port, speed, callback, userValue, commPassword);
  r.phoneNumber = phoneNumber;
  return guarded<>(static_cast<void*>(nullptr),
                   [&]() -> void* { return ovx::openTerminalEx(r); });
}

OVX_API void XEMBPRO_CLOSE(void* connection) {
  // guarded() needs a value to return, so the lambda gives a 0 that is dropped.
  guarded<>(0, [&] {
    ovx::closeTerminal(handleOf(connection));
    return 0;
  });
}

// Takes no handle, so it can be asked after an open call that returned null.
OVX_API int XEMBPRO_LASTERROR(void) { return ovx::lastOpenStatus(); }

OVX_API void SetBuffLen(void* connection, int size) {
  ovx::setReplyBufferSize(handleOf(connection), size);
}

OVX_API int XEMBPRO_SENDCMD(void* connection, uint16_t* code, unsigned char* buffer, int capacity,
                            int sendLength, int timeout) {
  // After a caught exception the result is 0, and whatever the engine had already written to code
  // or buffer stays there.
  return guarded<>(0, [&] {
    return ovx::sendCommand(handleOf(connection), code, buffer, capacity, sendLength, timeout);
  });
}

OVX_API int XEMBPRO_SENDDATA(void* connection, const unsigned char* data, int length,
                             int timeout) {
  return guarded<>(0, [&] { return ovx::sendData(handleOf(connection), data, length, timeout); });
}

OVX_API int XEMBPRO_SENDCMDDATA(void* connection, uint16_t* code, const unsigned char* data,
                                int dataLength, unsigned char* parameters, int parameterLength,
                                int timeout) {
  // Data and parameters are separate buffers with their own lengths; only the data is const.
  return guarded<>(0, [&] {
    return ovx::sendCommandData(handleOf(connection), code, data, dataLength, parameters,
                                parameterLength, timeout);
  });
}

OVX_API int XEMBPRO_READDATA(void* connection, uint16_t* code, unsigned char* buffer, int capacity,
                             int parameterLength, int blockSize, int timeout) {
  // Failure is reported with the engine's own kReadFailed, so callers need just one check for a
  // failed read and a caught exception.
  return guarded<>(ovx::kReadFailed, [&] {
    return ovx::readData(handleOf(connection), code, buffer, capacity, parameterLength, blockSize,
                         timeout);
  });
}

// The sixth argument is strict, where XEMBPRO_READDATA and XEMBPRO_READDATA2 take a block size.
// Both are int, so a call switched between these functions still compiles with the wrong meaning.
OVX_API int XEMBPRO_READDATA1(void* connection, uint16_t* code, unsigned char* buffer,
                              int capacity, int parameterLength, int strict, int timeout) {
  return guarded<>(ovx::kReadFailed, [&] {
    return ovx::readDataDirect(handleOf(connection), code, buffer, capacity, parameterLength,
                               strict, timeout);
  });
}

OVX_API int XEMBPRO_READDATA2(void* connection, uint16_t* code, unsigned char* buffer,
                              int capacity, int parameterLength, int blockSize, int timeout) {
  // The failure value is a literal -1 here, not kReadFailed as in the two functions above.
  return guarded<>(-1, [&] {
    return ovx::readDataBuffered(handleOf(connection), code, buffer, capacity, parameterLength,
                                 blockSize, timeout);
  });
}

// The block size comes before the buffer here, unlike in XEMBPRO_READDATA, and there is no code
// word or time-out to pass.
OVX_API int XEMBPRO_READDB(void* connection, unsigned char table, int blockSize,
                           unsigned char* buffer, int* length) {
  return guarded<>(ovx::kReadFailed, [&] {
    return ovx::readDb(handleOf(connection), table, blockSize, buffer, length);
  });
}

// The command is passed by value, so no reply code comes back through it; the return value is all
// that tells of a failure, with -2 for a caught exception.
OVX_API int XEMBPRO_READMEMORY(void* connection, uint16_t command, int start, int length,
                               int blockSize, int tries, unsigned char* destination) {
  return guarded<>(-2, [&] {
    return ovx::readMemory(handleOf(connection), command, start, length, blockSize, tries,
                           destination);
  });
}

// Takes the same arguments as XEMBPRO_READMEMORY without the block size, so tries directly follows
// length.
OVX_API int ReadBlock(void* connection, uint16_t command, int start, int length, int tries,
                      unsigned char* buffer) {
  return guarded<>(-2, [&] {
    return ovx::readBlock(handleOf(connection), command, start, length, tries, buffer);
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
  ovx::setDownloadProgress(handleOf(connection), callback);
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
