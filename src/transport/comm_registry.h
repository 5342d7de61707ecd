// Process-wide table of 16 comm modules. Filled while a library loads (the
// static registrars) and emptied while it unloads. Every call takes the
// table's lock; the engines copy a record out under it (copyCommModule...)
// instead of keeping a pointer into the table.
#pragma once

#include <string>

#include "ovx/comm.h"
#include "transport/link_policy.h"

namespace ovx {

constexpr int kCommRegistrySize = 16;

// What the built-in modules offer beyond the record's slots (which they
// leave as the record defines them): the drain before an exchange and the
// protocol policy of a link. Null for modules installed from outside.
struct CommModuleExtras {
  COMM_FLUSH_PROC flush = nullptr;           // drops what a link already holds
  COMM_SETPOLICY_PROC setPolicy = nullptr;   // applies a LinkPolicy to a handle
};

// A record copied out of the table. ops.protocol and ops.library are null:
// the names are in the two strings, which stay valid whatever the table
// does afterwards.
struct CommModuleCopy {
  ST_COMM_MODULE ops{};
  CommModuleExtras extras;
  std::string protocol;
  std::string library;
};

// 0, or -1 when the protocol is registered already ("comm interface %s
// already installed" warning) or no entry is free. The entry keeps its own
// copies of both names.
int installCommModule(const ST_COMM_MODULE* module, const CommModuleExtras* extras = nullptr);
// Exact, case-sensitive protocol name; null when none. The pointer is into
// the table: valid until the module is uninstalled.
ST_COMM_MODULE* findCommModuleByProto(const char* protocol);
// First entry whose library name and `library` agree over the length of the
// shorter one; null for a null or empty text. Into the table, as above.
ST_COMM_MODULE* findCommModuleByLibrary(const char* library);
// The same lookups, copying the entry into *out under the lock: false when
// none matches.
bool copyCommModuleByProto(const char* protocol, CommModuleCopy* out);
bool copyCommModuleByLibrary(const char* library, CommModuleCopy* out);
// 0 after removing the entry, -1 when the protocol is not registered.
int uninstallCommModule(const char* protocol);
// Frees every entry; 0.
int freeCommModules();

}  // namespace ovx
