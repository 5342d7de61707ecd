// The whole template set: its downloads into the bulk buffer (the large-set
// read after command 2221, the table read, one user's templates), the quick
// index over it and the lookups in it.
#include <algorithm>
#include <cstring>
#include <new>

#include "ovx/terminal_api.h"
#include "runtime/log.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_logs_bulk.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_templates.h"
#include "standalone/api/api_templates_codec.h"
#include "standalone/api/api_users.h"
#include "standalone/api/api_version.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "template/template_codec.h"

using ovx::TerminalApi;
namespace tmpl = ovx::tmpl;

namespace {

constexpr uint16_t kCmdLargeSetProbe = 2221;
constexpr uint16_t kCmdUserTemplates = 6;
constexpr uint8_t kTableTemplates = 2;
constexpr size_t kSetBufferSize = 0x5000000;       // whole-set download
constexpr size_t kLargeSetBufferSize = 0x4600000;  // large-set read alone
constexpr size_t kUserSetBufferSize = 20480;       // one user's templates
constexpr size_t kKeepSetThreshold = 1u << 20;
constexpr int kLargeReadTimeoutMs = 50000000;
constexpr int kTableReadFactor = 300;
constexpr int kMaxQuickPin = ovx::kQuickIndexUsers - 1;

// The bulk buffer with at least `size` bytes: allocated when absent, and
// grown when a smaller one is left (a one-user read's 20,480 bytes cannot
// take a whole set). False when memory runs out.
bool ensureBulk(TerminalApi& api, size_t size) {
  if (api.bulkBuffer.size() >= size) return true;
  ovx::resetBulkSets(api);  // nothing held survives the new buffer
  api.bulkBuffer.clear();
  api.bulkBuffer.shrink_to_fit();
  try {
    api.bulkBuffer.assign(size, 0);
  } catch (const std::bad_alloc&) {
    OVX_LOGE("no memory for the template set\n");
    return false;
  }
  return true;
}

int bulkCapacity(const TerminalApi& api) {
  return static_cast<int>(std::min<size_t>(api.bulkBuffer.size(), 0x7FFFFFFF));
}

// A set received with its length word: the word, cut to what came.
void takeWordedSet(TerminalApi& api, int32_t received) {
  ovx::resetBulkSets(api);
  size_t start = 0;
  api.templateDataLength = ovx::takeCountedSet(api, received, &start);
  api.templateStart = api.templateCursor = start;
}

// The large-set read into the whole buffer; the bytes, or -1.
int32_t largeSetRead(TerminalApi& api) {
  // The read lands over whatever the buffer held: nothing stays held.
  ovx::resetBulkSets(api);
  uint16_t code = ovx::CMD_LARGE_TEMPLATE_BEGIN;
  const int32_t r = ovx::READDATA_PICE_BY_PICE(api.engine, &code, api.bulkBuffer.data(),
                                               bulkCapacity(api), kLargeReadTimeoutMs);
  if (code != ovx::CMD_ACK_OK || r < 0) return -1;
  ovx::resetBulkSets(api);
  api.templateDataLength = static_cast<uint32_t>(std::min(r, bulkCapacity(api)));
  api.templateStart = api.templateCursor = 0;
  return r;
}

int readTempData(TerminalApi& api) {
  if (!ensureBulk(api, kSetBufferSize)) return ovx::kApiNoAck;
  api.templateDataLength = 0;
  api.templateStart = 0;
  api.quickIndexState = -1;
  api.bulkBuffer[0] = kTableTemplates;

  uint8_t none[1] = {0};
  const uint16_t probe =
      ovx::apiCommand(api, kCmdLargeSetProbe, none, 0, 0, static_cast<int>(api.dataTimeoutMs));
  if (probe == ovx::CMD_ACK_OK) {
    if (largeSetRead(api) < 0) {
      api.quickIndexState = 0;
      return ovx::kApiNoAck;
    }
    ovx::buildQuickIndex(api);
    // The index describes variable records; the slots of large-block
    // terminals are scanned instead.
    api.quickIndexState = api.largeBlockDevice != 0 ? 0 : 1;
    return ovx::kApiOk;
  }
  api.quickIndexState = 0;

  api.bulkBuffer[0] = kTableTemplates;
  uint16_t code = ovx::CMD_DB_RRQ;
  const int parameter = ovx::firmwareOlderThan(api, ovx::kVersionShortRecords) ? 0 : 1;
  const int64_t timeout =
      std::min<int64_t>(int64_t{kTableReadFactor} * api.dataTimeoutMs, 0x7FFFFFFF);
  int32_t r = ovx::readData(api.engine, &code, api.bulkBuffer.data(), bulkCapacity(api), parameter,
                            static_cast<int>(api.blockSize), static_cast<int>(timeout));
  if (code == ovx::CMD_ACK_OK) {
    takeWordedSet(api, r);
    return ovx::kApiOk;
  }
  if (code == ovx::CMD_ACK_ERROR && r == 0) return ovx::kApiNothing;

  int length = bulkCapacity(api);
  r = ovx::readDb(api.engine, kTableTemplates, static_cast<int>(api.blockSize),
                  api.bulkBuffer.data(), &length);
  if (length != 0) return ovx::kApiNoAck;
  ovx::resetBulkSets(api);
  api.templateDataLength = static_cast<uint32_t>(std::clamp(r, 0, bulkCapacity(api)));
  api.templateStart = api.templateCursor = 0;
  return r > 0 ? ovx::kApiOk : ovx::kApiNothing;
}

int readUserTempData(TerminalApi& api, const char* user) {
  if (!ensureBulk(api, kUserSetBufferSize)) return ovx::kApiNoAck;
  if (api.bulkBuffer.size() < kKeepSetThreshold)
    ovx::resetBulkSets(api);
  else if (ovx::heldTemplates(api).present())
    return ovx::kApiNothing;
  const int pin = ovx::pinOfUserText(api, user, false);
  if (pin < 0) return ovx::kApiNothing;
  ovx::putU16le(api.bulkBuffer.data(), static_cast<uint16_t>(pin));
  uint16_t code = kCmdUserTemplates;
  const int parameter = ovx::firmwareOlderThan(api, ovx::kVersionShortRecords) ? 0 : 2;
  const int32_t r =
      ovx::readData(api.engine, &code, api.bulkBuffer.data(), bulkCapacity(api), parameter,
                    static_cast<int>(api.blockSize), static_cast<int>(api.dataTimeoutMs));
  if (code != ovx::CMD_ACK_OK)
    return code == ovx::CMD_ACK_ERROR && r == 0 ? ovx::kApiNothing : ovx::kApiNoAck;
  takeWordedSet(api, r);
  if (api.templateDataLength == 0) {
    // One empty record, so that the set counts as held.
    uint8_t* empty = api.bulkBuffer.data() + api.templateStart;
    std::memset(empty, 0, 8);
    ovx::putU16le(empty, 8);
    api.templateDataLength = 1;
  }
  return ovx::kApiOk;
}

// A template found in the held set.
struct Found {
  const uint8_t* data = nullptr;
  size_t length = 0;
  uint8_t flag = 0;
};

// Scans the held set (fixed slots on large-block terminals, else variable
// records) for pin and finger.
bool findInSet(const TerminalApi& api, int pin, int finger, Found* out) {
  const ovx::HeldSet set = ovx::heldTemplates(api);
  if (!set.present()) return false;
  if (api.largeBlockDevice != 0) {
    tmpl::SetSlot s;
    for (size_t at = 0; tmpl::SetSlot::decode(set.data + at, set.length - at, &s);
         at += tmpl::SetSlot::kSize)
      if (s.pin == pin && s.finger == finger) {
        *out = {s.data, s.dataLength, s.flag};
        return true;
      }
    return false;
  }
  tmpl::SetRecord r;
  for (size_t at = 0;
       at < set.length && tmpl::SetRecord::decode(set.data + at, set.length - at, &r); at += r.size)
    if (r.pin == pin && r.finger == finger) {
      *out = {r.data, r.dataLength, r.flag};
      return true;
    }
  return false;
}

// The quick index's entry for pin and finger; false when none.
bool findIndexed(TerminalApi& api, int pin, int finger, Found* out) {
  if (finger < 0 || finger >= ovx::kQuickIndexFingers || pin < 0 || pin > kMaxQuickPin)
    return false;
  const int32_t* index = api.quickTemplateIndex();
  if (index == nullptr) return false;
  const int32_t position =
      index[static_cast<size_t>(pin) * ovx::kQuickIndexFingers + static_cast<size_t>(finger)];
  if (position < static_cast<int32_t>(tmpl::SetRecord::kHeader)) return false;
  const ovx::HeldSet set = ovx::heldTemplates(api);
  const size_t at = static_cast<size_t>(position) - tmpl::SetRecord::kHeader;
  tmpl::SetRecord r;
  if (at >= set.length || !tmpl::SetRecord::decode(set.data + at, set.length - at, &r))
    return false;
  *out = {r.data, r.dataLength, r.flag};
  return true;
}

// Copies n bytes to the caller's buffer of *length bytes: 1, or 4 (nothing
// copied, *length the size needed) when they do not fit.
int copyOut(const uint8_t* data, size_t n, unsigned char* buffer, int* length) {
  if (n > static_cast<size_t>(*length)) {
    *length = static_cast<int>(n);
    return ovx::kApiBadArgument;
  }
  if (n > 0) std::memcpy(buffer, data, n);
  *length = static_cast<int>(n);
  return ovx::kApiOk;
}

bool badOutput(const unsigned char* buffer, const int* length) {
  return buffer == nullptr || length == nullptr || *length < 0;
}

}  // namespace

extern "C" {

OVX_API int X_ReadTempData(void* handle) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) { return readTempData(api); });
}

OVX_API int X_ReadLargeTmp(void* handle) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (!ensureBulk(api, kLargeSetBufferSize)) return ovx::kApiNoAck;
    return largeSetRead(api) < 0 ? ovx::kApiNoAck : ovx::kApiOk;
  });
}

OVX_API int X_ReadUserTempData(void* handle, const char* user) {
  return ovx::withTerminalApi(handle,
                              [&](TerminalApi& api) { return readUserTempData(api, user); });
}

OVX_API int InitQuickUserTempEx(void* handle) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) { return ovx::buildQuickIndex(api); });
}

OVX_API int X_QueryUserTemp(void* handle, int user, int finger, unsigned char* buffer,
                            int* length) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (badOutput(buffer, length)) return ovx::kApiBadArgument;
    // The number first: a user-table download forgets the held set.
    const int pin = ovx::GetPIN1(api, user);
    if (!ovx::heldTemplates(api).present())
      return ovx::readOneTemplate(api, ovx::CMD_USERTEMP_RRQ, pin, finger, buffer, length);
    Found f;
    if (!findInSet(api, pin, finger, &f)) return ovx::kApiNothing;
    // The template's own length (the old format's true byte count too).
    ovx::tpl::Features scratch;
    size_t consumed = 0;
    const int n = ovx::tpl::readTemplate(f.data, f.length, scratch, &consumed);
    const size_t bytes = n > 0 ? std::min(consumed, f.length) : 0;
    if (bytes < static_cast<size_t>(ovx::kTemplateMinimum)) OVX_LOGD("zzz\n");
    return copyOut(f.data, bytes, buffer, length);
  });
}

OVX_API int SSR_X_QueryUserTemp(void* handle, const char* userId, int finger, unsigned char* buffer,
                                int* length) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (badOutput(buffer, length)) return ovx::kApiBadArgument;
    // The number first: a user-table download forgets the held set.
    const bool held = ovx::heldTemplates(api).present();
    const int pin = held ? ovx::ssrKnownUserPin(api, userId) : ovx::knownPinRetried(api, userId);
    if (pin <= 0) return ovx::kApiNothing;
    if (!ovx::heldTemplates(api).present())
      return ovx::readOneTemplate(api, ovx::CMD_USERTEMP_RRQ, pin, finger, buffer, length);
    Found f;
    if (!findInSet(api, pin, finger, &f)) return ovx::kApiNothing;
    return copyOut(f.data, f.length, buffer, length);
  });
}

OVX_API int X_QueryUserTempEx(void* handle, const char* user, int finger, int* flag,
                              unsigned char* buffer, int* length) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    if (badOutput(buffer, length)) return ovx::kApiBadArgument;
    const int pin = ovx::pinOfUserText(api, user, api.isTFT != 0);
    if (pin <= 0) return ovx::kApiNothing;
    if (!ovx::heldTemplates(api).present())
      return ovx::readOneTemplateEx(api, pin, finger, flag, buffer, length);
    Found f;
    const bool hit = api.quickIndexState == 1 ? findIndexed(api, pin, finger, &f)
                                              : findInSet(api, pin, finger, &f);
    if (!hit) return ovx::kApiNothing;
    if (f.length > 0 && flag != nullptr) *flag = f.flag;
    return copyOut(f.data, f.length, buffer, length);
  });
}

}  // extern "C"
