// The small keyed tables: time zones, group zone sets and records,
// holidays, messages, user extras, work codes, message assignments and
// unlock combinations (deletes, user zone sets and short-key writes in
// terminal_schedules.cpp).
#include <algorithm>

#include "terminal_state.h"

namespace ovx::sim {

using namespace term;
using Impl = TerminalSim::Impl;

namespace {

// Answer to a user or group zone-set read from the stored write (count or
// flag word, then zones, u32 each). Non-TFT: a count and the zones; TFT: four
// 16-bit words, the flag word first. Nothing stored: no zones.
Bytes zoneSet(const Bytes* stored, bool tft) {
  Bytes w(16, 0);
  if (stored)
    std::copy(stored->begin(),
              stored->begin() + static_cast<long>(std::min<size_t>(16, stored->size())), w.begin());
  if (!tft) return stored ? *stored : Bytes(4, 0);
  Bytes r;
  for (int i = 0; i < 4; ++i)
    appendU16(r, static_cast<uint16_t>(getU32(&w[4 * static_cast<size_t>(i)])));
  return r;
}

// Keyed records: a write stores the record under its first `key` bytes, a
// read sends the key and gets the record (or its part after the key).
struct Table {
  uint16_t write, read, del;
  size_t key;
  bool dropKey;
};
// Time zones; holiday zones; holidays; messages (written and read here,
// deleted in terminal_schedules.cpp). User extra byte (79 write, 80 read, 81
// delete; PIN first). User zone sets and short-key writes are in
// terminal_schedules.cpp.
constexpr Table kTables[] = {{28, 27, 0, 4, true},   {92, 91, 0, 2, false},
                             {301, 300, 0, 4, true}, {70, 71, 0, 3, false},
                             {79, 80, 81, 2, false}};

TermResp tableCommand(Impl& m, Request& q) {
  const Bytes& d = q.d;
  auto& tables = m.tables.records;
  const bool tft = m.device.tft();

  const uint16_t cmd = q.command();
  if ((cmd == 25 || cmd == 26) &&
      (d.size() == 8 || d.size() == 1)) {  // group record: number byte first
    const Bytes key(d.begin(), d.begin() + 1);
    if (cmd == 26) {
      tables[{26, key}] = d;
      return replyCode(kAckOk);
    }
    auto it = tables.find({26, key});
    if (it == tables.end()) return replyCode(kAckError);
    TermResp r;
    r.data = it->second;
    return r;
  }
  if (cmd == 25 || cmd == 26) {  // group zone set, as the user one
    const Bytes key(d.begin(), d.begin() + std::min<size_t>(4, d.size()));
    if (cmd == 26) {
      tables[{25, key}] = Bytes(d.begin() + static_cast<long>(key.size()), d.end());
      return replyCode(kAckOk);
    }
    auto it = tables.find({25, key});
    TermResp r;
    r.data = zoneSet(it == tables.end() ? nullptr : &it->second, tft);
    return r;
  }
  // Unlock combination records (8 bytes, combination number 0-10 first);
  // other forms of 29/30 are the combinations as text, below.
  if ((cmd == 29 && d.size() == 8) || (cmd == 30 && d.size() == 8 && d[0] <= 10)) {
    const Bytes key(d.begin(), d.begin() + 1);
    if (cmd == 30) {
      tables[{30, key}] = d;
      return replyCode(kAckOk);
    }
    auto it = tables.find({30, key});
    if (it == tables.end()) return replyCode(kAckError);
    TermResp r;
    r.data = it->second;
    return r;
  }
  // Messages are keyed by their id at offset 1.
  for (const Table& t : kTables) {
    if (cmd != t.write && cmd != t.read && cmd != t.del) continue;
    const bool message = t.write == 70;
    const size_t from = message ? 1 : 0, to = message ? 3 : t.key;
    if (cmd == t.write) {
      if (d.size() < to) return replyCode(kAckError);
      const Bytes key(d.begin() + static_cast<long>(from), d.begin() + static_cast<long>(to));
      tables[{t.write, key}] = t.dropKey ? Bytes(d.begin() + static_cast<long>(to), d.end()) : d;
      return replyCode(kAckOk);
    }
    const size_t klen = to - from;
    if (d.size() < klen) return replyCode(kAckError);
    const Bytes key(d.begin(), d.begin() + static_cast<long>(klen));
    auto it = tables.find({t.write, key});
    if (cmd == t.del) {
      if (it == tables.end()) return replyCode(kAckError);
      tables.erase(it);
      return replyCode(kAckOk);
    }
    TermResp r;
    if (it == tables.end()) return replyCode(kAckError);
    r.data = it->second;
    if (t.write == 28 && tft) r.data.insert(r.data.begin(), 2, 0);  // TFT: the days from offset 2
    return r;
  }
  switch (cmd) {
    case 82:  // work code: id, code (8 bytes) or the 36-byte text form
      if (d.size() >= 36) {
        m.tables.textWorkCodes[fieldText(&d[2], 9)] = fieldText(&d[11], 24);
        return replyCode(kAckOk);
      }
      if (d.size() < 8) return replyCode(kAckError);
      m.tables.workCodes[getU32(d.data())] = getU32(&d[4]);
      return replyCode(kAckOk);
    case 83: {
      TermResp r;
      if (d.size() >= 10) {  // text form: a zero byte, the code text
        auto it = m.tables.textWorkCodes.find(fieldText(&d[1], 9));
        if (it == m.tables.textWorkCodes.end()) return replyCode(kAckError);
        r.data.assign(2, 0);
        appendText(r.data, it->first, 9);
        appendText(r.data, it->second, 24);
        r.data.push_back(0);
        return r;
      }
      if (d.size() < 2) return replyCode(kAckError);
      auto it = m.tables.workCodes.find(getU16(d.data()));
      if (it == m.tables.workCodes.end()) return replyCode(kAckError);
      appendU16(r.data, static_cast<uint16_t>(it->first));
      appendU32(r.data, it->second);
      r.data.resize(12, 0);
      return r;
    }
    case 73:  // message assignment: PIN, message id
      if (d.size() < 4) return replyCode(kAckError);
      m.tables.userMessages.insert(static_cast<uint32_t>(getU16(d.data())) << 16 | getU16(&d[2]));
      return replyCode(kAckOk);
    case 29: {  // unlock combinations as text
      TermResp r;
      r.data = m.tables.unlockGroups;
      r.data.push_back(0);
      return r;
    }
    case 30:
      m.tables.unlockGroups.assign(d.begin(), std::find(d.begin(), d.end(), 0));
      return replyCode(kAckOk);
    default:
      return replyCode(kAckUnknown);
  }
}

}  // namespace

void addTableCommands(CommandTable& t) {
  for (const Table& k : kTables)
    for (uint16_t c : {k.write, k.read, k.del})
      if (c) t.add(c, tableCommand);
  for (uint16_t c : {25, 26, 29, 30, 82, 83, 73}) t.add(c, tableCommand);
}

}  // namespace ovx::sim
