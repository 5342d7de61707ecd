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
//   [templates]  pin|finger|flag|template bytes in hex
//   [faces]      user id|face index|face bytes in hex
//   [attlog]     pin|YYYY-MM-DD hh:mm:ss|code A|code B|work code
//   [oplog]      pin|YYYY-MM-DD hh:mm:ss|operation|p1|p2|p3|p4|text
//   [workcodes]  id|code
//   [files]      name|file bytes in hex
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "terminal_state.h"
#include "terminal_time.h"

namespace ovx::sim {

using term::Bytes;

namespace {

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
  errno = 0;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (*end != 0 || errno == ERANGE || v > max) return false;
  *out = static_cast<unsigned long>(v);
  return true;
}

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

// What a data file holds, parsed whole before it replaces anything.
struct Loaded {
  DeviceState device;
  UserStore people;
  TemplateStore prints;
  LogStore logs;
  FileStore files;
  std::map<uint32_t, uint32_t> workCodes;
  size_t blockSize = 1024;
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
    if (section == "terminal" || section == "options") {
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
      if (f.size() != 8 || !number(f[0], 65534, &a) || a == 0 || !number(f[1], 0xFFFFFFFFul, &b) ||
          !number(f[4], 255, &c) || !number(f[6], 0xFFFFFFFFul, &e))
        return bad("user: pin|pin2|user id|name|privilege|password|card|group");
      unsigned long g = 0;
      if (!number(f[7], 255, &g)) return bad("user group");
      TerminalUser u;
      u.pin = static_cast<uint16_t>(a);
      u.pin2 = static_cast<uint32_t>(b);
      u.userId = f[2].substr(0, 24);
      u.name = f[3].substr(0, 24);
      u.privilege = static_cast<uint8_t>(c);
      u.password = f[5].substr(0, 8);
      u.card = static_cast<uint32_t>(e);
      u.group = static_cast<uint8_t>(g);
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
  return true;
}

}  // namespace ovx::sim
