// Process-wide table of 16 comm modules. Filled while a library loads (the
// static registrars) and emptied while it unloads; no lock, by design.
#pragma once

#include "ovx/comm.h"

namespace ovx {

constexpr int kCommRegistrySize = 16;

// 0, or -1 when the protocol is registered already ("comm interface %s
// already installed" warning) or no entry is free. The entry keeps its own
// copies of both names.
int installCommModule(const ST_COMM_MODULE* module);
// Exact, case-sensitive protocol name; null when none.
ST_COMM_MODULE* findCommModuleByProto(const char* protocol);
// First entry whose library name and `library` agree over the length of the
// shorter one; null for a null or empty text.
ST_COMM_MODULE* findCommModuleByLibrary(const char* library);
// 0 after removing the entry, -1 when the protocol is not registered.
int uninstallCommModule(const char* protocol);
// Frees every entry; 0.
int freeCommModules();

}  // namespace ovx
