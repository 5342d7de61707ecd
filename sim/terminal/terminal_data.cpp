// The simulator's data file: a text of sections, each line one setting or
// one record. Lines starting with '#' and empty lines are skipped.
//
//   [terminal]   name=value: firmware, pin_width, key (communication key),
//                user_form (28|72|16), attlog_form (compact|extended|text40|
//                text22), oplog_form (16|60), block_size, search (answer
//                text, begins with X), clock (YYYY-MM-DD hh:mm:ss, fixed),
//                class (mono|mono_noos|tft|tft_noos|large|large_wifi: the
//                options, version and PIN width of that class; later lines
//                override), standard_options (1: every device-information
//                option gets a value), door (door state byte, -128-127)
//   [options]    name=value: the terminal's options (~Platform, ~OS, ...)
//   [counters]   position|value: storage counters (positions 0-49)
//   [users]      pin|pin2|user id|name|privilege byte|password|card|group
//                [|zones: four words 0-65535, e.g. 1,0,0,0: the time-class
//                slots of the 72-byte record; the 28-byte form packs the
//                first three, 6 bits each, as its own time zones]
//   [templates]  pin|finger|flag|template bytes in hex
//   [faces]      user id|face index|face bytes in hex
//   [attlog]     pin|YYYY-MM-DD hh:mm:ss|code A|code B|work code
//   [oplog]      pin|YYYY-MM-DD hh:mm:ss|operation|p1|p2|p3|p4|text
//   [workcodes]  id|code
//   [files]      name|file bytes in hex
//   [rules]      name=value: the attendance rules record of command 35
//                (136 bytes): company_name (47 bytes kept), the words
//                early_as_absent, late_as_absent, interval_minutes,
//                repeat_punch_minutes, early_minutes, early_absent_minutes,
//                late_minutes, late_absent_minutes, workday_minutes,
//                cross_day_to_end, the bytes no_in_rule, no_out_rule,
//                break_states_on, overtime_states_on, and unit_codes (four
//                display units 0-3, e.g. 1,1,1,3); other bytes stay 0
//   [departments] number 0-255|name (31 bytes kept): 36-byte records of 36
//   [shifts]     id 1-65535|name (9 bytes kept)|HH:MM start|HH:MM end: the
//                20-byte time classes of 37
// A file without [rules], [departments] or [shifts] leaves that set empty.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "terminal_state.h"
#include "terminal_time.h"

namespace ovx::sim {

using term::Bytes;

namespace {

// Empty fields are kept, also at the end: "a||b" gives three fields and "1|" two. The exact field
// counts tested in load() therefore hold for records with blank fields.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// 64-bit on every target: a 32-bit strtoul saturates at 2^32 - 1 and would
// let a larger value pass a 0xFFFFFFFF bound.
bool number(const std::string& s, unsigned long max, unsigned long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoull does not reset errno on success, so an ERANGE left from earlier would reject a good
  // number.
  errno = 0;
  // Base 0 reads 0x as hex and a leading 0 as octal: 010 is 8, and 08 is refused because parsing
  // stops at the 8.
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (*end != 0 || errno == ERANGE || v > max) return false;
  *out = static_cast<unsigned long>(v);
  return true;
}

// Two digits make a byte: 0A1F gives 10 and 31. Empty text succeeds with no bytes, so a caller
// that needs data tests for that itself. On failure out may hold the bytes decoded so far.
bool hexBytes(const std::string& s, Bytes* out) {
  if (s.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    unsigned long v = 0;
    if (!number("0x" + s.substr(i, 2), 255, &v)) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

bool timeText(const std::string& s, uint32_t* out) {
  term::DateTime t;
  if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                  &t.second) != 6)
    return false;
  if (t.year < 2000 || t.year > 2099 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
      t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
    return false;
  *out = term::encodeDeviceTime(t);
  return true;
}

// "HH:MM", 00:00-23:59.
bool clockText(const std::string& s, uint8_t* hour, uint8_t* minute) {
  if (s.size() != 5 || s[2] != ':') return false;
  for (size_t i : {0u, 1u, 3u, 4u})
    if (s[i] < '0' || s[i] > '9') return false;
  const int h = (s[0] - '0') * 10 + (s[1] - '0'), m = (s[3] - '0') * 10 + (s[4] - '0');
  if (h > 23 || m > 59) return false;
  *hour = static_cast<uint8_t>(h);
  *minute = static_cast<uint8_t>(m);
  return true;
}

// `count` numbers up to `max`, separated by commas.
bool numberList(const std::string& s, size_t count, unsigned long max, unsigned long* out) {
  const auto parts = split(s, ',');
  if (parts.size() != count) return false;
  for (size_t i = 0; i < count; ++i)
    if (!number(parts[i], max, &out[i])) return false;
  return true;
}

// A NUL-terminated text field of `width` bytes: at most width - 1 kept.
void appendTerminated(Bytes& b, const std::string& s, size_t width) {
  term::appendText(b, s.substr(0, width - 1), width);
}

// The attendance rules record of command 35.
constexpr size_t kRulesSize = 136;
constexpr size_t kCompanyNameSize = 48;
struct RuleField {
  const char* name;
  size_t offset;
  size_t width;  // 1 or 4
};
constexpr RuleField kRuleFields[] = {
    {"early_as_absent", 48, 4},      {"late_as_absent", 52, 4},
    {"interval_minutes", 56, 4},     {"repeat_punch_minutes", 60, 4},
    {"early_minutes", 64, 4},        {"early_absent_minutes", 68, 4},
    {"late_minutes", 76, 4},         {"late_absent_minutes", 80, 4},
    {"workday_minutes", 96, 4},      {"no_in_rule", 100, 1},
    {"no_out_rule", 101, 1},         {"break_states_on", 102, 1},
    {"overtime_states_on", 103, 1},  {"cross_day_to_end", 108, 4},
};
constexpr size_t kUnitCodesOffset = 120;

// One name=value line of [rules] into the record; false for an unknown
// name or a value out of its field's range.
bool setRule(Bytes& rules, const std::string& name, const std::string& value, std::string* why) {
  if (name == "company_name") {
    Bytes text;
    appendTerminated(text, value, kCompanyNameSize);
    std::copy(text.begin(), text.end(), rules.begin());
    return true;
  }
  if (name == "unit_codes") {
    unsigned long units[4] = {};
    if (!numberList(value, 4, 3, units)) {
      *why = "unit_codes: four units 0-3, e.g. 1,1,1,3";
      return false;
    }
    for (size_t i = 0; i < 4; ++i)
      term::putU32(&rules[kUnitCodesOffset + 4 * i], static_cast<uint32_t>(units[i]));
    return true;
  }
  for (const RuleField& f : kRuleFields) {
    if (name != f.name) continue;
    unsigned long v = 0;
    if (!number(value, f.width == 1 ? 255ul : 0xFFFFFFFFul, &v)) {
      *why = name + (f.width == 1 ? " 0-255" : " 0-4294967295");
      return false;
    }
    if (f.width == 1)
      rules[f.offset] = static_cast<uint8_t>(v);
    else
      term::putU32(&rules[f.offset], static_cast<uint32_t>(v));
    return true;
  }
  *why = "unknown rule " + name;
  return false;
}

// The 28-byte form's own time zones from the first three slot words
// (zones 1-63; the list ends at the first 0).
void packZones28(TerminalUser& u) {
  if (u.zones[0] == 0) return;  // no zones of his own
  uint32_t sum = 0;
  for (int i = 0; i < 3 && u.zones[i] != 0; ++i)
    sum += static_cast<uint32_t>(u.zones[i] & 0x3F) << (6 * i);
  u.tzWord = static_cast<uint16_t>(sum);
  u.tzFlags = static_cast<uint8_t>(0x80 | ((sum >> 16) << 4));
}

// What a data file holds, parsed whole before it replaces anything.
struct Loaded {
  DeviceState device;
  UserStore people;
  TemplateStore prints;
  LogStore logs;
  FileStore files;
  std::map<uint32_t, uint32_t> workCodes;
  size_t blockSize = 1024;
  Bytes rules;        // empty: no [rules]
  Bytes departments;  // the records of commands 36 and 37
  Bytes shifts;
};

}  // namespace

bool TerminalSim::Impl::load(const std::string& text, std::string* error) {
  Loaded fresh;  // taken over whole only when every line is good
  std::istringstream in(text);
  std::string line, section;
  int lineNo = 0;
  auto bad = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line.substr(
          1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
      continue;
    }
    const auto f = split(line, '|');
    unsigned long a = 0, b = 0, c = 0, e = 0;
    if (section == "rules") {
      const size_t eq = line.find('=');
      if (eq == std::string::npos || eq == 0) return bad("rule: name=value expected");
      if (fresh.rules.empty()) fresh.rules.assign(kRulesSize, 0);
      std::string why;
      if (!setRule(fresh.rules, line.substr(0, eq), line.substr(eq + 1), &why)) return bad(why);
    } else if (section == "departments") {
      if (f.size() != 2 || !number(f[0], 255, &a)) return bad("department: number 0-255|name");
      fresh.departments.push_back(static_cast<uint8_t>(a));
      fresh.departments.insert(fresh.departments.end(), 3, 0);
      appendTerminated(fresh.departments, f[1], 32);
    } else if (section == "shifts") {
      uint8_t sh = 0, sm = 0, eh = 0, em = 0;
      if (f.size() != 4 || !number(f[0], 65535, &a) || a == 0 || !clockText(f[2], &sh, &sm) ||
          !clockText(f[3], &eh, &em))
        return bad("shift: id 1-65535|name|HH:MM|HH:MM");
      Bytes& r = fresh.shifts;
      term::appendU16(r, static_cast<uint16_t>(a));
      appendTerminated(r, f[1], 10);
      r.insert(r.end(), {sm, sh, 0, 0, em, eh, 0, 0});
    } else if (section == "terminal" || section == "options") {
      const size_t eq = line.find('=');
      if (eq == std::string::npos || eq == 0) return bad("name=value expected");
      const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
      if (section == "options") {
        fresh.device.options[name] = value;
      } else if (name == "firmware") {
        fresh.device.firmware = value;
      } else if (name == "pin_width") {
        if (!number(value, 24, &a)) return bad("pin_width");
        fresh.device.pinWidth = static_cast<int>(a);
      } else if (name == "key") {
        if (!number(value, 0xFFFFFFFFul, &a)) return bad("key must be a number");
        if (a) fresh.device.commKey = static_cast<uint32_t>(a);
      } else if (name == "user_form") {
        fresh.people.form = value == "72"   ? UserForm::Text72
                            : value == "16" ? UserForm::Old16
                                            : UserForm::Short28;
      } else if (name == "attlog_form") {
        fresh.logs.attForm = value == "extended" ? AttLogForm::Extended
                             : value == "text40" ? AttLogForm::Text40
                             : value == "text22" ? AttLogForm::Text22
                                                 : AttLogForm::Compact;
      } else if (name == "oplog_form") {
        fresh.logs.opForm = value == "60" ? OpLogForm::Text60 : OpLogForm::Short16;
      } else if (name == "block_size") {
        if (!number(value, 65000, &a) || a < 16) return bad("block_size 16-65000");
        fresh.blockSize = a;
      } else if (name == "search") {
        fresh.device.searchText = value;
      } else if (name == "class") {
        TerminalKind kind;
        if (!terminalKindFromName(value, &kind)) return bad("unknown class " + value);
        applyTerminalClass(fresh.device, &fresh.blockSize, terminalClass(kind));
      } else if (name == "standard_options") {
        if (value != "0" && value != "1") return bad("standard_options 0 or 1");
        if (value == "1") fillStandardOptions(fresh.device);
      } else if (name == "door") {
        char* end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != 0 || v < -128 || v > 127) return bad("door -128-127");
        fresh.device.door = static_cast<int8_t>(v);
      } else if (name == "clock") {
        uint32_t t = 0;
        if (!timeText(value, &t)) return bad("clock");
        fresh.device.fixedClock = t;
      } else {
        return bad("unknown setting " + name);
      }
    } else if (section == "users") {
      if ((f.size() != 8 && f.size() != 9) || !number(f[0], 65534, &a) || a == 0 ||
          !number(f[1], 0xFFFFFFFFul, &b) || !number(f[4], 255, &c) ||
          !number(f[6], 0xFFFFFFFFul, &e))
        return bad("user: pin|pin2|user id|name|privilege|password|card|group[|zones]");
      unsigned long g = 0, zones[4] = {};
      if (!number(f[7], 255, &g)) return bad("user group");
      if (f.size() == 9 && !numberList(f[8], 4, 65535, zones))
        return bad("user zones: four words 0-65535, e.g. 1,0,0,0");
      TerminalUser u;
      u.pin = static_cast<uint16_t>(a);
      u.pin2 = static_cast<uint32_t>(b);
      u.userId = f[2].substr(0, 24);
      u.name = f[3].substr(0, 24);
      u.privilege = static_cast<uint8_t>(c);
      u.password = f[5].substr(0, 8);
      u.card = static_cast<uint32_t>(e);
      u.group = static_cast<uint8_t>(g);
      for (int i = 0; i < 4; ++i) u.zones[i] = static_cast<uint16_t>(zones[i]);
      packZones28(u);
      fresh.people.users[u.pin] = u;
    } else if (section == "templates") {
      TerminalTemplate t;
      if (f.size() != 4 || !number(f[0], 65534, &a) || !number(f[1], 15, &b) ||
          !number(f[2], 255, &c) || !hexBytes(f[3], &t.data) || t.data.empty() ||
          t.data.size() > 32768)
        return bad("template: pin|finger|flag|hex");
      t.pin = static_cast<uint16_t>(a);
      t.finger = static_cast<uint8_t>(b);
      t.flag = static_cast<uint8_t>(c);
      fresh.prints.templates.push_back(std::move(t));
    } else if (section == "faces") {
      TerminalFace fc;
      if (f.size() != 3 || !number(f[1], 255, &a) || !hexBytes(f[2], &fc.data))
        return bad("face: user id|index|hex");
      fc.userId = f[0].substr(0, 24);
      fc.index = static_cast<uint8_t>(a);
      fresh.people.faces.push_back(std::move(fc));
    } else if (section == "attlog") {
      TerminalAttLog l;
      if (f.size() != 5 || !number(f[0], 65534, &a) || !timeText(f[1], &l.time) ||
          !number(f[2], 255, &b) || !number(f[3], 255, &c) || !number(f[4], 0xFFFFFFFFul, &e))
        return bad("attlog: pin|time|code A|code B|work code");
      l.pin = static_cast<uint16_t>(a);
      l.codeA = static_cast<uint8_t>(b);
      l.codeB = static_cast<uint8_t>(c);
      l.workCode = static_cast<uint32_t>(e);
      fresh.logs.attLogs.push_back(l);
    } else if (section == "oplog") {
      TerminalOpLog l;
      if (f.size() != 8 || !number(f[0], 65535, &a) || !timeText(f[1], &l.time) ||
          !number(f[2], 255, &b))
        return bad("oplog: pin|time|operation|p1|p2|p3|p4|text");
      for (int i = 0; i < 4; ++i) {
        if (!number(f[3 + static_cast<size_t>(i)], 65535, &c)) return bad("oplog parameter");
        l.params[i] = static_cast<uint16_t>(c);
      }
      l.pin = static_cast<uint16_t>(a);
      l.operation = static_cast<uint8_t>(b);
      l.text = f[7];
      fresh.logs.opLogs.push_back(l);
    } else if (section == "workcodes") {
      if (f.size() != 2 || !number(f[0], 0xFFFFFFFFul, &a) || !number(f[1], 0xFFFFFFFFul, &b))
        return bad("workcode: id|code");
      fresh.workCodes[static_cast<uint32_t>(a)] = static_cast<uint32_t>(b);
    } else if (section == "counters") {
      if (f.size() != 2 || !number(f[0], 49, &a) || !number(f[1], 0xFFFFFFFFul, &b))
        return bad("counter: position 0-49|value");
      fresh.device.counters[static_cast<int>(a)] = static_cast<uint32_t>(b);
    } else if (section == "files") {
      Bytes data;
      if (f.size() != 2 || f[0].empty() || !hexBytes(f[1], &data)) return bad("file: name|hex");
      fresh.files.files[f[0]] = std::make_shared<const Bytes>(std::move(data));
    } else {
      return bad("line outside a known section");
    }
  }
  DeviceState& d = device;
  d.options = std::move(fresh.device.options);
  d.firmware = fresh.device.firmware;
  d.pinWidth = fresh.device.pinWidth;
  d.commKey = fresh.device.commKey;
  d.searchText = fresh.device.searchText;
  d.fixedClock = fresh.device.fixedClock;
  d.door = fresh.device.door;
  d.counters = std::move(fresh.device.counters);
  people = std::move(fresh.people);
  prints = std::move(fresh.prints);
  logs = std::move(fresh.logs);
  files.files = std::move(fresh.files.files);
  tables.workCodes = std::move(fresh.workCodes);
  blockSize = fresh.blockSize;
  storage.reportSets[35] = std::move(fresh.rules);
  storage.reportSets[36] = std::move(fresh.departments);
  storage.reportSets[37] = std::move(fresh.shifts);
  return true;
}

}  // namespace ovx::sim
