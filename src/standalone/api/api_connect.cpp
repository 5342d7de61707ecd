// The six connect functions and X_Close.
#include <cstring>
#include <new>

#include "ovx/terminal_api.h"
#include "runtime/handle_registry.h"
#include "runtime/log.h"
#include "standalone/api/api_connect_info.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_state.h"
#include "standalone/engine/commpro_thread.h"
#include "standalone/engine/session.h"

namespace ovx {

namespace {

constexpr uint32_t kTcpBlockSize = 0xFFC0;
constexpr uint32_t kUdpBlockSize = 16384;
constexpr uint32_t kUsbBlockSize = 1024;
constexpr uint32_t kSerialBlockSize = 4096;

// The engine refuses a connection without an event callback (it would have
// no worker to read replies), so links whose caller gives none, and the
// plain USB link, get this one: their events are dropped.
void dropEvent(int, int, int, intptr_t) {}

struct LinkPlan {
  ApiLink link = ApiLink::NetEx;
  const char* library = nullptr;
  const char* address = nullptr;
  uint16_t port = 0;
  int speed = 0;
  ovx_terminal_event_fn callback = nullptr;
  int context = 0;
  int password = 0;
  const char* dialNumber = nullptr;  // serial links only; non-empty: dialled
  uint32_t commandTimeoutMs = kDefaultTimeoutMs;
  uint32_t dataTimeoutMs = kDefaultTimeoutMs;
  uint32_t blockSize = 0;
};

bool isNetwork(ApiLink link) {
  return link == ApiLink::NetEx || link == ApiLink::Net || link == ApiLink::P4P;
}

_HandleHeader* openEngine(const LinkPlan& plan) {
  OpenRequest r;
  r.library = plan.library;
  r.address = plan.address != nullptr ? plan.address : "";
  r.port = plan.port;
  r.speed = plan.speed;
  r.callback = plan.callback != nullptr ? plan.callback : dropEvent;
  r.userValue = plan.context;
  r.password = static_cast<uint32_t>(plan.password);
  if (plan.dialNumber != nullptr && plan.dialNumber[0] != '\0') {
    r.phoneNumber = plan.dialNumber;
    return openTerminalEx(r);
  }
  return openTerminal(r);
}

// The common sequence of every connect: a fresh handle preset to "Ver 5.04",
// the engine connection, the link's time-outs and block size, then what the
// terminal says about itself. Null, with nothing left allocated, on failure.
void* connectTerminal(const LinkPlan& plan) {
  TerminalApi* api = new (std::nothrow) TerminalApi();
  if (api == nullptr) return nullptr;
  if (plan.dialNumber != nullptr && plan.dialNumber[0] != '\0') {
    std::memcpy(api->dialNumber, plan.dialNumber, std::strlen(plan.dialNumber) + 1);
    api->dialNumberPresent = 1;
  }
  api->engine = openEngine(plan);
  if (api->engine == nullptr) {
    delete api;
    return nullptr;
  }
  api->commandTimeoutMs = plan.commandTimeoutMs;
  api->dataTimeoutMs = plan.dataTimeoutMs;
  api->blockSize = plan.blockSize;
  if (isNetwork(plan.link)) {
    readBaseInformation(*api, plan.link);
  } else if (!readVersionAndOptions(*api, plan.link)) {
    // Closed as X_Close closes.
    gIsEnroll.store(0, std::memory_order_relaxed);
    delete api;
    return nullptr;
  }
  if (!registerTerminalApi(api)) return nullptr;
  return api;
}

// Serial time-outs by baud rate (command; the data time-out is the same
// for the listed rates).
void serialTimeouts(int baud, uint32_t* command, uint32_t* data) {
  struct Rate {
    int baud;
    uint32_t ms;
  };
  static const Rate kRates[] = {
      {9600, 12000}, {19200, 10000}, {38400, 8000}, {57600, 6000}, {115200, 5000}};
  for (const Rate& r : kRates) {
    if (r.baud == baud) {
      *command = *data = r.ms;
      return;
    }
  }
  const uint32_t unit = 115200000u / static_cast<uint32_t>(baud);
  *command = 2 * unit;
  *data = 3 * unit;
}

template <typename F>
void* guardedConnect(F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    OVX_LOGE("terminal api: unexpected failure while connecting\n");
    return nullptr;
  }
}

LinkPlan networkPlan(ApiLink link, const char* library, const char* address, unsigned port,
                     ovx_terminal_event_fn callback, int context, int password) {
  LinkPlan p;
  p.link = link;
  p.library = library;
  p.address = address;
  p.port = static_cast<uint16_t>(port);
  p.callback = callback;
  p.context = context;
  p.password = password;
  return p;
}

LinkPlan usbPlan(ApiLink link, const char* library, int deviceNumber,
                 ovx_terminal_event_fn callback, int context, int password) {
  LinkPlan p = networkPlan(link, library, "", static_cast<unsigned>(deviceNumber), callback,
                           context, password);
  p.blockSize = kUsbBlockSize;
  return p;
}

}  // namespace

}  // namespace ovx

using ovx::ApiLink;
using ovx::LinkPlan;

extern "C" {

OVX_API void* X_Connect_NETEX(const char* address, unsigned port,
                              ovx_terminal_event_fn eventCallback, int callbackContext,
                              int commPassword) {
  return ovx::guardedConnect([&] {
    LinkPlan p = ovx::networkPlan(ApiLink::NetEx, "tcpcomm.qdl", address, port, eventCallback,
                                  callbackContext, commPassword);
    p.blockSize = ovx::kTcpBlockSize;
    return ovx::connectTerminal(p);
  });
}

OVX_API void* X_Connect_NET(const char* address, unsigned port,
                            ovx_terminal_event_fn eventCallback, int callbackContext,
                            int commPassword) {
  return ovx::guardedConnect([&] {
    LinkPlan p = ovx::networkPlan(ApiLink::Net, "netlnk.qdl", address, port, eventCallback,
                                  callbackContext, commPassword);
    p.blockSize = ovx::kUdpBlockSize;
    return ovx::connectTerminal(p);
  });
}

OVX_API void* X_Connect_P4P(const char* address, ovx_terminal_event_fn eventCallback,
                            int callbackContext, int commPassword) {
  return ovx::guardedConnect([&] {
    LinkPlan p = ovx::networkPlan(ApiLink::P4P, "peerport.qdl", address, 0, eventCallback,
                                  callbackContext, commPassword);
    p.blockSize = ovx::kUdpBlockSize;
    return ovx::connectTerminal(p);
  });
}

OVX_API void* X_Connect_COM(const char* portName, unsigned portNumber, int baudRate,
                            ovx_terminal_event_fn eventCallback, int callbackContext,
                            int commPassword, const char* dialNumber) {
  return ovx::guardedConnect([&]() -> void* {
    if (baudRate <= 0) return nullptr;  // no link without a rate
    if (dialNumber != nullptr && std::strlen(dialNumber) >= ovx::kDialNumberSize) {
      OVX_LOGW("dial number longer than %d characters refused\n",
               static_cast<int>(ovx::kDialNumberSize) - 1);
      return nullptr;
    }
    LinkPlan p = ovx::networkPlan(ApiLink::Com, "serport.qdl", portName, portNumber,
                                  eventCallback, callbackContext, commPassword);
    p.speed = baudRate;
    p.dialNumber = dialNumber;
    p.blockSize = ovx::kSerialBlockSize;
    ovx::serialTimeouts(baudRate, &p.commandTimeoutMs, &p.dataTimeoutMs);
    return ovx::connectTerminal(p);
  });
}

OVX_API void* X_Connect_USB(int deviceNumber, ovx_terminal_event_fn eventCallback,
                            int callbackContext, int commPassword) {
  return ovx::guardedConnect([&] {
    return ovx::connectTerminal(ovx::usbPlan(ApiLink::Usb, "usbport.qdl", deviceNumber,
                                             eventCallback, callbackContext, commPassword));
  });
}

OVX_API void* X_Connect_USB_STD(int deviceNumber, ovx_terminal_event_fn /*eventCallback*/,
                                int callbackContext, int commPassword) {
  return ovx::guardedConnect([&] {
    return ovx::connectTerminal(ovx::usbPlan(ApiLink::UsbStd, "usbplain.qdl", deviceNumber,
                                             nullptr, callbackContext, commPassword));
  });
}

OVX_API int X_Close(void* handle) {
  try {
    ovx::CloseResult r;
    {
      ovx::HandleRef ref = ovx::acquireHandle(handle, ovx::HandleKind::kTerminalApi);
      if (!ref) return ovx::kApiNullHandle;
      // From the connection's own event callback the worker cannot be
      // stopped and waited for: the close finishes on a thread of its own.
      ovx::_HandleHeader* engine = ref.as<ovx::TerminalApi>()->engine;
      const bool onWorker =
          engine != nullptr && engine->worker != nullptr && engine->worker->onWorkerThread();
      if (onWorker) {
        ref = ovx::HandleRef();
        if (!ovx::closeHandleOnNewThread(handle, ovx::HandleKind::kTerminalApi))
          return ovx::kApiNullHandle;
        ovx::gIsEnroll.store(0, std::memory_order_relaxed);
        return ovx::kApiOk;
      }
    }
    r = ovx::closeHandle(handle, ovx::HandleKind::kTerminalApi);
    if (r == ovx::CloseResult::kNotLive) return ovx::kApiNullHandle;
    ovx::gIsEnroll.store(0, std::memory_order_relaxed);
    return ovx::kApiOk;
  } catch (...) {
    OVX_LOGE("terminal api: unexpected failure while closing\n");
    return ovx::kApiNullHandle;
  }
}

}  // extern "C"
