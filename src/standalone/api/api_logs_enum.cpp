// Enumerating the downloaded attendance log: compact records (long records
// carry their time, short ones a delta from the last long record of the
// same set), extended records, and the two text-id forms. A record that
// does not fit the set whole, a short record without a long one before it
// in the set, or a delta that would carry the time past the device-time
// range ends the enumeration; the cursor stays where it stopped.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "ovx/terminal_api.h"
#include "runtime/devtime.h"
#include "standalone/api/api_logs.h"
#include "standalone/api/api_logs_bulk.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/log_records.h"

using ovx::TerminalApi;

namespace ovx {

namespace {

constexpr size_t kUserIdField = sizeof(TextAttRecord::userId);
constexpr size_t kShortUserIdField = sizeof(ShortTextAttRecord::userId);

// Downloads the set when none is held: 1 to go on, else the caller's result.
int ensureAttLog(TerminalApi& api) {
  if (api.attLogDataLength != 0 && !api.bulkBuffer.empty()) return kApiOk;
  if (downloadAttLog(api, 1) != kApiOk) return kApiNoAck;
  return api.attLogDataLength == 0 ? kApiNothing : kApiOk;
}

int nextExtended(TerminalApi& api, size_t left, AttLogEntry* out) {
  const auto* r = layoutAt<ExtendedAttRecord>(api.bulkBuffer.data() + api.attLogCursor, left, 0);
  if (r == nullptr) return kApiNothing;
  api.attLogCursor += sizeof(ExtendedAttRecord);
  out->user = static_cast<int>(r->user());
  out->codeA = r->codeA;
  out->codeB = r->codeB;
  out->time = r->time();
  out->extraValue = r->extraValue();
  out->extraWord = r->extraWord();
  return kApiOk;
}

int nextCompact(TerminalApi& api, AttLogEntry* out) {
  const size_t end = api.attLogCursor +
                     bytesLeft(api, api.attLogStart, api.attLogDataLength, api.attLogCursor);
  CompactBase base{api.lastLogTime, api.attLogHaveBase};
  _AttLog_ log;
  if (!nextCompactAttLog(api.bulkBuffer.data(), end, &api.attLogCursor, &base, &log))
    return kApiNothing;
  api.lastLogTime = base.time;
  api.attLogHaveBase = base.valid;
  out->user = logUserNumber(api, log.PIN);
  out->codeA = log.codeA;
  out->codeB = log.codeB;
  out->time = log.time;
  out->extraValue = 0;
  out->extraWord = 0;
  return kApiOk;
}

template <typename T>
void put(T* out, T value) {
  if (out != nullptr) *out = value;
}

int getLog(TerminalApi& api, int* user, char* codeA, char* codeB, int* year, int* month,
           int* day, int* hour, int* minute, int* second, int* extraValue, int* extraWord) {
  AttLogEntry e;
  const int r = nextAttLog(api, &e);
  if (r != kApiOk) return r;
  put(user, e.user);
  put(codeA, static_cast<char>(e.codeA));
  put(codeB, static_cast<char>(e.codeB));
  putLogTime(e.time, year, month, day, hour, minute, second);
  put(extraValue, static_cast<int>(e.extraValue));
  put(extraWord, static_cast<int>(e.extraWord));
  return kApiOk;
}

// The id of a text-id record into the caller's buffer: the large-block
// form's 10 bytes up to a zero (the rest zero-filled); the 40-byte form's
// first pinWidth bytes (at most the field), with no zero added.
void putUserId(const TerminalApi& api, const uint8_t* field, char* out) {
  if (out == nullptr) return;
  if (api.largeBlockDevice != 0) {
    const size_t n = strnlen(reinterpret_cast<const char*>(field), kShortUserIdField);
    std::memcpy(out, field, n);
    std::memset(out + n, 0, kShortUserIdField - n);
    return;
  }
  const size_t n = static_cast<size_t>(std::clamp<int32_t>(api.pinWidth, 0, kUserIdField));
  std::memcpy(out, field, n);
}

int getSsrLog(TerminalApi& api, char* userId, char* codeA, char* codeB, int* year, int* month,
              int* day, int* hour, int* minute, int* second, int* workCode) {
  const int ready = ensureAttLog(api);
  if (ready != kApiOk) return ready;
  const size_t left = bytesLeft(api, api.attLogStart, api.attLogDataLength, api.attLogCursor);
  const uint8_t* at = api.bulkBuffer.data() + api.attLogCursor;
  uint8_t a = 0, b = 0;
  uint32_t time = 0, work = 0;
  // The record at the cursor in either layout (null: it does not fit).
  auto take = [&](const auto* r) {
    if (r == nullptr) return false;
    putUserId(api, r->userId, userId);
    a = r->codeA;
    b = r->codeB;
    time = r->time();
    work = r->workCode();
    api.attLogCursor += sizeof(*r);
    return true;
  };
  const bool taken = api.largeBlockDevice != 0 ? take(layoutAt<ShortTextAttRecord>(at, left, 0))
                                               : take(layoutAt<TextAttRecord>(at, left, 0));
  if (!taken) return kApiNothing;
  put(codeA, static_cast<char>(a));
  put(codeB, static_cast<char>(b));
  putLogTime(time, year, month, day, hour, minute, second);
  put(workCode, static_cast<int>(work));
  return kApiOk;
}

}  // namespace

void putLogTime(uint32_t deviceTime, int* year, int* month, int* day, int* hour, int* minute,
                int* second) {
  std::tm tm{};
  decodeDevTime(deviceTime, tm);
  put(year, tm.tm_year);
  put(month, tm.tm_mon);
  put(day, tm.tm_mday);
  put(hour, tm.tm_hour);
  put(minute, tm.tm_min);
  put(second, tm.tm_sec);
}

int nextAttLog(TerminalApi& api, AttLogEntry* out) {
  const int ready = ensureAttLog(api);
  if (ready != kApiOk) return ready;
  const size_t left = bytesLeft(api, api.attLogStart, api.attLogDataLength, api.attLogCursor);
  if (left == 0) return kApiNothing;
  return api.extendFormat != 0 ? nextExtended(api, left, out) : nextCompact(api, out);
}

}  // namespace ovx

extern "C" {

OVX_API int X_GetLog(void* handle, int* user, char* codeA, char* codeB, int* year, int* month,
                     int* day, int* hour, int* minute, int* second) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return ovx::getLog(api, user, codeA, codeB, year, month, day, hour, minute, second, nullptr,
                       nullptr);
  });
}

OVX_API int X_GetExtLog(void* handle, int* user, char* codeA, char* codeB, int* year, int* month,
                        int* day, int* hour, int* minute, int* second, int* extraValue,
                        int* extraWord) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return ovx::getLog(api, user, codeA, codeB, year, month, day, hour, minute, second,
                       extraValue, extraWord);
  });
}

OVX_API int X_SSR_GetLog(void* handle, char* userId, char* codeA, char* codeB, int* year,
                         int* month, int* day, int* hour, int* minute, int* second,
                         int* workCode) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return ovx::getSsrLog(api, userId, codeA, codeB, year, month, day, hour, minute, second,
                          workCode);
  });
}

}  // extern "C"
