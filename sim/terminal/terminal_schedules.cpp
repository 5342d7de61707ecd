// Access-control schedules and the small tables of work codes, short keys
// and messages, where they need more than a keyed record: a user's zone set
// falls back to his group's, short-key writes keep only records of their
// layouts' sizes, and deletes tell a missing entry (reason 2) from a refusal. The
// records stay in the keyed tables (TableStore), so the erase commands and
// the data file reach them as before.
#include <algorithm>

#include "terminal_state.h"

namespace ovx::sim {

using namespace term;
using Impl = TerminalSim::Impl;

namespace {

constexpr int kWhyNotFound = 2;
constexpr int kWhyBadArgument = 4;
constexpr size_t kShortKeySize = 44, kOldShortKeySize = 32;
constexpr size_t kWorkCodeTextSize = 9;

TermResp refuse(int why) { return replyCode(kAckError, why); }

Bytes slice(const Bytes& d, size_t from, size_t to) {
  return Bytes(d.begin() + static_cast<long>(from), d.begin() + static_cast<long>(to));
}

// The three zones of group `g`: from its zone set (26 with number, count,
// zones), else from its 8-byte record (zones u16 at 1, 3, 5).
void groupZones(const Impl& m, uint8_t g, uint32_t* zones) {
  const auto& r = m.tables.records;
  Bytes key;
  appendU32(key, g);
  auto set = r.find({25, key});
  if (set != r.end() && set->second.size() >= 16) {
    for (int i = 0; i < 3; ++i) zones[i] = getU32(&set->second[4 + 4 * static_cast<size_t>(i)]);
    return;
  }
  auto rec = r.find({26, Bytes{g}});
  if (rec != r.end() && rec->second.size() >= 8) {
    for (int i = 0; i < 3; ++i) zones[i] = getU16(&rec->second[1 + 2 * static_cast<size_t>(i)]);
    return;
  }
  zones[0] = zones[1] = zones[2] = 0;
}

// 23: the user's own set as written (TFT: four 16-bit words, the count word
// first as flag), else his group's: non-TFT a count of -n and the n leading
// zones, TFT the flag 0 and the three zones.
TermResp readUserZones(Impl& m, Request& q) {
  if (q.d.size() < 4) return refuse(kWhyBadArgument);
  const uint32_t pin = getU32(q.d.data());
  auto user = m.people.users.find(static_cast<uint16_t>(pin));
  if (pin > 0xFFFF || user == m.people.users.end()) return refuse(kWhyNotFound);
  const bool tft = m.device.tft();
  TermResp r;
  auto own = m.tables.records.find({24, slice(q.d, 0, 4)});
  if (own != m.tables.records.end()) {
    Bytes w = own->second;
    w.resize(16, 0);
    if (!tft) {
      r.data = w;
    } else {
      for (int i = 0; i < 4; ++i)
        appendU16(r.data, static_cast<uint16_t>(getU32(&w[4 * static_cast<size_t>(i)])));
    }
    return r;
  }
  uint32_t zones[3];
  groupZones(m, user->second.group, zones);
  if (tft) {
    appendU16(r.data, 0);
    for (uint32_t z : zones) appendU16(r.data, static_cast<uint16_t>(z));
    return r;
  }
  int n = 0;
  while (n < 3 && zones[n] != 0) ++n;
  appendU32(r.data, static_cast<uint32_t>(-n));
  for (int i = 0; i < n; ++i) appendU32(r.data, zones[i]);
  return r;
}

// 24: number, count, three zones; the number alone drops the user's own set.
TermResp writeUserZones(Impl& m, Request& q) {
  const Bytes& d = q.d;
  if (d.size() != 4 && d.size() != 20) return refuse(kWhyBadArgument);
  const uint32_t pin = getU32(d.data());
  if (pin > 0xFFFF || !m.people.users.count(static_cast<uint16_t>(pin)))
    return refuse(kWhyNotFound);
  const Bytes key = slice(d, 0, 4);
  if (d.size() == 4)
    m.tables.records.erase({24, key});
  else
    m.tables.records[{24, key}] = slice(d, 4, d.size());
  return replyCode(kAckOk);
}

// A keyed record of one of the given sizes, stored whole under its bytes
// [from, to).
TermResp storeRecord(Impl& m, const Bytes& d, int group, std::initializer_list<size_t> sizes,
                     size_t from, size_t to) {
  if (std::find(sizes.begin(), sizes.end(), d.size()) == sizes.end())
    return refuse(kWhyBadArgument);
  m.tables.records[{group, slice(d, from, to)}] = d;
  return replyCode(kAckOk);
}

TermResp eraseRecord(Impl& m, int group, const Bytes& key) {
  return m.tables.records.erase({group, key}) ? replyCode(kAckOk) : refuse(kWhyNotFound);
}

}  // namespace

void addScheduleCommands(CommandTable& t) {
  t.add(23, readUserZones);
  t.add(24, writeUserZones);
  t.add(72, [](Impl& m, Request& q) {
    if (q.d.size() < 2) return refuse(kWhyBadArgument);
    return eraseRecord(m, 70, slice(q.d, 0, 2));
  });
  t.add(74, [](Impl& m, Request& q) {
    if (q.d.size() < 4) return refuse(kWhyBadArgument);
    const uint32_t entry = static_cast<uint32_t>(getU16(q.d.data())) << 16 | getU16(&q.d[2]);
    return m.tables.userMessages.erase(entry) ? replyCode(kAckOk) : refuse(kWhyNotFound);
  });
  // Work codes: the id (2 bytes) of the short form, the code text (9 bytes).
  t.add(84, [](Impl& m, Request& q) {
    if (q.d.size() == 2)
      return m.tables.workCodes.erase(getU16(q.d.data())) ? replyCode(kAckOk)
                                                           : refuse(kWhyNotFound);
    if (q.d.empty() || q.d.size() > kWorkCodeTextSize) return refuse(kWhyBadArgument);
    return m.tables.textWorkCodes.erase(fieldText(q.d.data(), q.d.size())) ? replyCode(kAckOk)
                                                                           : refuse(kWhyNotFound);
  });
  // Short keys of either form, keyed by their id; command 86 reads them all.
  t.add(85, [](Impl& m, Request& q) {
    return storeRecord(m, q.d, 85, {kShortKeySize, kOldShortKeySize}, 0, 1);
  });
}

}  // namespace ovx::sim
