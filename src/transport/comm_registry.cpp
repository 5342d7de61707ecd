/*
 * Keeps the comm modules in a fixed array packed from the front, where a null protocol marks a
 * free entry. Installing fills the first free entry with a record whose two names are heap copies
 * owned by the table. Lookups stop at the first free entry, so removal has to close the gap it
 * makes. They return pointers into the array, and a later removal can put another module behind
 * such a pointer.
 */
#include "transport/comm_registry.h"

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

// Constant-initialised, so registrars running before this file's own
// initialisers still find a valid (empty) table.
ST_COMM_MODULE gModules[kCommRegistrySize];

char* copyName(const char* name) {
  if (name == nullptr) return nullptr;
  const size_t n = std::strlen(name) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, name, n);
  return copy;
}

// Both names must come from copyName or be null. Zeroing the record is also what marks the entry
// as free.
void freeEntry(ST_COMM_MODULE* entry) {
  std::free(const_cast<char*>(entry->protocol));
  std::free(const_cast<char*>(entry->library));
  std::memset(entry, 0, sizeof *entry);
}

}  // namespace

int installCommModule(const ST_COMM_MODULE* module) {
  if (module == nullptr || module->protocol == nullptr) return -1;
  if (findCommModuleByProto(module->protocol) != nullptr) {
    OVX_LOGW("comm interface %s already installed\n", module->protocol);
    return -1;
  }
  for (ST_COMM_MODULE& entry : gModules) {
    if (entry.protocol != nullptr) continue;
    // Names are duplicated into a local record first, so a failed allocation leaves the table
    // untouched.
    ST_COMM_MODULE copy = *module;
    copy.protocol = copyName(module->protocol);
    copy.library = copyName(module->library);
    // A module may have no library name; a null copy counts as failure when there was a name to
    // copy.
    if (copy.protocol == nullptr || (module->library != nullptr && copy.library == nullptr)) {
      std::free(const_cast<char*>(copy.protocol));
      std::free(const_cast<char*>(copy.library));
      return -1;
    }
    OVX_LOGI("register %s module\n", module->protocol);
    entry = copy;
    return 0;
  }
  return -1;
}

ST_COMM_MODULE* findCommModuleByProto(const char* protocol) {
  if (protocol == nullptr) return nullptr;
  for (ST_COMM_MODULE& entry : gModules) {
    if (entry.protocol == nullptr) break;
    if (std::strcmp(entry.protocol, protocol) == 0) return &entry;
  }
  return nullptr;
}

ST_COMM_MODULE* findCommModuleByLibrary(const char* library) {
  if (library == nullptr || library[0] == '\0') return nullptr;
  const size_t queryLen = std::strlen(library);
  for (ST_COMM_MODULE& entry : gModules) {
    if (entry.protocol == nullptr) break;
    // An empty name would give a comparison length of 0 below and match any query.
    if (entry.library == nullptr || entry.library[0] == '\0') continue;
    // Either name may be a prefix of the other: both "tcp" and "tcpcomm2" find "tcpcomm".
    const size_t n = std::min(queryLen, std::strlen(entry.library));
    if (std::strncmp(entry.library, library, n) == 0) return &entry;
  }
  return nullptr;
}

int uninstallCommModule(const char* protocol) {
  ST_COMM_MODULE* entry = findCommModuleByProto(protocol);
  if (entry == nullptr) return -1;
  freeEntry(entry);
  // Lookups stop at the first free entry: close the gap so the modules
  // behind it stay reachable.
  ST_COMM_MODULE* const end = gModules + kCommRegistrySize;
  // Moving a record also moves ownership of its names, so the old slot is zeroed and not freed.
  // Removing the first of three entries shifts the second and third down and leaves the third slot
  // free.
  for (ST_COMM_MODULE* p = entry; p + 1 < end && p[1].protocol != nullptr; ++p) {
    *p = p[1];
    std::memset(p + 1, 0, sizeof *p);
  }
  return 0;
}

int freeCommModules() {
  for (ST_COMM_MODULE& entry : gModules) freeEntry(&entry);
  return 0;
}

}  // namespace ovx
