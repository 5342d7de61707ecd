// Opening and closing a panel session: module binding, link parameters, the
// connect handshake with its sessionless fallback, and the last error.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_session.h"
#include "runtime/lib_profile.h"
#include "runtime/log.h"
#include "transport/comm_library.h"
#include "transport/comm_registry.h"

namespace ovx {

namespace {

std::atomic<int> gLastError{0};

void setLastError(int code) { gLastError.store(code, std::memory_order_relaxed); }

bool startsWith(const char* text, const char* prefix) {
  return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void unloadLibrary(DornSession* s) {
  CommLibrary lib;
  lib.handle = s->library;
  unloadCommLibrary(&lib);
  s->library = nullptr;
}

// Everything a failed or finished session holds, link first.
void release(DornSession* s) {
  if (s->handle != nullptr) s->close(s->handle);
  s->handle = nullptr;
  unloadLibrary(s);
  sl::destroy(s->settings);
  s->settings = nullptr;
  delete s;
}

void fillParams(DornSession* s, const StrList* settings, const char* moduleName, int port) {
  ST_COMM_PARAMS& p = s->params;
  p.header = 0xAA;
  p.address = static_cast<uint16_t>(port);
  p.tail = 0x55;
  p.flags = COMM_FLAG_DUMP;
  p.timeout = sl::getValueInt(settings, "timeout", kDornDefaultLinkTimeout);
  const DornLinkKind kind = dornLinkKind(moduleName);
  p.PackageSize = kind == DornLinkKind::Tcp || kind == DornLinkKind::Rs232
                      ? kDornPackageSizeLarge
                      : kDornPackageSizeSmall;
}

void noteLinkName(DornSession* s) {
  const char* name = s->name != nullptr ? s->name(s->handle) : nullptr;
  s->linkName = name != nullptr ? name : "";
  s->kind = dornLinkKind(s->linkName.c_str());
}

// The connect request: the password bytes without terminator, at most 63.
int connectRequest(const char* password, uint8_t* out) {
  if (password == nullptr) return 0;
  const int n = static_cast<int>(std::min<size_t>(std::strlen(password), kDornMaxPassword));
  std::memcpy(out, password, static_cast<size_t>(n));
  return n;
}

// One connect exchange. Returns the exchange result; *reply gets the reply
// command, *code the first reply byte (signed) when there is one.
int connectExchange(DornSession* s, uint16_t command, const char* password, int capacity,
                    int timeout, uint16_t* reply, int* code) {
  uint8_t buf[64] = {};
  const int count = connectRequest(password, buf);
  int length = capacity;
  *reply = command;
  const int result = dornSendCmd(s, reply, buf, &length, count, timeout);
  *code = length > 0 ? static_cast<int8_t>(buf[0]) : result;
  std::memset(buf, 0, sizeof buf);  // the password does not linger on the stack
  return result;
}

// Sessionless connect (CMD_CONNECT_NEW). Sets the last error on failure.
int connectSessionless(DornSession* s, const char* password, uint16_t* reply) {
  s->sessionMode = 0;
  int code = 0;
  const int result =
      connectExchange(s, CMD_CONNECT_NEW, password, 16, s->params.timeout, reply, &code);
  if (*reply == CMD_ACK_ERROR_NEW) {
    setLastError(code);
    OVX_LOGE("cmd==CMD_ACK_ERROR err=%d\n", code);
  } else if (*reply != CMD_ACK_OK_NEW) {
    setLastError(result);
  }
  return result;
}

// Closes the link and opens it again with the same arguments. False (last
// error set) when it does not open.
bool reopenLink(DornSession* s, const char* address, int port, int speed) {
  s->close(s->handle);
  dornOpenLink(s, address, static_cast<uint16_t>(port), speed);
  if (s->handle != nullptr) return true;
  setLastError(s->error != nullptr ? s->error(0) : kDornErrModuleInit);
  return false;
}

// The handshake. Returns the exchange result; *reply is the final reply
// command; false when the session must be dropped at once (re-open failed).
bool handshake(DornSession* s, const char* address, int port, int speed, const char* password,
               uint16_t* reply, int* result) {
  if (kLibProfile.bluetoothConnectsSessionless && s->kind == DornLinkKind::Bluetooth) {
    *result = connectSessionless(s, password, reply);
    return true;
  }
  s->sessionMode = 1;
  int code = 0;
  *result = connectExchange(s, CMD_CONNECT_EX, password, 64, kDornConnectTimeout, reply, &code);
  if (*reply == CMD_ACK_ERROR_NEW) {
    setLastError(code);
    OVX_LOGW("cmd==CMD_ACK_ERROR err=%d,retry with sessionless\n", code);
    if (code != ERR_CMD_ERROR_CMD) return true;
    s->sessionMode = 0;
    if (kLibProfile.sessionlessFallbackReopensLink && !reopenLink(s, address, port, speed))
      return false;
    *result = connectSessionless(s, password, reply);
  } else if (*reply != CMD_ACK_OK_NEW) {
    setLastError(*result);
  }
  return true;
}

// A whole number of milliseconds in [min, max] named `name`, or -1 when the
// list has none or it is not one (logged).
int settingMs(const StrList* list, const char* name, int min, int max) {
  const char* v = sl::getValue(list, name);
  if (v == nullptr) return -1;
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(v, &end, 10);
  if (*v == '\0' || *end != '\0' || errno == ERANGE || n < min || n > max) {
    OVX_LOGW("%s=%s ignored: a whole number of ms from %d to %d\n", name, v, min, max);
    return -1;
  }
  return static_cast<int>(n);
}

}  // namespace

DornSessionOptions dornSessionOptionsFrom(const StrList* list) {
  DornSessionOptions o;
  if (list == nullptr) return o;
  o.sendDelay = settingMs(list, "senddelay", 0, kDornSendDelayMax);
  o.freeTimeout = settingMs(list, "freetimeout", kDornFreeTimeoutMin, kDornFreeTimeoutMax);
  return o;
}

DornLinkKind dornLinkKind(const char* moduleName) {
  if (startsWith(moduleName, "TCP")) return DornLinkKind::Tcp;
  if (startsWith(moduleName, "RS232")) return DornLinkKind::Rs232;
  if (startsWith(moduleName, "BLUETOOTH")) return DornLinkKind::Bluetooth;
  return DornLinkKind::Other;
}

int dornLastError() { return gLastError.load(std::memory_order_relaxed); }
void dornSetLastError(int code) { setLastError(code); }

// Registered module by library name, else a comm library loaded by file.
int dornBindModule(DornSession* s, const char* library) {
  CommModuleCopy registered;
  const ST_COMM_MODULE* m =
      copyCommModuleByLibrary(library, &registered) ? &registered.ops : nullptr;
  CommLibrary loaded;
  if (m == nullptr) {
    const int rc = bindDornCommLibrary(library, &loaded);
    if (rc != 0) return rc;
    m = &loaded.ops;
    s->library = loaded.handle;
  }
  s->init = m->INIT;
  s->close = m->CLOSE;
  s->sendCmd = m->SENDCMD;
  s->readCmd = m->READCMD;
  s->terminalRead = m->TERMINALREAD;
  s->name = m->NAME;
  s->error = m->ERROR;
  // A built-in module's drain is in its extras (its FLUSH slot stays empty).
  s->flush = m->FLUSH != nullptr ? m->FLUSH : registered.extras.flush;
  s->setPolicy = registered.extras.setPolicy;
  if (s->init == nullptr || s->close == nullptr || s->sendCmd == nullptr ||
      s->readCmd == nullptr)
    return kDornErrLibraryEntry;
  return 0;
}

namespace {

// Connect requests carry the communication password.
bool dornFrameDumpable(int command) {
  return command != CMD_CONNECT_NEW && command != CMD_CONNECT_EX;
}

}  // namespace

namespace {

// Quiet sessions: how many QuietLink guards each has, under one lock, so
// overlapping guards on one session restore the dumps only at the last.
std::mutex gQuietMutex;
std::map<const DornSession*, int> gQuietDepth;

void applyPolicy(DornSession* s, bool dumpFrames) {
  if (s->handle == nullptr || s->setPolicy == nullptr) return;
  LinkPolicy policy;
  if (dumpFrames) policy.frameDumpable = dornFrameDumpable;
  s->setPolicy(s->handle, &policy);
}

}  // namespace

QuietLink::QuietLink(DornSession* session) : session_(session) {
  if (session_ == nullptr) return;
  std::lock_guard<std::mutex> hold(gQuietMutex);
  if (gQuietDepth[session_]++ == 0) applyPolicy(session_, false);
}

QuietLink::~QuietLink() {
  if (session_ == nullptr) return;
  std::lock_guard<std::mutex> hold(gQuietMutex);
  auto it = gQuietDepth.find(session_);
  if (it == gQuietDepth.end()) return;
  if (--it->second == 0) {
    gQuietDepth.erase(it);
    applyPolicy(session_, true);
  }
}

void* dornOpenLink(DornSession* s, const char* address, uint16_t port, int speed) {
  s->handle = s->init(&s->params, address, port, speed);
  if (s->handle != nullptr && s->setPolicy != nullptr) {
    LinkPolicy policy;
    policy.frameDumpable = dornFrameDumpable;
    s->setPolicy(s->handle, &policy);
  }
  return s->handle;
}

DornSession* dornInit(const char* library, const char* address, int port, int speed,
                      int reserved, StrList* settings, const char* password) {
  return dornInitWith(library, address, port, speed, reserved, settings, password, nullptr);
}

DornSession* dornInitWith(const char* library, const char* address, int port, int speed,
                          int reserved, StrList* settings, const char* password,
                          const DornSessionOptions* options) {
  OVX_LOGI("\nCOMMDORN_INIT %s %s@%d@%d\n", library != nullptr ? library : "(null)",
           address != nullptr ? address : "(null)", port, speed);
  auto* s = new (std::nothrow) DornSession();
  if (s == nullptr) {
    sl::destroy(settings);
    return nullptr;
  }
  // The list is the session's from here on, whatever happens: a caller
  // could not tell otherwise whether a failed call kept it.
  s->settings = settings;
  const DornSessionOptions chosen = options != nullptr ? *options : dornSessionOptionsFrom(settings);
  s->sendDelay = chosen.sendDelay;
  s->freeTimeout = chosen.freeTimeout;
  const int bound = dornBindModule(s, library);
  if (bound != 0) {
    setLastError(bound);
    release(s);
    return nullptr;
  }
  if (address == nullptr) address = "";
  // The module's name decides the package size before the link exists, so
  // NAME is asked without a handle here.
  fillParams(s, settings, s->name != nullptr ? s->name(nullptr) : nullptr, port);
  dornOpenLink(s, address, static_cast<uint16_t>(port), speed);
  if (s->handle == nullptr) {
    setLastError(kDornErrModuleInit);
    release(s);
    return nullptr;
  }
  s->reserved = reserved;
  noteLinkName(s);

  uint16_t reply = 0;
  int result = 0;
  if (!handshake(s, address, port, speed, password, &reply, &result)) {
    release(s);
    return nullptr;
  }
  if (reply == CMD_ACK_OK_NEW) {
    setLastError(0);
    return s;
  }
  OVX_LOGE("failed to connect %s:%d %d\n", address, port, result);
  release(s);
  return nullptr;
}

void dornClose(DornSession* s) {
  setLastError(0);
  if (s == nullptr) return;
  uint16_t command = CMD_DISCONNECT;
  int length = 0;
  dornSendCmd(s, &command, nullptr, &length, 0, kDornConnectTimeout);
  if (s->terminalRead != nullptr) s->terminalRead(s->handle);
  release(s);
}

}  // namespace ovx
