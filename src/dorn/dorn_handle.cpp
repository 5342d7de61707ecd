#include "dorn/dorn_handle.h"

#include <strings.h>

#include <cstring>

#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr size_t kMaxName = 128;

int kindOfName(const char* name, size_t n) {
  struct Kind {
    const char* table;
    int kind;
  };
  static constexpr Kind kKinds[] = {
      {"realtimelog", kRtLogRealtimeLog}, {"accessrtlog", kRtLogAccess},
      {"accessrtlog2", kRtLogAccess2}};
  // The lengths are compared first because the name is not zero-terminated, and so that
  // "accessrtlog2" is not taken for "accessrtlog".
  for (const Kind& k : kKinds)
    if (std::strlen(k.table) == n && strncasecmp(name, k.table, n) == 0) return k.kind;
  return kRtLogNone;
}

}  // namespace

DornHandle* dornHandleFrom(void* handle) {
  auto* h = static_cast<DornHandle*>(handle);
  if (h == nullptr || getU32le(h->magic) != kDornHandleMagic) return nullptr;
  return h;
}

HandleRef acquireDornHandle(const void* handle) {
  return acquireHandle(handle, HandleKind::kDornHandle);
}

namespace {

void destroySession(void* session) {
  try {
    dornClose(static_cast<DornSession*>(session));
  } catch (...) {
    // the link is closed and the session freed before anything can throw
  }
}

}  // namespace

bool registerDornSession(DornSession* session) {
  if (session == nullptr) return false;
  if (registerHandle(session, HandleKind::kDornSession, destroySession)) return true;
  destroySession(session);
  return false;
}

CloseResult closeDornSession(const void* session) {
  return closeHandle(session, HandleKind::kDornSession);
}

int realtimeLogKindOf(const char* text) {
  int kind = kRtLogNone;
  if (text == nullptr) return kind;
  const char* p = text;
  while (*p != '\0') {
    const size_t lineLen = std::strcspn(p, "\r\n");
    // Stops at the first comma or line end, so an "=" in a later entry cannot stretch the name.
    const size_t entryLen = std::strcspn(p, ",\r\n");
    size_t nameLen = 0;
    while (nameLen < entryLen && p[nameLen] != '=') ++nameLen;
    if (nameLen > 0 && nameLen <= kMaxName) {
      const int k = kindOfName(p, nameLen);
      if (k != kRtLogNone) kind = k;
    }
    // Skips the line's other entries, then the whole run of line ends, so blank lines are passed
    // over.
    p += lineLen;
    while (*p == '\r' || *p == '\n') ++p;
  }
  return kind;
}

}  // namespace ovx
