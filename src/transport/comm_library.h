// Binding an outside comm library, loaded by file name, into the module
// slots. The Dorn session layer and the standalone-terminal engine bind
// different entry points for the same "EMBUDP_SEND"/"EMBUDP_READ" symbols
// and need different failure codes, so each has its own call.
#pragma once

#include "ovx/comm.h"

namespace ovx {

struct CommLibrary {
  void* handle = nullptr;  // loader handle; null when nothing is loaded
  ST_COMM_MODULE ops{};    // bound entry points; names are null
};

constexpr int kDornLibraryOpenFailed = -201;    // the library does not open
constexpr int kDornLibraryMissingEntry = -202;  // INIT, CLOSE, SEND or READ missing
constexpr int kStandaloneLibraryFailed = -1;    // open failed or required entry missing

// Dorn framing: INIT, CLOSE, "EMBUDP_SEND" as SENDCMD, "EMBUDP_READ" as
// READCMD, TERMINALREAD, NAME, ERROR, FLUSH. Returns 0, -201 (logged at
// error level with the loader's message) or -202. On failure nothing stays
// loaded and `out` is cleared.
int bindDornCommLibrary(const char* file, CommLibrary* out);

// Raw packets: INIT, CLOSE, SEND, READ, TERMINALREAD, NAME, SENDTOMODEM,
// READFROMMODEM. Returns 0 (logs "loading %s okay") or -1 (a failed open is
// logged at warning level). On failure nothing stays loaded.
int bindStandaloneCommLibrary(const char* file, CommLibrary* out);

// Opens a library the engines load by file name (comm or helper
// libraries): beside this library first, then by the loader's search.
// Null (logged at warning level) when it does not open.
void* openNamedLibrary(const char* file);

// Closes the library (if any) and clears the record.
void unloadCommLibrary(CommLibrary* library);

}  // namespace ovx
