// The temporary link of a search or IP change: the module bound by library
// name, opened for the one request and closed again.
#include <new>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_search.h"
#include "dorn/dorn_search_collect.h"
#include "dorn/dorn_session.h"
#include "runtime/log.h"
#include "transport/comm_library.h"
#include "transport/comm_registry.h"

namespace ovx {

namespace {

constexpr int kBroadcastPackageSize = 0x10000;
constexpr uint16_t kBroadcastBusAddress = 0xFFFF;
constexpr int kSerialPackageSize = 5120;

enum class LinkKind { Broadcast, Serial };

// Link first, then a loaded library, then the record.
void release(DornSession* s) {
  // The handle is null when the module was not bound or the link did not open, and then there is
  // nothing to close. terminalRead is optional in a module and has to run while the handle is
  // still open.
  if (s->handle != nullptr) {
    if (s->terminalRead != nullptr) s->terminalRead(s->handle);
    s->close(s->handle);
  }
  // Wraps the stored library handle only because unloadCommLibrary takes a CommLibrary. It comes
  // after the close, since the close function may live in that library.
  CommLibrary lib;
  lib.handle = s->library;
  unloadCommLibrary(&lib);
  delete s;
}

// The request of an IP change may carry the panel's communication password,
// so that link never hex-dumps its frames.
void fillParams(DornSession* s, LinkKind kind, uint16_t command) {
  ST_COMM_PARAMS& p = s->params;
  p.header = 0xAA;
  p.tail = 0x55;
  p.flags = command == CMD_BROAD_MODIYIP ? 0 : COMM_FLAG_DUMP;
  p.timeout = kDornDefaultLinkTimeout;
  p.address = kind == LinkKind::Broadcast ? kBroadcastBusAddress : 0;
  p.PackageSize = kind == LinkKind::Broadcast ? kBroadcastPackageSize : kSerialPackageSize;
}

int runRequest(LinkKind kind, const char* library, const char* address, uint16_t* command,
               const char* request, int requestLength, char* buffer, int* length, int timeout) {
  const bool broadcast = kind == LinkKind::Broadcast;
  auto* s = new (std::nothrow) DornSession();
  if (s == nullptr) return 0;
  const int bound = dornBindModule(s, library);
  if (bound != 0) {
    if (broadcast) OVX_LOGE("%s not found\n", library != nullptr ? library : "(null)");
    dornSetLastError(bound);
    release(s);
    return bound;
  }
  const uint16_t cmd = command != nullptr ? *command : static_cast<uint16_t>(CMD_BROADCAST);
  fillParams(s, kind, cmd);
  const uint16_t port = broadcast ? static_cast<uint16_t>(kSearchPort) : 0;
  dornOpenLink(s, address != nullptr ? address : "", port, 0);
  if (s->handle == nullptr) {
    if (broadcast) OVX_LOGE("%s init failed\n", library != nullptr ? library : "(null)");
    dornSetLastError(kDornErrModuleInit);
    release(s);
    return broadcast ? kDornErrModuleInit : 0;
  }
  if (requestLength < 0 || request == nullptr) requestLength = 0;
  const int result = collectAnswers(s, cmd, reinterpret_cast<const uint8_t*>(request),
                                    requestLength, buffer, length, timeout);
  release(s);
  return result;
}

}  // namespace

int dornBroadcast(const char* library, const char* address, uint16_t* command, const char* request,
                  int requestLength, char* buffer, int* length, int timeout) {
  return runRequest(LinkKind::Broadcast, library, address, command, request, requestLength, buffer,
                    length, timeout);
}

// Differs from the broadcast in its bus address 0, port 0, smaller package size and fixed timeout.
int dornComSearch(const char* library, const char* address, uint16_t* command, const char* request,
                  int requestLength, char* buffer, int* length) {
  return runRequest(LinkKind::Serial, library, address, command, request, requestLength, buffer,
                    length, kSerialSearchTimeout);
}

}  // namespace ovx
