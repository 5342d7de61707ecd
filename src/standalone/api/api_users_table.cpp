#include <algorithm>
#include <cstring>

#include "runtime/log.h"
#include "standalone/api/api_results.h"
#include "standalone/api/api_state.h"
#include "standalone/api/api_users.h"
#include "standalone/api/api_version.h"
#include "standalone/api/user_records.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr int kMaxPin = 0xFFFE;
constexpr int kNoFreePin = 0xFFFF;

// Takes the records of a download of `received` bytes: the length word,
// cut to the bytes that came after it.
void takeTable(TerminalApi& api, int32_t received) {
  const size_t got = std::min<size_t>(static_cast<size_t>(received), api.userCapacity());
  api.userCursor = kUserTableHead;
  api.userDataLength = static_cast<uint32_t>(heldUserBytes(api.userBuffer(), got));
  if (got >= kUserTableHead && getU32le(api.userBuffer()) > api.userDataLength)
    OVX_LOGW("user table claims %u bytes, %u came\n",
             static_cast<unsigned>(getU32le(api.userBuffer())),
             static_cast<unsigned>(got - kUserTableHead));
}

// The first 28-byte record with internal number `pin`, the first with
// second number `pin2`, the first 72-byte record with id `userId`: through
// the index, or by a scan when it cannot be had.
const uint8_t* userByPin(TerminalApi& api, int pin) {
  const RecordArea all = cachedUsers(api, kUserSize);
  if (pin < 0 || pin > 0xFFFF) return nullptr;  // no record holds it
  const uint8_t* hit = nullptr;
  UserIndex* index = api.userIndex();
  if (index && index->findPin(all.records, all.length, static_cast<uint16_t>(pin), &hit)) return hit;
  return SearchUID(api, all, pin);
}

// (Only on firmware of the 28-byte records: the caller has checked.)
const uint8_t* userByPin2(TerminalApi& api, uint32_t pin2) {
  const RecordArea all = cachedUsers(api, kUserSize);
  const uint8_t* hit = nullptr;
  UserIndex* index = api.userIndex();
  if (index && index->findPin2(all.records, all.length, pin2, &hit)) return hit;
  return SearchPIN2(api, all, pin2);
}

const uint8_t* userById(TerminalApi& api, const char* userId) {
  const RecordArea all = cachedUsers(api, kSsrUserSize);
  const uint8_t* hit = nullptr;
  UserIndex* index = api.userIndex();
  if (index && index->findId(all.records, all.length, userId, &hit)) return hit;
  return SSR_SearchPIN2(all, userId);
}

void clearTemplatePosition(TerminalApi& api) {
  std::vector<uint8_t>& bulk = api.bulkBuffer;
  if (api.templateStart < bulk.size()) {
    const size_t n = std::min<size_t>(api.templateDataLength, bulk.size() - api.templateStart);
    std::memset(bulk.data() + api.templateStart, 0, n);
  }
  api.templateDataLength = 0;
}

}  // namespace

size_t shortUserSize(const TerminalApi& api) {
  return firmwareOlderThan(api, kVersionShortRecords) ? kOldUserSize : kUserSize;
}

RecordArea cachedUsers(TerminalApi& api, size_t size) {
  RecordArea a;
  a.size = size;
  if (api.userCapacity() <= kUserTableHead) return a;
  a.records = api.userBuffer() + kUserTableHead;
  a.length = std::min<size_t>(api.userDataLength, api.userCapacity() - kUserTableHead);
  return a;
}

RecordArea addedUsers(TerminalApi& api) {
  RecordArea a;
  std::vector<uint8_t>& bytes = api.batchAddedUsers.bytes;
  if (bytes.size() <= kUserTableHead) return a;
  a.records = bytes.data() + kUserTableHead;
  a.length = std::min<size_t>(api.batchAddedUsers.length, bytes.size() - kUserTableHead);
  return a;
}

int downloadUsers(TerminalApi& api) {
  const bool existed = api.userCapacity() != 0;
  uint8_t* buffer = api.userBuffer();
  if (buffer == nullptr) {
    OVX_LOGE("no memory for the user table\n");
    return kApiNoAck;
  }
  const int capacity = static_cast<int>(api.userCapacity());
  if (existed) std::memset(buffer, 0, api.userCapacity());
  if (UserIndex* index = api.heldUserIndex()) index->invalidate();
  api.userDataLength = 0;
  api.userCursor = kUserTableHead;
  clearTemplatePosition(api);

  buffer[0] = kTableUsers;
  uint16_t code = CMD_USERTEMP_RRQ;
  const int parameter = firmwareOlderThan(api, kVersionShortRecords) ? 0 : 1;
  int32_t r = readData(api.engine, &code, buffer, capacity, parameter,
                       static_cast<int>(api.blockSize), static_cast<int>(api.dataTimeoutMs));
  if (code == CMD_ACK_OK && r > 0) {
    takeTable(api, r);
    return kApiOk;
  }
  if (code == CMD_ACK_ERROR && r == 0) return kApiNothing;

  // The table read of older terminals.
  std::memset(buffer, 0, api.userCapacity());
  int length = capacity;
  r = readDb(api.engine, static_cast<uint8_t>(kTableUsers), static_cast<int>(api.blockSize), buffer,
             &length);
  if (r > 0 && length == 0) {
    takeTable(api, r);
    return kApiOk;
  }
  std::memset(buffer, 0, api.userCapacity());
  if (r == 0 && length == 0) return kApiNothing;
  return kApiNoAck;
}

int ensureUserBuffer(TerminalApi& api) {
  return api.userCapacity() == 0 ? downloadUsers(api) : kApiOk;
}

int ensureUserRecords(TerminalApi& api) {
  return api.userCapacity() == 0 || api.userDataLength == 0 ? downloadUsers(api) : kApiOk;
}

void dropUsers(TerminalApi& api) {
  api.releaseUserBuffer();
  api.userDataLength = 0;
  api.userCursor = 0;
}

const uint8_t* nextUser(TerminalApi& api, size_t size) {
  const RecordArea all = cachedUsers(api, size);
  if (all.records == nullptr) return nullptr;
  if (api.userCursor < kUserTableHead) api.userCursor = kUserTableHead;
  const size_t at = api.userCursor - kUserTableHead;
  if (at > all.length || all.length - at < size) return nullptr;
  api.userCursor += size;
  return all.records + at;
}

// Out of line: inlined into GetPIN2 the loop compiled to code about 1.6
// times slower per record.
[[gnu::noinline]] uint8_t* SearchUID(const TerminalApi& api, const RecordArea& area, int pin) {
  (void)api;
  for (size_t i = 0; i < area.count(); ++i)
    if (getU16le(area.at(i)) == pin) return area.at(i);
  return nullptr;
}

uint8_t* SearchPIN2(const TerminalApi& api, const RecordArea& area, uint32_t pin2) {
  if (firmwareOlderThan(api, kVersionShortRecords) || area.size != kUserSize) return nullptr;
  for (size_t i = 0; i < area.count(); ++i)
    if (recordAt<_User_>(area.at(i)).pin2() == pin2) return area.at(i);
  return nullptr;
}

uint8_t* SearchCard(const TerminalApi& api, const RecordArea& area, const uint8_t* card) {
  if (firmwareOlderThan(api, kVersionShortRecords) || area.size != kUserSize) return nullptr;
  for (size_t i = 0; i < area.count(); ++i)
    if (std::memcmp(area.at(i) + offsetof(_User_, card), card, sizeof(_User_::card)) == 0)
      return area.at(i);
  return nullptr;
}

uint8_t* SSR_SearchPIN2(const RecordArea& area, const char* userId) {
  if (area.size != kSsrUserSize || !userIdFits(userId)) return nullptr;
  for (size_t i = 0; i < area.count(); ++i)
    if (textFieldEquals(area.at(i) + offsetof(SsrUserRecord, userId), kUserIdSize, userId))
      return area.at(i);
  return nullptr;
}

bool userIdFits(const char* userId) {
  return userId != nullptr && strnlen(userId, kUserIdSize + 1) <= kUserIdSize;
}

int ssrKnownUserPin(TerminalApi& api, const char* userId) {
  if (!userIdFits(userId)) return -1;
  ensureUserBuffer(api);
  const uint8_t* hit = userById(api, userId);
  return hit != nullptr ? getU16le(hit) : -1;
}

int ssrUserPin(TerminalApi& api, const char* userId) {
  if (!userIdFits(userId)) return -1;
  const int pin = ssrKnownUserPin(api, userId);
  if (pin >= 0) return pin;
  return api.lastFreeSsrId != 0 ? api.lastFreeSsrId : -1;
}

int GetPIN1(TerminalApi& api, int value) {
  if (firmwareOlderThan(api, kVersionShortRecords)) return value;
  if (api.pinWidth <= 5 && value <= kMaxPin) return value;
  const uint32_t number = static_cast<uint32_t>(value);
  if (gIsEnroll.load(std::memory_order_relaxed) == 1) {
    // A fresh table before every translation: one scan costs less than
    // building the index for it.
    downloadUsers(api);
    if (const uint8_t* hit = SearchPIN2(api, cachedUsers(api, kUserSize), number))
      return getU16le(hit);
  } else {
    if (api.userCapacity() == 0) downloadUsers(api);
    if (const uint8_t* hit = userByPin2(api, number)) return getU16le(hit);
  }
  if (api.pinWidth > 5 && api.batchMode != 0) {
    const RecordArea added = addedUsers(api);
    const uint8_t* hit = nullptr;
    UserIndex* index = api.userIndex();
    if (index == nullptr || !index->findAddedPin2(added.records, added.length, number, &hit))
      hit = SearchPIN2(api, added, number);
    if (hit != nullptr) return getU16le(hit);
  }
  return value;
}

int GetPIN2(TerminalApi& api, int pin) {
  if (firmwareOlderThan(api, kVersionShortRecords)) return pin;
  ensureUserBuffer(api);
  const uint8_t* hit = userByPin(api, pin);
  if (hit != nullptr) {
    const uint32_t pin2 = recordAt<_User_>(hit).pin2();
    if (pin2 != 0) return static_cast<int>(pin2);
  }
  return pin;
}

int QueryFreeUserID(TerminalApi& api, int preferred) {
  if (api.userCapacity() == 0 && downloadUsers(api) != kApiOk) return 1;
  std::vector<uint8_t> taken(kMaxPin + 2, 0);
  const RecordArea cached = cachedUsers(api, shortUserSize(api));
  for (size_t i = 0; i < cached.count(); ++i) taken[getU16le(cached.at(i))] = 1;
  if (api.batchMode != 0) {
    const RecordArea added = addedUsers(api);
    for (size_t i = 0; i < added.count(); ++i) taken[getU16le(added.at(i))] = 1;
  }
  if (preferred > 0 && preferred <= kMaxPin && taken[static_cast<size_t>(preferred)] == 0)
    return preferred;
  for (int pin = 1; pin <= kMaxPin; ++pin)
    if (taken[static_cast<size_t>(pin)] == 0) return pin;
  return kNoFreePin;
}

int SSR_QueryFreeUserID(TerminalApi& api, const char* userId) {
  (void)userId;  // the number does not depend on the id
  if (api.userCapacity() == 0 && downloadUsers(api) != kApiOk) return 1;
  if (api.userDataLength == 0) {
    if (api.lastFreeSsrId < kMaxPin) ++api.lastFreeSsrId;
    else api.lastFreeSsrId = kNoFreePin;
    return api.lastFreeSsrId;
  }
  uint8_t* map = api.ssrIdMap();
  if (map == nullptr) return 0;
  const RecordArea cached = cachedUsers(api, kSsrUserSize);
  for (size_t i = 0; i < cached.count(); ++i) map[getU16le(cached.at(i))] = 1;
  for (int pin = 1; pin <= kMaxPin; ++pin)
    if (map[pin] == 0) {
      map[pin] = 1;
      api.lastFreeSsrId = pin;
      return pin;
    }
  api.lastFreeSsrId = kNoFreePin;
  return kNoFreePin;
}

void cacheUser(TerminalApi& api, uint8_t* existing, const uint8_t* record, size_t size) {
  UserIndex* index = api.heldUserIndex();
  if (existing != nullptr) {
    if (index != nullptr) {
      const RecordArea all = cachedUsers(api, size);
      if (all.records != nullptr && existing >= all.records &&
          static_cast<size_t>(existing - all.records) <= all.length)
        index->overwriting(all.records, all.length, static_cast<size_t>(existing - all.records),
                           record, size);
      else
        index->invalidate();
    }
    std::memcpy(existing, record, size);
    return;
  }
  if (api.userCapacity() == 0) return;  // nothing cached: the next lookup downloads
  const size_t end = kUserTableHead + api.userDataLength;
  if (end + size > api.userCapacity()) {
    OVX_LOGW("user table full in the cache; dropped\n");
    dropUsers(api);
    return;
  }
  std::memcpy(api.userBuffer() + end, record, size);
  const uint32_t before = api.userDataLength;
  api.userDataLength += static_cast<uint32_t>(size);
  if (index != nullptr)
    index->appended(api.userBuffer() + kUserTableHead, before, api.userDataLength);
}

}  // namespace ovx
