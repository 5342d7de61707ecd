// Options, version, counters, clock and device control.
#include <cstdlib>
#include <ctime>

#include "terminal_secret.h"
#include "terminal_state.h"
#include "terminal_time.h"

namespace ovx::sim {

using namespace term;
using Impl = TerminalSim::Impl;

// --- DeviceState ---

uint32_t DeviceState::now() const {
  if (fixedClock) return fixedClock;
  return deviceTimeOfHost(std::time(nullptr) + static_cast<std::time_t>(clockOffset));
}

void DeviceState::setNow(uint32_t deviceTime) {
  if (fixedClock) {
    fixedClock = deviceTime;
    return;
  }
  const std::time_t t = hostTimeOfDevice(deviceTime);
  clockOffset = static_cast<int64_t>(t) - static_cast<int64_t>(std::time(nullptr));
}

const std::string* DeviceState::find(const std::string& name) const {
  const auto it = options.find(name);
  return it == options.end() ? nullptr : &it->second;
}

bool DeviceState::tft() const {
  const std::string* p = find("~Platform");
  return p && p->find("TFT") != std::string::npos;
}

bool DeviceState::hasOs() const {
  const std::string* os = find("~OS");
  return os && !os->empty() && *os != "NONE";
}

bool DeviceState::algorithm10() const {
  const std::string* v = find("~XQFPVersion");
  return v && *v == "10";
}

namespace {

// Options a client may not read back: the communication key.
bool secretOption(const std::string& name) {
  return name == "COMKey";
}

TermResp readOption(Impl& m, Request& q) {
  const std::string name = fieldText(q.d.data(), q.d.size());
  const std::string* v = m.device.find(name);
  if (name.empty() || secretOption(name) || v == nullptr) return replyCode(kAckError);
  return replyText(name + "=" + *v);
}

constexpr size_t kMaxWrites = 10000;

void recordWrite(DeviceState& dev, OptionWrite w) {
  dev.writes.push_back(std::move(w));
  while (dev.writes.size() > kMaxWrites) dev.writes.pop_front();
}

// A protected value ("~" name) written to a terminal without OS comes
// scrambled; the customer data is the one protected value sent plain.
bool scrambledName(const DeviceState& dev, const std::string& name) {
  return name[0] == '~' && !dev.hasOs() && name != "~CustData";
}

TermResp writeOption(Impl& m, Request& q) {
  const std::string kv = fieldText(q.d.data(), q.d.size());
  const size_t eq = kv.find('=');
  if (eq == std::string::npos || eq == 0) return replyCode(kAckError);
  DeviceState& dev = m.device;
  OptionWrite w;
  w.name = kv.substr(0, eq);
  w.sent = w.value = kv.substr(eq + 1);
  if (w.name == "COMKey") {
    const unsigned long k = std::strtoul(w.value.c_str(), nullptr, 10);
    if (k == 0)
      dev.commKey.reset();
    else
      dev.commKey = static_cast<uint32_t>(k);
    w.sent = w.value = "*";  // the key stays out of the record
    recordWrite(dev, std::move(w));
    return replyCode(kAckOk);
  }
  std::string plain;
  if (scrambledName(dev, w.name) && unscrambleValue(w.sent, &plain)) {
    w.value = plain;
    w.scrambled = true;
  }
  if (dev.applyOnRefresh)
    dev.pending[w.name] = w.value;
  else
    dev.options[w.name] = w.value;
  recordWrite(dev, std::move(w));
  return replyCode(kAckOk);
}

TermResp refreshOptions(Impl& m, Request&) {
  for (auto& kv : m.device.pending) m.device.options[kv.first] = kv.second;
  m.device.pending.clear();
  return replyCode(kAckOk);
}

TermResp freeSizes(Impl& m, Request& q) {
  TermResp r;
  r.data = m.freeSizes();
  if (q.d.size() >= 4) {  // one counter asked by position
    const uint32_t p = getU32(q.d.data());
    if (p >= 50) return replyCode(kAckError);
    r.data = Bytes(r.data.begin() + 4 * p, r.data.begin() + 4 * p + 4);
  }
  return r;
}

// Command 14: everything (no code byte), or the data set of the code: 1
// attendance log, 2 templates, 4 operation log, 5 users, 6 messages, 7 user
// messages, 9 work codes, 17 text work codes.
TermResp clearData(Impl& m, Request& q) {
  const int what = q.d.empty() ? 0 : q.d[0];
  if (what == 0 || what == 1) m.logs.attLogs.clear();
  if (what == 0 || what == 2) m.prints.templates.clear();
  if (what == 0 || what == 4) m.logs.opLogs.clear();
  if (what == 0 || what == 5) {
    m.people.users.clear();
    m.prints.templates.clear();
    m.people.faces.clear();
  }
  auto dropRecords = [&](int group) {
    auto& r = m.tables.records;
    for (auto it = r.begin(); it != r.end();) it = it->first.first == group ? r.erase(it) : ++it;
  };
  if (what == 6) dropRecords(70);                // short messages
  if (what == 7) m.tables.userMessages.clear();  // their assignment to users
  if (what == 9) m.tables.workCodes.clear();
  if (what == 17) m.tables.textWorkCodes.clear();
  return replyCode(kAckOk);
}

}  // namespace

void addDeviceCommands(CommandTable& t) {
  t.add(kCmdOptionsRrq, readOption);
  t.add(kCmdOptionsWrq, writeOption);
  t.add(kCmdGetVersion, [](Impl& m, Request&) { return replyText(m.device.firmware); });
  t.add(kCmdGetFreeSizes, freeSizes);
  t.add(kCmdGetPinWidth, [](Impl& m, Request&) {
    TermResp r;
    r.data.push_back(static_cast<uint8_t>(m.device.pinWidth));
    return r;
  });
  t.add(kCmdGetTime, [](Impl& m, Request&) {
    TermResp r;
    appendU32(r.data, m.device.now());
    return r;
  });
  t.add(kCmdSetTime, [](Impl& m, Request& q) {
    if (q.d.size() < 4) return replyCode(kAckError);
    m.device.lastTimeSet = getU32(q.d.data());
    m.device.setNow(getU32(q.d.data()));
    return replyCode(kAckOk);
  });
  t.add(kCmdEnableDevice, [](Impl& m, Request&) {
    m.device.enabled = true;
    return replyCode(kAckOk);
  });
  t.add(kCmdDisableDevice, [](Impl& m, Request&) {
    m.device.enabled = false;
    return replyCode(kAckOk);
  });
  t.add(kCmdUnlock, [](Impl& m, Request&) {
    ++m.device.unlocks;
    return replyCode(kAckOk);
  });
  t.add(75, [](Impl& m, Request&) {  // door state byte
    TermResp r;
    r.data.push_back(static_cast<uint8_t>(m.device.door));
    return r;
  });
  t.add(1014, refreshOptions);
  t.add(64, [](Impl&, Request&) {  // state in the session-id field: 0 idle
    TermResp r;
    r.field = 0;
    return r;
  });
  t.add(kCmdClearData, clearData);
  t.add(kCmdClearAttLog, [](Impl& m, Request&) {
    m.logs.attLogs.clear();
    return replyCode(kAckOk);
  });
  t.add(kCmdClearOpLog, [](Impl& m, Request&) {
    m.logs.opLogs.clear();
    return replyCode(kAckOk);
  });
  // Accepted without effect here: restart, power off, sleep, resume,
  // refresh, voice, controller, LCD, enrolment and verification, batch start,
  // update header, language text, device data.
  for (uint16_t c :
       {1004, 1005, 1006, 1007, 1013, 1017, 1020, 60, 61, 62, 66, 67, 2222, 1709, 1701, 3001})
    t.add(c, [](Impl&, Request&) { return replyCode(kAckOk); });
}

}  // namespace ovx::sim
