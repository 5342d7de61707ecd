// Options, version, counters, clock, device control and the small tables
// (time zones, groups, holidays, work codes, short keys, messages).
#include <algorithm>
#include <cctype>
#include <ctime>

#include "runtime/devtime.h"
#include "terminal_state.h"

namespace ovx::sim {

using namespace term;

namespace {

TermResp code(uint16_t c) {
  TermResp r;
  r.code = c;
  return r;
}

TermResp text(const std::string& s) {
  TermResp r;
  r.data.assign(s.begin(), s.end());
  r.data.push_back(0);
  return r;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// A protected value written to a terminal without OS comes as hex of a seed
// byte followed by each character chained with XOR over the one before.
bool unscramble(const std::string& hex, std::string* out) {
  if (hex.size() < 2 || hex.size() % 2) return false;
  std::vector<uint8_t> b;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    b.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  out->clear();
  for (size_t k = 0; k + 1 < b.size(); ++k) out->push_back(static_cast<char>(b[k] ^ b[k + 1]));
  return true;
}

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

// Options a client may not read back: the communication key.
bool secretOption(const std::string& name) {
  return name == "COMKey";
}

}  // namespace

TermResp TerminalSim::Impl::device(TermSession&, const Header& h, const Bytes& d, bool* known) {
  *known = true;
  switch (h.command) {
    case kCmdOptionsRrq: {
      const std::string name = fieldText(d.data(), d.size());
      auto it = options.find(name);
      if (name.empty() || secretOption(name) || it == options.end()) return code(kAckError);
      return text(name + "=" + it->second);
    }
    case kCmdOptionsWrq: {
      const std::string kv = fieldText(d.data(), d.size());
      const size_t eq = kv.find('=');
      if (eq == std::string::npos || eq == 0) return code(kAckError);
      const std::string name = kv.substr(0, eq);
      std::string value = kv.substr(eq + 1);
      const auto os = options.find("~OS");
      const bool hasOs = os != options.end() && !os->second.empty() && os->second != "NONE";
      std::string plain;
      if (name[0] == '~' && !hasOs && unscramble(value, &plain)) value = plain;
      if (name == "COMKey") {
        const unsigned long k = std::strtoul(value.c_str(), nullptr, 10);
        if (k == 0)
          commKey.reset();
        else
          commKey = static_cast<uint32_t>(k);
        return code(kAckOk);
      }
      options[name] = value;
      return code(kAckOk);
    }
    case kCmdGetVersion:
      return text(firmware);
    case kCmdGetFreeSizes: {
      TermResp r;
      r.data = freeSizes();
      if (d.size() >= 4) {  // one counter asked by position
        const uint32_t p = getU32(d.data());
        if (p >= 50) return code(kAckError);
        r.data = Bytes(r.data.begin() + 4 * p, r.data.begin() + 4 * p + 4);
      }
      return r;
    }
    case kCmdGetPinWidth: {
      TermResp r;
      r.data.push_back(static_cast<uint8_t>(pinWidth));
      return r;
    }
    case kCmdGetTime: {
      TermResp r;
      appendU32(r.data, now());
      return r;
    }
    case kCmdSetTime: {
      if (d.size() < 4) return code(kAckError);
      std::tm want{};
      decodeDevTime(getU32(d.data()), want);
      want.tm_year -= 1900;
      want.tm_mon -= 1;
      want.tm_isdst = -1;
      const std::time_t t = std::mktime(&want);
      if (fixedClock)
        fixedClock = getU32(d.data());
      else
        clockOffset = static_cast<int64_t>(t) - static_cast<int64_t>(std::time(nullptr));
      return code(kAckOk);
    }
    case kCmdEnableDevice:
      enabled = true;
      return code(kAckOk);
    case kCmdDisableDevice:
      enabled = false;
      return code(kAckOk);
    case kCmdUnlock:
      ++unlocks;
      return code(kAckOk);
    case 75: {  // door state: 1 while an unlock is recent, here: closed
      TermResp r;
      r.data.push_back(0);
      return r;
    }
    case 64: {  // state in the session-id field: 0 idle
      TermResp r;
      r.field = 0;
      return r;
    }
    case kCmdClearData: {
      const int what = d.empty() ? 0 : d[0];
      if (what == 0 || what == 1) attLogs.clear();
      if (what == 0 || what == 2) templates.clear();
      if (what == 0 || what == 4) opLogs.clear();
      if (what == 0 || what == 5) {
        users.clear();
        templates.clear();
        faces.clear();
      }
      return code(kAckOk);
    }
    case kCmdClearAttLog:
      attLogs.clear();
      return code(kAckOk);
    case kCmdClearOpLog:
      opLogs.clear();
      return code(kAckOk);
    // Accepted without effect here: restart, power off, sleep, resume,
    // refresh, voice, controller, LCD, enrolment and verification, batch start,
    // update header, language text, device data.
    case 1004:
    case 1005:
    case 1006:
    case 1007:
    case 1013:
    case 1017:
    case 1020:
    case 60:
    case 61:
    case 62:
    case 66:
    case 67:
    case 2222:
    case 1709:
    case 1701:
    case 3001:
      return code(kAckOk);
    default:
      *known = false;
      return TermResp();
  }
}

// Keyed records: a write stores the record under its first `key` bytes, a
// read sends the key and gets the record (or its part after the key).
TermResp TerminalSim::Impl::tableCommand(const Header& h, const Bytes& d, bool* known) {
  *known = true;
  struct Table {
    uint16_t write, read, del;
    size_t key;
    bool dropKey;
  };
  // Time zones; user and group zone sets (20-byte form); group zone records
  // (8-byte form of 25/26); holiday zones; holidays; messages; short keys.
  // User extra byte (79 write, 80 read, 81 delete; PIN first).
  static const Table kTables[] = {
      {28, 27, 0, 4, true},   {24, 23, 0, 4, true}, {92, 91, 0, 2, false}, {301, 300, 0, 4, true},
      {70, 71, 72, 3, false}, {85, 0, 0, 1, false}, {79, 80, 81, 2, false}};
  const uint16_t cmd = h.command;
  if ((cmd == 25 || cmd == 26) &&
      (d.size() == 8 || d.size() == 1)) {  // group record: number byte first
    const Bytes key(d.begin(), d.begin() + 1);
    if (cmd == 26) {
      tables[{26, key}] = d;
      return code(kAckOk);
    }
    auto it = tables.find({26, key});
    if (it == tables.end()) return code(kAckError);
    TermResp r;
    r.data = it->second;
    return r;
  }
  if (cmd == 25 || cmd == 26) {  // group zone set, as the user one
    const Bytes key(d.begin(), d.begin() + std::min<size_t>(4, d.size()));
    if (cmd == 26) {
      tables[{25, key}] = Bytes(d.begin() + static_cast<long>(key.size()), d.end());
      return code(kAckOk);
    }
    auto it = tables.find({25, key});
    TermResp r;
    r.data = zoneSet(it == tables.end() ? nullptr : &it->second, tft());
    return r;
  }
  // Unlock combination records (8 bytes, combination number 0-10 first);
  // other forms of 29/30 are the combinations as text, below.
  if ((cmd == 29 && d.size() == 8) || (cmd == 30 && d.size() == 8 && d[0] <= 10)) {
    const Bytes key(d.begin(), d.begin() + 1);
    if (cmd == 30) {
      tables[{30, key}] = d;
      return code(kAckOk);
    }
    auto it = tables.find({30, key});
    if (it == tables.end()) return code(kAckError);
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
      if (d.size() < to) return code(kAckError);
      const Bytes key(d.begin() + static_cast<long>(from), d.begin() + static_cast<long>(to));
      tables[{t.write, key}] = t.dropKey ? Bytes(d.begin() + static_cast<long>(to), d.end()) : d;
      return code(kAckOk);
    }
    const size_t klen = to - from;
    if (d.size() < klen) return code(kAckError);
    const Bytes key(d.begin(), d.begin() + static_cast<long>(klen));
    auto it = tables.find({t.write, key});
    if (cmd == t.del) {
      if (it == tables.end()) return code(kAckError);
      tables.erase(it);
      return code(kAckOk);
    }
    TermResp r;
    if (t.write == 24) {  // a user's zone set; none of his own: no zones
      r.data = zoneSet(it == tables.end() ? nullptr : &it->second, tft());
      return r;
    }
    if (it == tables.end()) return code(kAckError);
    r.data = it->second;
    if (t.write == 28 && tft()) r.data.insert(r.data.begin(), 2, 0);  // TFT: the days from offset 2
    return r;
  }
  switch (cmd) {
    case 82:  // work code: id, code (8 bytes) or the 36-byte text form
      if (d.size() >= 36) {
        textWorkCodes[fieldText(&d[2], 9)] = fieldText(&d[11], 24);
        return code(kAckOk);
      }
      if (d.size() < 8) return code(kAckError);
      workCodes[getU32(d.data())] = getU32(&d[4]);
      return code(kAckOk);
    case 83: {
      TermResp r;
      if (d.size() >= 10) {  // text form: a zero byte, the code text
        auto it = textWorkCodes.find(fieldText(&d[1], 9));
        if (it == textWorkCodes.end()) return code(kAckError);
        r.data.assign(2, 0);
        appendText(r.data, it->first, 9);
        appendText(r.data, it->second, 24);
        r.data.push_back(0);
        return r;
      }
      if (d.size() < 2) return code(kAckError);
      auto it = workCodes.find(getU16(d.data()));
      if (it == workCodes.end()) return code(kAckError);
      appendU16(r.data, static_cast<uint16_t>(it->first));
      appendU32(r.data, it->second);
      r.data.resize(12, 0);
      return r;
    }
    case 84:
      return textWorkCodes.erase(fieldText(d.data(), d.size())) ? code(kAckOk) : code(kAckError);
    case 73:  // message assignment: PIN, message id
      if (d.size() < 4) return code(kAckError);
      userMessages.insert(static_cast<uint32_t>(getU16(d.data())) << 16 | getU16(&d[2]));
      return code(kAckOk);
    case 74:
      if (d.size() < 4) return code(kAckError);
      return userMessages.erase(static_cast<uint32_t>(getU16(d.data())) << 16 | getU16(&d[2]))
                 ? code(kAckOk)
                 : code(kAckError);
    case 29: {  // unlock combinations as text
      TermResp r;
      r.data = unlockGroups;
      r.data.push_back(0);
      return r;
    }
    case 30:
      unlockGroups.assign(d.begin(), std::find(d.begin(), d.end(), 0));
      return code(kAckOk);
    default:
      *known = false;
      return TermResp();
  }
}

}  // namespace ovx::sim
