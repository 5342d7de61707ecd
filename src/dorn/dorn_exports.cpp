// C exports of the session layer and the connection functions: thin
// wrappers over the internal functions that never let an exception out.
// Sessions are looked up in the handle registry and held for the call; a
// value that is no open session reaches the internal function as null and
// gets its null-session result.
#include "ovx/dorn.h"

#include "dorn/dorn_commands.h"
#include "dorn/dorn_handle.h"
#include "dorn/dorn_session.h"
#include "runtime/handle_registry.h"

namespace {

using ovx::DornSession;
using ovx::HandleKind;
using ovx::HandleRef;

HandleRef sessionRef(void* s) { return ovx::acquireHandle(s, HandleKind::kDornSession); }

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
  return guarded<void*>(nullptr, [&]() -> void* {
    DornSession* s = ovx::dornInit(library, address, port, speed, reserved, settings, password);
    return ovx::registerDornSession(s) ? s : nullptr;
  });
}

void COMMDORN_CLOSE(void* session) {
  guarded<int>(0, [&] {
    // Not an open session: only the last error is cleared, as for null.
    if (ovx::closeDornSession(session) != ovx::CloseResult::kClosed) ovx::dornClose(nullptr);
    return 0;
  });
}

int COMMDORN_LASTERROR(void) { return ovx::dornLastError(); }

int COMMDORN_SENDCMD(void* session, unsigned short* command, unsigned char* data, int* length,
                     int count, int timeout) {
  return guarded(kFailed, [&] {
    const HandleRef ref = sessionRef(session);
    return ovx::dornSendCmd(ref.as<DornSession>(), command, data, length, count, timeout);
  });
}

int COMMDORN_SENDCMD2(void* session, unsigned short* command, unsigned char* data, int* length,
                      int count, int timeout, int /*unused1*/, int /*unused2*/) {
  return guarded(kFailed, [&] {
    const HandleRef ref = sessionRef(session);
    return ovx::dornSendCmd(ref.as<DornSession>(), command, data, length, count, timeout);
  });
}

int COMMDORN_SENDDATA(void* session, const unsigned char* data, int length, int breakFlag,
                      int timeout) {
  return guarded(kFailed, [&] {
    const HandleRef ref = sessionRef(session);
    return ovx::dornSendData(ref.as<DornSession>(), data, length, breakFlag, timeout);
  });
}

int COMMDORN_SENDCMDDATA(void* session, unsigned short* command, const char* /*ignored*/,
                         int* length, unsigned char* data, int count, int timeout) {
  return guarded(kFailed, [&] {
    const HandleRef ref = sessionRef(session);
    return ovx::dornSendCmdData(ref.as<DornSession>(), command, length, data, count, timeout);
  });
}

int READDATA(void* session, unsigned short* command, char* buffer, int total, int chunk,
             int timeout) {
  return guarded(kFailed, [&] {
    const HandleRef ref = sessionRef(session);
    return ovx::dornReadData(ref.as<DornSession>(), command, reinterpret_cast<uint8_t*>(buffer),
                             total, chunk, timeout);
  });
}

int COMMDORN_READCMDDATA(void* session, unsigned short* command, unsigned char* buffer,
                         int* length, int count, int timeout) {
  return guarded(kFailed, [&] {
    const HandleRef ref = sessionRef(session);
    return ovx::dornReadCmdData(ref.as<DornSession>(), command, buffer, length, count, timeout);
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

int DornSDKSetAppid(void* handle, const char* appid) {
  return guarded(kFailed, [&] {
    const HandleRef ref = ovx::acquireDornHandle(handle);
    return ovx::dornSdkSetAppid(ref.get(), appid);
  });
}

// The short names need no guard of their own, since the functions they forward to already have
// one.
void* Connect(const char* connection) { return DornSDKConnect(connection); }
void Disconnect(void* handle) { DornSDKDisconnect(handle); }
int LastError(void) { return DornSDKLastError(); }
int SetAppid(void* handle, const char* appid) { return DornSDKSetAppid(handle, appid); }

}  // extern "C"
