// Record forms of the terminal's tables and logs, as it sends them.
#include <algorithm>

#include "terminal_state.h"

namespace ovx::sim {

using term::appendText;
using term::appendU16;
using term::appendU32;
using term::Bytes;

Bytes encodeUser28(const TerminalUser& u) {
  Bytes b;
  appendU16(b, u.pin);
  b.push_back(u.privilege);
  appendText(b, u.password, 5);
  appendText(b, u.name, 8);
  appendU32(b, u.card);  // the five card bytes: the number and the fifth byte
  b.push_back(u.card5);
  b.push_back(static_cast<uint8_t>((u.group & 0x0F) | (u.tzFlags & 0xF0)));
  appendU16(b, u.tzWord);
  appendU32(b, u.pin2);
  return b;
}

// Here 2 + 1 + 8 + 24 + 4 + 1 + 8 + 24 make 72 bytes. The second number and the packed time zone
// fields are not carried.
Bytes encodeUser72(const TerminalUser& u) {
  Bytes b;
  appendU16(b, u.pin);
  b.push_back(u.privilege);
  appendText(b, u.password, 8);
  appendText(b, u.name, 24);
  appendU32(b, u.card);
  b.push_back(u.group);
  for (uint16_t z : u.zones) appendU16(b, z);
  appendText(b, u.userId, 24);
  return b;
}

bool decodeUser(const Bytes& d, TerminalUser* u) {
  const uint8_t* p = d.data();
  if (d.size() == 17) {  // old form: PIN, name, password, privilege, enabled
    u->pin = term::getU16(p);
    u->name = term::fieldText(p + 2, 8);
    u->password = term::fieldText(p + 10, 5);
    u->privilege = static_cast<uint8_t>(p[15] | (p[16] == 0 ? 1 : 0));
    u->pin2 = u->pin;
    return u->pin != 0;
  }
  if (d.size() == 28) {
    u->pin = term::getU16(p);
    u->privilege = p[2];
    u->password = term::fieldText(p + 3, 5);
    u->name = term::fieldText(p + 8, 8);
    u->card = term::getU32(p + 16);
    u->card5 = p[20];
    u->group = p[21] & 0x0F;
    u->tzFlags = p[21] & 0xF0;
    u->tzWord = term::getU16(p + 22);
    u->pin2 = term::getU32(p + 24);
    return u->pin != 0;
  }
  if (d.size() == 72) {
    u->pin = term::getU16(p);
    u->privilege = p[2];
    u->password = term::fieldText(p + 3, 8);
    u->name = term::fieldText(p + 11, 24);
    u->card = term::getU32(p + 35);
    u->group = p[39];
    for (int i = 0; i < 4; ++i) u->zones[i] = term::getU16(p + 40 + 2 * i);
    u->userId = term::fieldText(p + 48, 24);
    return u->pin != 0;
  }
  return false;
}

// Every data set of a table begins with its byte count.
static Bytes withLength(const Bytes& records) {
  // The count leaves out its own four bytes: two 28-byte users give the word 56 and 60 bytes in
  // all, an empty table just a zero word.
  Bytes b;
  appendU32(b, static_cast<uint32_t>(records.size()));
  b.insert(b.end(), records.begin(), records.end());
  return b;
}

std::string UserStore::idOf(uint16_t pin) const {
  auto it = users.find(pin);
  if (it == users.end()) return std::to_string(pin);
  if (!it->second.userId.empty()) return it->second.userId;
  return std::to_string(it->second.pin2 ? it->second.pin2 : pin);
}

Bytes UserStore::table() const {
  if (rawTable) return *rawTable;
  Bytes r;
  for (const auto& kv : users) {
    const Bytes u = form == UserForm::Text72  ? encodeUser72(kv.second)
                    : form == UserForm::Old16 ? encodeUserOld16(kv.second)
                                              : encodeUser28(kv.second);
    r.insert(r.end(), u.begin(), u.end());
  }
  return withLength(r);
}

namespace {

// Writes 8 bytes with the full time or 4 bytes with a delta. `base` is the time of the last long
// record, not of the last record, and the caller keeps it between calls.
void compactRecord(Bytes& r, const TerminalAttLog& l, uint32_t* base, bool* haveBase) {
  // Code B goes to bits 5-7 and code A to bits 3-4, so B = 1 with A = 1 gives 0x28. Bit 2 marks
  // the short form and bits 0-1 hold the top of its delta.
  const uint8_t codes = static_cast<uint8_t>(((l.codeB & 7) << 5) | ((l.codeA & 3) << 3));
  // Short form: a delta below 1024 s from the last long record's time.
  if (*haveBase && l.time >= *base && l.time - *base < 1024) {
    // The test above has ruled out a time before the base, so this cannot wrap. A delta of 300 is
    // 0x12C: 1 goes into the low bits of the code byte and 0x2C into the last byte.
    const uint32_t delta = l.time - *base;
    appendU16(r, l.pin);
    r.push_back(static_cast<uint8_t>(codes | 0x04 | (delta >> 8)));
    r.push_back(static_cast<uint8_t>(delta));
    return;
  }
  // Comes here for the first record, for a time before the base and for a gap of 1024 s or more;
  // each starts a new base.
  appendU16(r, l.pin);
  r.push_back(codes);
  r.push_back(0);
  appendU32(r, l.time);
  *base = l.time;
  *haveBase = true;
}

}  // namespace

// Logs from device time `from` on (0 = all), at most `count` (0 = all). The
// whole log carries its length word; a log from a time on does not.
Bytes LogStore::attRecords(const UserStore& people, uint32_t from, uint32_t count) const {
  const auto& users = people.users;
  Bytes r;
  uint32_t base = 0, n = 0;
  bool haveBase = false;
  for (const auto& l : attLogs) {
    if (l.time < from) continue;
    if (count && n >= count) break;
    ++n;
    switch (attForm) {
      case AttLogForm::Compact:
        compactRecord(r, l, &base, &haveBase);
        break;
      case AttLogForm::Extended:
        appendU32(r, users.count(l.pin) && users.at(l.pin).pin2 ? users.at(l.pin).pin2 : l.pin);
        appendU32(r, l.time);
        r.push_back(l.codeB);
        r.push_back(l.codeA);
        appendU16(r, 0);
        appendU32(r, l.workCode);
        break;
      case AttLogForm::Text40:
      case AttLogForm::Text22: {
        const bool wide = attForm == AttLogForm::Text40;
        appendU16(r, l.pin);
        appendText(r, people.idOf(l.pin), wide ? 24 : 10);
        r.push_back(l.codeA);
        appendU32(r, l.time);
        r.push_back(l.codeB);
        appendU32(r, l.workCode);
        if (wide) appendU32(r, 0);
        break;
      }
    }
  }
  return from ? r : withLength(r);
}

Bytes LogStore::opRecords(const UserStore& people) const {
  Bytes r;
  for (const auto& l : opLogs) {
    if (opForm == OpLogForm::Text60) {
      appendText(r, people.idOf(l.pin), 24);
      r.push_back(l.operation);
      appendU32(r, l.time);
      for (int i = 0; i < 3; ++i) appendU16(r, l.params[i]);
      appendText(r, l.params[0] && people.users.count(l.params[0]) ? people.idOf(l.params[0]) : "",
                 24);
      r.push_back(0);
    } else {
      appendU16(r, l.pin);
      r.push_back(l.operation);
      r.push_back(0);
      appendU32(r, l.time);
      for (uint16_t p : l.params) appendU16(r, p);
    }
  }
  return withLength(r);
}

Bytes LogStore::rangedOpRecords(uint32_t start, uint32_t end) const {
  Bytes r;
  for (const auto& l : opLogs) {
    if (l.time < start || l.time > end) continue;
    appendU16(r, l.pin);
    r.push_back(l.operation);
    r.push_back(0);
    appendU32(r, l.time);
    for (uint16_t p : l.params) appendU16(r, p);
    appendText(r, l.text.substr(0, 23), 24);
  }
  return withLength(r);
}

Bytes TemplateStore::records(int pin) const {
  Bytes r;
  for (const auto& t : templates) {
    if (pin >= 0 && t.pin != pin) continue;
    const size_t size = t.data.size() + 6;
    if (size > 0xFFFF) continue;
    appendU16(r, static_cast<uint16_t>(size));
    appendU16(r, t.pin);
    r.push_back(t.finger);
    r.push_back(t.flag);
    r.insert(r.end(), t.data.begin(), t.data.end());
  }
  return r;
}

// Fifty counters. Positions: 4 users, 6 fingerprint templates, 8 attendance
// records, 10 operation records, 12 administrators, 13 users with a password,
// 14-16 capacities of users, templates and attendance records, 17-19 what
// is left of them, 20 faces, 22 face capacity.
Bytes TerminalSim::Impl::freeSizes() const {
  uint32_t w[50] = {};
  uint32_t admins = 0, withPassword = 0;
  for (const auto& kv : people.users) {
    if (kv.second.privilege >> 1) ++admins;
    if (!kv.second.password.empty()) ++withPassword;
  }
  const uint32_t userCap = 30000, fpCap = 10000, logCap = 200000;
  w[4] = static_cast<uint32_t>(people.users.size());
  w[6] = static_cast<uint32_t>(prints.templates.size());
  w[8] = static_cast<uint32_t>(logs.attLogs.size());
  w[10] = static_cast<uint32_t>(logs.opLogs.size());
  w[12] = admins;
  w[13] = withPassword;
  w[14] = userCap;
  w[15] = fpCap;
  w[16] = logCap;
  w[17] = userCap > w[4] ? userCap - w[4] : 0;
  w[18] = fpCap > w[6] ? fpCap - w[6] : 0;
  w[19] = logCap > w[8] ? logCap - w[8] : 0;
  w[20] = static_cast<uint32_t>(people.faces.size());
  w[22] = 3000;
  for (const auto& kv : device.counters)
    if (kv.first >= 0 && kv.first < 50) w[kv.first] = kv.second;
  Bytes b;
  for (uint32_t v : w) appendU32(b, v);
  return b;
}

bool UserStore::store(const Bytes& d) {
  TerminalUser u;
  if (!decodeUser(d, &u) || u.pin == 0xFFFF) return false;
  auto it = users.find(u.pin);
  if (it != users.end() && d.size() == 17) {
    // The old form carries no card, group, zones or second number.
    TerminalUser& old = it->second;
    old.name = u.name;
    old.password = u.password;
    old.privilege = u.privilege;
    return true;
  }
  users[u.pin] = u;
  return true;
}

uint16_t UserStore::pinOfId(const std::string& id) const {
  for (const auto& kv : users)
    if (kv.second.userId == id ||
        (kv.second.userId.empty() && std::to_string(kv.second.pin2) == id))
      return kv.first;
  return 0;
}

const TerminalTemplate* TemplateStore::find(uint16_t pin, uint8_t finger) const {
  for (const auto& t : templates)
    if (t.pin == pin && t.finger == finger) return &t;
  return nullptr;
}

void TemplateStore::put(TerminalTemplate t) {
  erase(t.pin, t.finger);
  templates.push_back(std::move(t));
}

size_t TemplateStore::erase(uint16_t pin, uint8_t finger) {
  const size_t before = templates.size();
  templates.erase(std::remove_if(templates.begin(), templates.end(),
                                 [&](const TerminalTemplate& t) {
                                   return t.pin == pin && (finger == 0xFF || t.finger == finger);
                                 }),
                  templates.end());
  return before - templates.size();
}

}  // namespace ovx::sim
