// C exports of the session layer and the connection functions: thin
// wrappers over the internal functions that never let an exception out.
#include "ovx/dorn.h"

#include "dorn/dorn_commands.h"
#include "dorn/dorn_handle.h"
#include "dorn/dorn_session.h"

namespace {

using ovx::DornSession;

// Only undoes the void* that COMMDORN_INIT returned. A void* carries no type, so a handle from
// DornSDKConnect, which points to a DornHandle, must not be passed to the COMMDORN functions.
DornSession* asSession(void* s) { return static_cast<DornSession*>(s); }

// Runs `f`; an exception (memory exhausted) becomes `failed`.
template <typename R, typename F>
R guarded(R failed, F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return failed;
  }
}

// The value is -1, the same as for a failed send, so a caller cannot tell an exception from a send
// failure by the result.
constexpr int kFailed = ovx::ERR_SEND_FAILED;

}  // namespace

extern "C" {

void* COMMDORN_INIT(const char* library, const char* address, int port, int speed, int reserved,
                    _strList_* settings, const char* password) {
  // The result type is spelled out because nullptr alone would make it std::nullptr_t.
  return guarded<void*>(nullptr, [&]() -> void* {
    return ovx::dornInit(library, address, port, speed, reserved, settings, password);
  });
}

void COMMDORN_CLOSE(void* session) {
  // guarded has to return something, so the lambda yields a 0 that is thrown away.
  guarded<int>(0, [&] {
    ovx::dornClose(asSession(session));
    return 0;
  });
}

int COMMDORN_LASTERROR(void) { return ovx::dornLastError(); }

int COMMDORN_SENDCMD(void* session, unsigned short* command, unsigned char* data, int* length,
                     int count, int timeout) {
  return guarded(kFailed, [&] {
    return ovx::dornSendCmd(asSession(session), command, data, length, count, timeout);
  });
}

// Behaves exactly like COMMDORN_SENDCMD; the two extra ints only fill the argument list.
int COMMDORN_SENDCMD2(void* session, unsigned short* command, unsigned char* data, int* length,
                      int count, int timeout, int /*unused1*/, int /*unused2*/) {
  return guarded(kFailed, [&] {
    return ovx::dornSendCmd(asSession(session), command, data, length, count, timeout);
  });
}

int COMMDORN_SENDDATA(void* session, const unsigned char* data, int length, int breakFlag,
                      int timeout) {
  return guarded(kFailed, [&] {
    return ovx::dornSendData(asSession(session), data, length, breakFlag, timeout);
  });
}

int COMMDORN_SENDCMDDATA(void* session, unsigned short* command, const char* /*ignored*/,
                         int* length, unsigned char* data, int count, int timeout) {
  return guarded(kFailed, [&] {
    // Here length goes before the data, the reverse of dornSendCmd, and the text parameter is
    // dropped.
    return ovx::dornSendCmdData(asSession(session), command, length, data, count, timeout);
  });
}

int READDATA(void* session, unsigned short* command, char* buffer, int total, int chunk,
             int timeout) {
  return guarded(kFailed, [&] {
    return ovx::dornReadData(asSession(session), command, reinterpret_cast<uint8_t*>(buffer),
                             total, chunk, timeout);
  });
}

int COMMDORN_READCMDDATA(void* session, unsigned short* command, unsigned char* buffer,
                         int* length, int count, int timeout) {
  return guarded(kFailed, [&] {
    return ovx::dornReadCmdData(asSession(session), command, buffer, length, count, timeout);
  });
}

// Null stands for every failure, from a null text to an unreadable table structure. Only the
// latter stores a library error (-107) for DornSDKLastError.
void* DornSDKConnect(const char* connection) {
  return guarded<void*>(nullptr, [&] { return ovx::dornSdkConnect(connection); });
}

// Closes the session and frees the handle, which must not be used again. A null handle is ignored.
void DornSDKDisconnect(void* handle) {
  guarded<int>(0, [&] {
    ovx::dornSdkDisconnect(handle);
    return 0;
  });
}

// The library's own code comes first; while it is 0 the session layer's last error is returned,
// the one COMMDORN_LASTERROR reports.
int DornSDKLastError(void) { return ovx::dornSdkLastError(); }

// The identifier must have 1 to 10 bytes; an empty or longer one gives kDornBadArgument.
int DornSDKSetAppid(void* handle, const char* appid) {
  return guarded(kFailed, [&] { return ovx::dornSdkSetAppid(handle, appid); });
}

// The short names need no guard of their own, since the functions they forward to already have
// one.
void* Connect(const char* connection) { return DornSDKConnect(connection); }
void Disconnect(void* handle) { DornSDKDisconnect(handle); }
int LastError(void) { return DornSDKLastError(); }
int SetAppid(void* handle, const char* appid) { return DornSDKSetAppid(handle, appid); }

}  // extern "C"
