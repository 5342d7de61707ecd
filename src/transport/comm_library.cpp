#include "transport/comm_library.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "runtime/log.h"
#include "runtime/platform.h"

namespace ovx {

namespace {

// The cast cannot check the function's real signature; it has to match the slot's type.
template <typename Proc>
void bind(void* handle, const char* symbol, Proc* slot) {
  *slot = reinterpret_cast<Proc>(pd_dlsym(handle, symbol));
}

// The folder of the library (or program) this code is in, with its '/';
// empty when the loader cannot tell.
std::string ownFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr)
    return std::string();
  const char* slash = std::strrchr(info.dli_fname, '/');
  return slash != nullptr ? std::string(info.dli_fname, slash + 1) : std::string();
}

// A bare file name is first looked for beside this library, so that comm
// libraries shipped with it are found wherever the application put both.
// A name with a '/' is never joined to that folder.
void* openBeside(const char* file) {
  if (file[0] == '\0' || std::strchr(file, '/') != nullptr) return nullptr;
  try {
    const std::string folder = ownFolder();
    if (folder.empty()) return nullptr;
    void* handle = pd_dlopen((folder + file).c_str(), 0);
    if (handle != nullptr) OVX_LOGD("comm library %s from %s\n", file, folder.c_str());
    return handle;
  } catch (...) {
    return nullptr;
  }
}

// Opens `file` lazily: beside this library, then by the loader's search (or
// as the path it is); logs the loader's message at `level` on failure.
void* openLibrary(const char* file, LogLevel level) {
  void* handle = file != nullptr ? openBeside(file) : nullptr;
  if (handle == nullptr && file != nullptr) handle = pd_dlopen(file, 0);
  if (handle == nullptr) {
    const char* why = file != nullptr ? pd_dlerror() : nullptr;
    logWrite(level, "OVX loading library[%s] error[%s]\n", file != nullptr ? file : "null",
             why != nullptr ? why : "unknown");
  }
  return handle;
}

// Only these four are required. Other slots may be null after a successful bind, so test them
// before calling.
bool hasRequired(const ST_COMM_MODULE& ops, bool framed) {
  const bool send = framed ? ops.SENDCMD != nullptr : ops.SEND != nullptr;
  const bool read = framed ? ops.READCMD != nullptr : ops.READ != nullptr;
  return ops.INIT != nullptr && ops.CLOSE != nullptr && send && read;
}

void bindCommon(void* handle, ST_COMM_MODULE* ops) {
  bind(handle, "EMBUDP_INIT", &ops->INIT);
  bind(handle, "EMBUDP_CLOSE", &ops->CLOSE);
  bind(handle, "EMBUDP_TERMINALREAD", &ops->TERMINALREAD);
  bind(handle, "EMBUDP_NAME", &ops->NAME);
}

}  // namespace

void* openNamedLibrary(const char* file) {
  return openLibrary(file, LogLevel::Warn);
}

int bindDornCommLibrary(const char* file, CommLibrary* out) {
  *out = CommLibrary{};
  void* handle = openLibrary(file, LogLevel::Error);
  if (handle == nullptr) return kDornLibraryOpenFailed;
  ST_COMM_MODULE& ops = out->ops;
  bindCommon(handle, &ops);
  bind(handle, "EMBUDP_SEND", &ops.SENDCMD);
  bind(handle, "EMBUDP_READ", &ops.READCMD);
  bind(handle, "EMBUDP_ERROR", &ops.ERROR);
  bind(handle, "EMBUDP_FLUSH", &ops.FLUSH);
  if (!hasRequired(ops, true)) {
    pd_dlclose(handle);
    *out = CommLibrary{};
    return kDornLibraryMissingEntry;
  }
  out->handle = handle;
  return 0;
}

int bindStandaloneCommLibrary(const char* file, CommLibrary* out) {
  *out = CommLibrary{};
  void* handle = openLibrary(file, LogLevel::Warn);
  if (handle == nullptr) return kStandaloneLibraryFailed;
  OVX_LOGD("loading %s okay\n", file != nullptr ? file : "null");
  ST_COMM_MODULE& ops = out->ops;
  bindCommon(handle, &ops);
  bind(handle, "EMBUDP_SEND", &ops.SEND);
  bind(handle, "EMBUDP_READ", &ops.READ);
  bind(handle, "EMBUDP_SENDTOMODEM", &ops.SENDTOMODEM);
  bind(handle, "EMBUDP_READFROMMODEM", &ops.READFROMMODEM);
  if (!hasRequired(ops, false)) {
    pd_dlclose(handle);
    *out = CommLibrary{};
    return kStandaloneLibraryFailed;
  }
  out->handle = handle;
  return 0;
}

void unloadCommLibrary(CommLibrary* library) {
  if (library == nullptr) return;
  // The record is cleared afterwards, so a second call on it closes nothing.
  if (library->handle != nullptr) pd_dlclose(library->handle);
  *library = CommLibrary{};
}

}  // namespace ovx
