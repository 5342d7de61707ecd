#include "transport/comm_registry.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/log.h"
#include "transport/comm_module.h"

namespace ovx {

// Pulls the built-in registrars into every program that uses the registry,
// so the TCP and UDP modules are present in static links too.
extern const int kBuiltinCommRegistrars;
// The used attribute keeps this otherwise unread pointer, and with it the reference that makes the
// linker take in the registrars.
__attribute__((used)) static const int* const kPullRegistrars = &kBuiltinCommRegistrars;
extern const int kBluetoothCommRegistrar;
__attribute__((used)) static const int* const kPullBluetoothRegistrar = &kBluetoothCommRegistrar;

namespace {

// The record comes first: the exported lookups hand out its address.
struct Entry {
  ST_COMM_MODULE module;
  CommModuleExtras extras;
};

// Constant-initialised (table and lock alike), so registrars running
// before this file's own initialisers still find a valid, empty table; the
// lock has no destructor, so registrars running at unload still find it.
Entry gModules[kCommRegistrySize];
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;

class Guard {
 public:
  Guard() { pthread_mutex_lock(&gLock); }
  ~Guard() { pthread_mutex_unlock(&gLock); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

char* copyName(const char* name) {
  if (name == nullptr) return nullptr;
  const size_t n = std::strlen(name) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, name, n);
  return copy;
}

void freeEntry(Entry* entry) {
  std::free(const_cast<char*>(entry->module.protocol));
  std::free(const_cast<char*>(entry->module.library));
  entry->module = ST_COMM_MODULE{};
  entry->extras = CommModuleExtras{};
}

// The lookups, with the lock held.
Entry* byProto(const char* protocol) {
  if (protocol == nullptr) return nullptr;
  for (Entry& entry : gModules) {
    if (entry.module.protocol == nullptr) break;
    if (std::strcmp(entry.module.protocol, protocol) == 0) return &entry;
  }
  return nullptr;
}

Entry* byLibrary(const char* library) {
  if (library == nullptr || library[0] == '\0') return nullptr;
  const size_t queryLen = std::strlen(library);
  for (Entry& entry : gModules) {
    if (entry.module.protocol == nullptr) break;
    const char* name = entry.module.library;
    if (name == nullptr || name[0] == '\0') continue;
    const size_t n = std::min(queryLen, std::strlen(name));
    if (std::strncmp(name, library, n) == 0) return &entry;
  }
  return nullptr;
}

bool copyOut(const Entry* entry, CommModuleCopy* out) {
  if (entry == nullptr || out == nullptr) return false;
  try {
    out->protocol = entry->module.protocol;
    out->library = entry->module.library != nullptr ? entry->module.library : "";
  } catch (...) {
    return false;  // no memory for the names
  }
  out->ops = entry->module;
  out->ops.protocol = nullptr;
  out->ops.library = nullptr;
  out->extras = entry->extras;
  return true;
}

}  // namespace

int installCommModule(const ST_COMM_MODULE* module, const CommModuleExtras* extras) {
  if (module == nullptr || module->protocol == nullptr) return -1;
  Guard guard;
  if (byProto(module->protocol) != nullptr) {
    OVX_LOGW("comm interface %s already installed\n", module->protocol);
    return -1;
  }
  for (Entry& entry : gModules) {
    if (entry.module.protocol != nullptr) continue;
    ST_COMM_MODULE copy = *module;
    copy.protocol = copyName(module->protocol);
    copy.library = copyName(module->library);
    if (copy.protocol == nullptr || (module->library != nullptr && copy.library == nullptr)) {
      std::free(const_cast<char*>(copy.protocol));
      std::free(const_cast<char*>(copy.library));
      return -1;
    }
    OVX_LOGI("register %s module\n", module->protocol);
    entry.module = copy;
    entry.extras = extras != nullptr ? *extras : CommModuleExtras{};
    return 0;
  }
  return -1;
}

ST_COMM_MODULE* findCommModuleByProto(const char* protocol) {
  Guard guard;
  Entry* entry = byProto(protocol);
  return entry != nullptr ? &entry->module : nullptr;
}

ST_COMM_MODULE* findCommModuleByLibrary(const char* library) {
  Guard guard;
  Entry* entry = byLibrary(library);
  return entry != nullptr ? &entry->module : nullptr;
}

bool copyCommModuleByProto(const char* protocol, CommModuleCopy* out) {
  Guard guard;
  return copyOut(byProto(protocol), out);
}

bool copyCommModuleByLibrary(const char* library, CommModuleCopy* out) {
  Guard guard;
  return copyOut(byLibrary(library), out);
}

int uninstallCommModule(const char* protocol) {
  Guard guard;
  Entry* entry = byProto(protocol);
  if (entry == nullptr) return -1;
  freeEntry(entry);
  // Lookups stop at the first free entry: close the gap so the modules
  // behind it stay reachable.
  Entry* const end = gModules + kCommRegistrySize;
  for (Entry* p = entry; p + 1 < end && p[1].module.protocol != nullptr; ++p) {
    *p = p[1];
    p[1] = Entry{};
  }
  return 0;
}

int freeCommModules() {
  Guard guard;
  for (Entry& entry : gModules) freeEntry(&entry);
  return 0;
}

}  // namespace ovx
