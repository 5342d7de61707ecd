#include "standalone/api/api_users_index.h"

#include <cstring>
#include <new>

#include "standalone/api/user_records.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr size_t kShort = sizeof(_User_);
constexpr size_t kText = sizeof(SsrUserRecord);
constexpr size_t kIdAt = offsetof(SsrUserRecord, userId);
constexpr size_t kIdWidth = sizeof(SsrUserRecord::userId);
constexpr size_t kPin2At = offsetof(_User_, pin2Bytes);

uint32_t hashText(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

size_t idLength(const uint8_t* record) {
  const uint8_t* id = record + kIdAt;
  const void* zero = std::memchr(id, 0, kIdWidth);
  return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - id) : kIdWidth;
}

// Bytes of a record whose change changes a key of its view.
bool isShortKeyByte(size_t at) { return at < 2 || at >= kPin2At; }
bool isTextKeyByte(size_t at) { return at >= kIdAt; }

}  // namespace

void FirstRecordMap::reset(size_t expected) {
  std::vector<Slot>().swap(slots_);
  used_ = 0;
  size_t n = 16;
  unsigned bits = 4;
  while (n < expected * 2) {
    n <<= 1;
    ++bits;
  }
  slots_.assign(n, Slot{0, kNone});
  shift_ = 64 - bits;
}

template <typename Same>
uint32_t FirstRecordMap::find(uint32_t hash, Same&& same) const {
  if (slots_.empty()) return kNone;
  const size_t mask = slots_.size() - 1;
  for (size_t i = slotOf(hash);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.record == kNone) return kNone;
    if (s.hash == hash && same(s.record)) return s.record;
  }
}

template <typename Same>
bool FirstRecordMap::insertIfAbsent(uint32_t hash, uint32_t record, Same&& same) {
  if ((used_ + 1) * 2 > slots_.size() && !grow()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = slotOf(hash);; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.record == kNone) {
      s = Slot{hash, record};
      ++used_;
      return true;
    }
    if (s.hash == hash && same(s.record)) return true;  // an earlier record keeps the key
  }
}

bool FirstRecordMap::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  try {
    reset(old.empty() ? 8 : old.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  used_ = 0;
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {  // keys are distinct here: each goes to the first free slot
    if (s.record == kNone) continue;
    size_t i = slotOf(s.hash);
    while (slots_[i].record != kNone) i = (i + 1) & mask;
    slots_[i] = s;
    ++used_;
  }
  return true;
}

bool UserIndex::addShort(const uint8_t* records, size_t from, size_t to) {
  for (size_t r = from; r < to; ++r) {
    const uint8_t* p = records + r * kShort;
    const uint32_t n = static_cast<uint32_t>(r);
    auto any = [](uint32_t) { return true; };  // the hash is the key
    if (!byPin_.insertIfAbsent(getU16le(p), n, any)) return false;
    if (!byPin2_.insertIfAbsent(getU32le(p + kPin2At), n, any)) return false;
  }
  return true;
}

bool UserIndex::addText(const uint8_t* records, size_t from, size_t to) {
  for (size_t r = from; r < to; ++r) {
    const uint8_t* p = records + r * kText;
    const size_t n = idLength(p);
    auto same = [&](uint32_t other) {
      const uint8_t* q = records + static_cast<size_t>(other) * kText;
      return idLength(q) == n && std::memcmp(q + kIdAt, p + kIdAt, n) == 0;
    };
    if (!byId_.insertIfAbsent(hashText(p + kIdAt, n), static_cast<uint32_t>(r), same))
      return false;
  }
  return true;
}

bool UserIndex::ensureShort(const uint8_t* records, size_t length) {
  if (short_.built && short_.records == records && short_.length == length) return true;
  if (short_.scansBeforeBuild > 0) {
    --short_.scansBeforeBuild;
    return false;
  }
  short_ = View{};
  const size_t count = length / kShort;
  try {
    byPin_.reset(count);
    byPin2_.reset(count);
  } catch (const std::bad_alloc&) {
    byPin_.reset(0);
    byPin2_.reset(0);
    return false;
  }
  if (!addShort(records, 0, count)) return false;
  short_ = View{true, records, length};
  return true;
}

bool UserIndex::ensureText(const uint8_t* records, size_t length) {
  if (text_.built && text_.records == records && text_.length == length) return true;
  if (text_.scansBeforeBuild > 0) {
    --text_.scansBeforeBuild;
    return false;
  }
  text_ = View{};
  const size_t count = length / kText;
  try {
    byId_.reset(count);
  } catch (const std::bad_alloc&) {
    byId_.reset(0);
    return false;
  }
  if (!addText(records, 0, count)) return false;
  text_ = View{true, records, length};
  return true;
}

bool UserIndex::findPin(const uint8_t* records, size_t length, uint16_t pin, const uint8_t** hit) {
  *hit = nullptr;
  if (records == nullptr) return true;
  if (!ensureShort(records, length)) return false;
  const uint32_t r = byPin_.find(pin, [](uint32_t) { return true; });
  if (r != FirstRecordMap::kNone) *hit = records + static_cast<size_t>(r) * kShort;
  return true;
}

bool UserIndex::findPin2(const uint8_t* records, size_t length, uint32_t pin2,
                         const uint8_t** hit) {
  *hit = nullptr;
  if (records == nullptr) return true;
  if (!ensureShort(records, length)) return false;
  const uint32_t r = byPin2_.find(pin2, [](uint32_t) { return true; });
  if (r != FirstRecordMap::kNone) *hit = records + static_cast<size_t>(r) * kShort;
  return true;
}

bool UserIndex::findId(const uint8_t* records, size_t length, const char* userId,
                       const uint8_t** hit) {
  *hit = nullptr;
  if (records == nullptr || userId == nullptr) return true;
  const size_t n = strnlen(userId, kIdWidth + 1);
  if (n > kIdWidth) return true;  // no field holds it
  if (!ensureText(records, length)) return false;
  const uint8_t* id = reinterpret_cast<const uint8_t*>(userId);
  const uint32_t r = byId_.find(hashText(id, n), [&](uint32_t other) {
    const uint8_t* q = records + static_cast<size_t>(other) * kText;
    return idLength(q) == n && std::memcmp(q + kIdAt, id, n) == 0;
  });
  if (r != FirstRecordMap::kNone) *hit = records + static_cast<size_t>(r) * kText;
  return true;
}

bool UserIndex::findAddedPin2(const uint8_t* records, size_t length, uint32_t pin2,
                              const uint8_t** hit) {
  *hit = nullptr;
  if (records == nullptr) return true;
  auto any = [](uint32_t) { return true; };
  // Grown by appends (perhaps moved): the new records are added.
  const size_t from = added_.built && length >= added_.length ? added_.length / kShort : 0;
  if (from == 0) {
    added_ = View{};
    try {
      byAddedPin2_.reset(length / kShort);
    } catch (const std::bad_alloc&) {
      byAddedPin2_.reset(0);
      return false;
    }
  }
  for (size_t r = from; r < length / kShort; ++r)
    if (!byAddedPin2_.insertIfAbsent(getU32le(records + r * kShort + kPin2At),
                                     static_cast<uint32_t>(r), any)) {
      added_ = View{};
      return false;
    }
  added_ = View{true, records, length};
  const uint32_t r = byAddedPin2_.find(pin2, any);
  if (r != FirstRecordMap::kNone) *hit = records + static_cast<size_t>(r) * kShort;
  return true;
}

void UserIndex::appended(const uint8_t* records, size_t oldLength, size_t newLength) {
  if (short_.built && short_.records == records && short_.length == oldLength) {
    if (addShort(records, oldLength / kShort, newLength / kShort)) short_.length = newLength;
    else short_ = View{};
  }
  if (text_.built && text_.records == records && text_.length == oldLength) {
    if (addText(records, oldLength / kText, newLength / kText)) text_.length = newLength;
    else text_ = View{};
  }
}

void UserIndex::overwriting(const uint8_t* records, size_t length, size_t offset,
                            const uint8_t* bytes, size_t n) {
  // A view stays when no key byte of a whole record changes.
  auto keyChanges = [&](size_t size, bool (*isKey)(size_t)) -> bool {
    const size_t whole = length / size * size;
    for (size_t i = 0; i < n && offset + i < whole; ++i)
      if (isKey((offset + i) % size) && records[offset + i] != bytes[i]) return true;
    return false;
  };
  // A view built, or waiting after an earlier change, waits anew.
  auto change = [&](View& v, size_t size, bool (*isKey)(size_t)) {
    if (!v.built && v.scansBeforeBuild == 0) return;  // built at its next lookup anyway
    if ((v.built && v.records != records) || keyChanges(size, isKey))
      v = View{false, nullptr, 0, kScansPerBuild};
  };
  change(short_, kShort, isShortKeyByte);
  change(text_, kText, isTextKeyByte);
}

void UserIndex::invalidate() {
  short_ = View{};
  text_ = View{};
}

size_t UserIndex::bytes() const {
  return sizeof(*this) + byPin_.bytes() + byPin2_.bytes() + byId_.bytes() +
         byAddedPin2_.bytes();
}

}  // namespace ovx
