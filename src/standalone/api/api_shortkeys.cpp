// Short keys: function keys that select an attendance state, optionally
// switching automatically at set times. Writes are checked against the
// keys the terminal holds; firmware older than "Ver 6.60" (and every
// network link, which keeps the preset version) uses the 32-byte old form.
#include <cstring>
#include <memory>
#include <new>

#include "ovx/terminal_api.h"
#include "standalone/api/api_exchange.h"
#include "standalone/api/api_shell.h"
#include "standalone/api/api_shortkeys_records.h"
#include "standalone/api/api_version.h"
#include "standalone/api/user_records.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/read_data.h"

using ovx::TerminalApi;

namespace {

constexpr uint16_t kCmdSetShortKey = 85;
constexpr uint16_t kCmdGetShortKeys = 86;
constexpr int kKeysCapacity = 5120;
constexpr int kKeysHead = 4;
constexpr int kKeysExtraMs = 1000;
constexpr int kNoMemory = -4;

bool isByte(int v) { return v >= 0 && v <= 0xFF; }

void put(int* out, int v) {
  if (out != nullptr) *out = v;
}

// The keys the terminal holds, as records of Key after the 4-byte head.
template <typename Key>
class HeldKeys {
 public:
  // 1, -4 (no memory) or -2 (refused, or not whole records).
  int read(TerminalApi& api) {
    buffer_.reset(new (std::nothrow) uint8_t[kKeysCapacity]);
    if (!buffer_) return kNoMemory;
    uint16_t code = kCmdGetShortKeys;
    const int32_t n = ovx::readData(api.engine, &code, buffer_.get(), kKeysCapacity, 0,
                                    static_cast<int>(api.blockSize),
                                    static_cast<int>(api.dataTimeoutMs) + kKeysExtraMs);
    if (code != ovx::CMD_ACK_OK || n < kKeysHead || n > kKeysCapacity ||
        (n - kKeysHead) % static_cast<int32_t>(sizeof(Key)) != 0)
      return ovx::kApiNoAck;
    count_ = (n - kKeysHead) / static_cast<int>(sizeof(Key));
    keys_.reset(new (std::nothrow) Key[static_cast<size_t>(count_) + 1]);
    if (!keys_) return kNoMemory;
    for (int i = 0; i < count_; ++i)
      keys_[i] = ovx::recordAt<Key>(buffer_.get() + kKeysHead + sizeof(Key) * i);
    return ovx::kApiOk;
  }
  const Key* keys() const { return keys_.get(); }
  int count() const { return count_; }
  const Key* find(int keyId) const {
    for (int i = 0; i < count_; ++i)
      if (keys_[i].keyId == keyId) return &keys_[i];
    return nullptr;
  }

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  std::unique_ptr<Key[]> keys_;
  int count_ = 0;
};

int clashOf(const ovx::_ShortKey_* keys, const ovx::_ShortKey_& k, int n) {
  return ovx::clashCheck(keys, k, n);
}
int clashOf(const ovx::_OldShortKey_* keys, const ovx::_OldShortKey_& k, int n) {
  return ovx::clashCheckOld(keys, k, n);
}

struct KeyArgs {
  int keyId, function, stateCode;
  const char* stateName;
  int autoChange;
  const char* times;
};

template <typename Key>
int setKey(TerminalApi& api, const KeyArgs& a) {
  if (!isByte(a.keyId) || !isByte(a.function)) return ovx::kApiBadArgument;
  Key k{};
  k.keyId = static_cast<uint8_t>(a.keyId);
  k.function = static_cast<uint8_t>(a.function);
  k.stateCode = ovx::kNoStateCode;
  if (a.function == ovx::kStateKey) {
    uint16_t times[ovx::kShortKeyDays] = {};
    if (!isByte(a.stateCode) || !ovx::parseShortKeyTimes(a.times, times) ||
        !ovx::putTextField(k.stateName, sizeof(k.stateName), a.stateName))
      return ovx::kApiBadArgument;
    k.stateCode = static_cast<uint8_t>(a.stateCode);
    for (int i = 0; i < ovx::kShortKeyDays; ++i) k.setTime(i, times[i]);
    k.autoChange = a.autoChange != 0 ? 1 : 0;
  }
  HeldKeys<Key> held;
  const int r = held.read(api);
  if (r != ovx::kApiOk) return r;
  if (clashOf(held.keys(), k, held.count()) == 1) return ovx::kApiBadArgument;
  uint8_t buffer[sizeof(Key)];
  ovx::putRecord(k, buffer);
  return ovx::ackResult(
      ovx::apiCommand(api, kCmdSetShortKey, buffer, sizeof(buffer), sizeof(buffer)));
}

struct KeyOut {
  int* function;
  int* stateCode;
  char* stateName;
  int* autoChange;
  char* times;
};

template <typename Key>
int getKey(TerminalApi& api, int keyId, const KeyOut& o) {
  HeldKeys<Key> held;
  const int r = held.read(api);
  if (r != ovx::kApiOk) return r;
  const Key* k = held.find(keyId);
  if (k == nullptr) return ovx::kApiNothing;
  put(o.function, k->function);
  if (k->function != ovx::kStateKey) {
    put(o.stateCode, 0);
    if (o.stateName != nullptr) o.stateName[0] = '\0';
    put(o.autoChange, 0);
    if (o.times != nullptr) o.times[0] = '\0';
    return ovx::kApiOk;
  }
  put(o.stateCode, k->stateCode);
  if (o.stateName != nullptr) {
    // The 16 name bytes as stored (not terminated here); the old form keeps
    // 14 of them.
    std::memset(o.stateName, 0, ovx::kShortKeyNameSize);
    std::memcpy(o.stateName, k->stateName, sizeof(k->stateName));
  }
  put(o.autoChange, k->autoChange);
  if (o.times != nullptr) {
    uint16_t times[ovx::kShortKeyDays];
    for (int i = 0; i < ovx::kShortKeyDays; ++i) times[i] = k->time(i);
    ovx::copyText(ovx::shortKeyTimesText(times), o.times, ovx::kShortKeyTimesTextSize);
  }
  return ovx::kApiOk;
}

bool oldForm(const TerminalApi& api) {
  return ovx::firmwareOlderThan(api, ovx::kVersionShortKeys);
}

}  // namespace

extern "C" {

OVX_API int X_SSR_SetShortKey(void* handle, int keyId, int function, int stateCode,
                              const char* stateName, int autoChange, const char* times) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const KeyArgs a{keyId, function, stateCode, stateName, autoChange, times};
    return oldForm(api) ? setKey<ovx::_OldShortKey_>(api, a) : setKey<ovx::_ShortKey_>(api, a);
  });
}

OVX_API int X_SSR_SetOldShortKey(void* handle, int keyId, int function, int stateCode,
                                 const char* stateName, int autoChange, const char* times) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return setKey<ovx::_OldShortKey_>(api,
                                      {keyId, function, stateCode, stateName, autoChange, times});
  });
}

OVX_API int X_SSR_GetShortKey(void* handle, int keyId, int* function, int* stateCode,
                              char* stateName, int* autoChange, char* times) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    const KeyOut o{function, stateCode, stateName, autoChange, times};
    return oldForm(api) ? getKey<ovx::_OldShortKey_>(api, keyId, o)
                        : getKey<ovx::_ShortKey_>(api, keyId, o);
  });
}

OVX_API int X_SSR_GetOldShortKey(void* handle, int keyId, int* function, int* stateCode,
                                 char* stateName, int* autoChange, char* times) {
  return ovx::withTerminalApi(handle, [&](TerminalApi& api) {
    return getKey<ovx::_OldShortKey_>(api, keyId, {function, stateCode, stateName, autoChange, times});
  });
}

}  // extern "C"
