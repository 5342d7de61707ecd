// The Ovx functions: connect with the choice of protocol, the last-error
// rules, the search over both protocols, and thin checked forwards of the
// rest through the proxy. No exception crosses the C boundary.
#include "ovx/unified.h"

#include <memory>

#include "dorn/dorn_request.h"
#include "runtime/log.h"
#include "unified/cuber_proxy.h"
#include "unified/unified_handles.h"

namespace ovx {

namespace {

constexpr int kFailed = kDornErrMemory;  // memory exhausted on the way

// The panel client's codes that name the reason of a failed connect better
// than the terminal engine's status can.
bool panelCodeExplains(int code) {
  switch (code) {
    case -8:
    case -14:
    case -28:
    case -100:
    case -101:
    case -107:
      return true;
    default:
      return false;
  }
}

// A panel that answered the handshake (-107) or refused the key (-14) is a
// panel: the terminal protocol is not tried on it.
bool panelAnswered(int code) { return code == -107 || code == -14; }

// A proxy over `device`, connected and entered in the registry, or null.
void* connectWith(CCuber* device, const char* text) {
  auto proxy = std::make_unique<CCuberProxy>(device);
  if (proxy->Connect(text) == nullptr) return nullptr;
  CCuberProxy* p = proxy.release();
  return registerProxy(p) ? p : nullptr;
}

void* connect(int* kind, const char* text) {
  switch (*kind) {
    case OVX_DEVICE_PANEL:
      return connectWith(new CDornCuber, text);
    case OVX_DEVICE_TERMINAL: {
      void* handle = connectWith(new CStandaloneCuber, text);
      if (handle != nullptr) *kind = OVX_DEVICE_TERMINAL;
      return handle;
    }
    case OVX_DEVICE_ANY: {
      auto panel = std::make_unique<CCuberProxy>(new CDornCuber);
      if (panel->Connect(text) != nullptr) {
        CCuberProxy* p = panel.release();
        if (!registerProxy(p)) return nullptr;
        *kind = OVX_DEVICE_PANEL;
        return p;
      }
      if (panelAnswered(panel->GetLastError())) return nullptr;
      panel.reset();
      void* handle = connectWith(new CStandaloneCuber, text);
      if (handle != nullptr) *kind = OVX_DEVICE_TERMINAL;
      return handle;
    }
    default:
      return nullptr;
  }
}

int lastConnectError() {
  const int dorn = CCuberProxy(new CDornCuber).GetLastError();
  OVX_LOGD("lasterror from dorn: %d\n", dorn);
  if (panelCodeExplains(dorn)) return dorn;
  return CCuberProxy(new CStandaloneCuber).GetLastError();
}

// Runs `f` on the open proxy behind `handle`; OVX_ERR_BAD_HANDLE for any
// other value.
template <typename F>
int withProxy(const void* handle, F&& f) noexcept {
  try {
    const HandleRef ref = acquireProxy(handle);
    if (!ref) return OVX_ERR_BAD_HANDLE;
    return f(*ref.as<CCuberProxy>());
  } catch (...) {
    OVX_LOGE("unified api: unexpected failure\n");
    return kFailed;
  }
}

// The devices of one search into buffer (capacity), their count (0 when
// none answered); *used gets the bytes they took.
int searchWith(CCuber& device, const char* linkKind, const char* address, char* buffer,
               int capacity, int* used) {
  *used = 0;
  int length = capacity;
  const int found = device.SearchDevices(linkKind, address, buffer, &length);
  if (found <= 0) return 0;
  *used = length < 0 ? 0 : length > capacity ? capacity : length;
  return found;
}

}  // namespace

}  // namespace ovx

using ovx::CCuberProxy;

extern "C" {

OVX_API void* OvxConnect(int* kind, const char* connection) {
  if (kind == nullptr) return nullptr;
  try {
    return ovx::connect(kind, connection);
  } catch (...) {
    OVX_LOGE("unified api: unexpected failure while connecting\n");
    return nullptr;
  }
}

OVX_API int OvxDisconnect(void* handle) {
  try {
    int r = 0;
    return ovx::releaseProxy(handle, &r) ? r : OVX_ERR_BAD_HANDLE;
  } catch (...) {
    return ovx::kFailed;
  }
}

OVX_API int OvxGetLastError(void* handle) {
  if (handle == nullptr) {
    try {
      return ovx::lastConnectError();
    } catch (...) {
      return ovx::kFailed;
    }
  }
  return ovx::withProxy(handle, [](CCuberProxy& p) { return p.GetLastError(); });
}

OVX_API int OvxSetLockState(void* handle, int lock, int state) {
  return ovx::withProxy(handle, [&](CCuberProxy& p) { return p.SetLockState(lock, state); });
}

OVX_API int OvxGetLockState(void* handle, int lock) {
  return ovx::withProxy(handle, [&](CCuberProxy& p) { return p.GetLockState(lock); });
}

OVX_API int OvxGetLockCount(void* handle) {
  return ovx::withProxy(handle, [](CCuberProxy& p) { return p.GetLockCount(); });
}

// The panels' lines first, then the terminals' after them in the rest of
// the buffer.
OVX_API int OvxSearchDevices(const char* linkKind, const char* address, char* buffer,
                             int* length) {
  if (length == nullptr) return 0;
  const int capacity = *length;
  *length = 0;
  if (buffer == nullptr || capacity <= 0) return 0;
  try {
    ovx::CDornCuber panels;
    ovx::CStandaloneCuber terminals;
    int panelBytes = 0, terminalBytes = 0;
    const int found =
        ovx::searchWith(panels, linkKind, address, buffer, capacity, &panelBytes);
    *length = panelBytes;
    const int more = ovx::searchWith(terminals, linkKind, address, buffer + panelBytes,
                                     capacity - panelBytes, &terminalBytes);
    *length = panelBytes + terminalBytes;
    return found + more;
  } catch (...) {
    return 0;
  }
}

OVX_API int OvxGetComPwd(void* handle, char* buffer, int* length) {
  return ovx::withProxy(handle, [&](CCuberProxy& p) { return p.GetComPwd(buffer, length); });
}

OVX_API int OvxMobileAtt(void* handle, int type, const char* request, char* buffer,
                         int* length) {
  return ovx::withProxy(
      handle, [&](CCuberProxy& p) { return p.MobileAtt(type, request, buffer, length); });
}

OVX_API int OvxGetDeviceParam(void* handle, char* buffer, int size, const char* names) {
  return ovx::withProxy(handle,
                        [&](CCuberProxy& p) { return p.GetDeviceParam(buffer, size, names); });
}

OVX_API int OvxSetDeviceParam(void* handle, const char* text) {
  return ovx::withProxy(handle, [&](CCuberProxy& p) { return p.SetDeviceParam(text); });
}

OVX_API int OvxSetDownloadProcessCallBack(void* handle, ovx_download_progress_fn callback) {
  return ovx::withProxy(handle,
                        [&](CCuberProxy& p) { return p.SetDownloadProcessCallBack(callback); });
}

// A restart the device acknowledged ends the handle: the terminal API has
// closed its own handle already, the proxy goes too.
OVX_API int OvxResetDeviceExt(void* handle, const char* text) {
  const int r = ovx::withProxy(handle, [&](CCuberProxy& p) { return p.ResetDeviceExt(text); });
  if (r == 1) {
    try {
      ovx::releaseProxy(handle, nullptr);
    } catch (...) {
      OVX_LOGE("unified api: unexpected failure while releasing\n");
    }
  }
  return r;
}

}  // extern "C"
