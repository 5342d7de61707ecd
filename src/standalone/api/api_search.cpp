// Terminal search on the local network through the engine's broadcast.
#include <cstring>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "standalone/engine/broadcast.h"
#include "transport/comm_registry.h"

namespace {

constexpr uint8_t kSearchRequest[1] = {0x58};
constexpr int kSearchCollectMs = 3000;
constexpr char kDefaultSearchLibrary[] = "libdnudpcomm.so";

bool searchLink(const char* kind) {
  return kind != nullptr && (std::strcmp(kind, "UDP") == 0 || std::strcmp(kind, "Eth") == 0 ||
                             std::strcmp(kind, "Ethernet") == 0);
}

}  // namespace

extern "C" {

// The number of terminals that answered within 3 s; their lines (each
// followed by CR LF) in `out`, *length in: capacity; out: bytes written.
// Link kinds other than "UDP", "Eth" and "Ethernet" give 0, nothing sent.
OVX_API int X_SearchDevice(const char* linkKind, const char* address, char* out, int* length) {
  try {
    if (!searchLink(linkKind)) return 0;
    if (address == nullptr || out == nullptr || length == nullptr || *length < 0) return 0;
    const ST_COMM_MODULE* module = ovx::findCommModuleByProto(linkKind);
    const char* library =
        module != nullptr && module->library != nullptr ? module->library : kDefaultSearchLibrary;
    return ovx::broadcastSearch(library, address, kSearchRequest, sizeof(kSearchRequest), out,
                                length, kSearchCollectMs);
  } catch (...) {
    OVX_LOGE("terminal search: unexpected failure\n");
    return 0;
  }
}

}  // extern "C"
