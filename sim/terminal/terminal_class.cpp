// Terminal classes, the device-information table and the standard option
// values: the terminal's own copies, so tests compare a client against them.
#include <cstdlib>
#include <map>

#include "terminal_sim.h"
#include "terminal_state.h"

namespace ovx::sim {

TerminalClass terminalClass(TerminalKind kind) {
  TerminalClass c;
  switch (kind) {
    case TerminalKind::Mono:
      break;
    case TerminalKind::MonoNoOs:
      c.os = "NONE";
      break;
    case TerminalKind::Tft:
      c.platform = "PW6000_TFT";
      break;
    case TerminalKind::TftNoOs:
      c.platform = "PW6000_TFT";
      c.os.clear();
      break;
    case TerminalKind::LargeBlock:
      c.platform = "RV5810";
      c.os = "NONE";
      c.blockSize = 504;  // a block packet fits a 512-byte reply buffer
      break;
    case TerminalKind::LargeBlockWifi:
      c.platform = "RV5810WIFI";
      c.os = "NONE";
      c.blockSize = 2024;  // fits a 2032-byte reply buffer
      break;
  }
  return c;
}

namespace {

// Index -> option of the device-information table (2-69). 10 and 11 are
// never sent and 12 names nothing: they are left out.
const char* const kDeviceInfo[] = {
    /* 0 */ nullptr,
    nullptr,
    "DeviceID",
    "NewLng",
    "IdleMinute",
    "LockOn",
    "AlarmAttLog",
    "AlarmOpLog",
    "AlarmReRec",
    "RS232BaudRate",
    /* 10 */ nullptr,
    nullptr,
    nullptr,
    "NetworkOn",
    "RS232On",
    "RS485On",
    "VoiceOn",
    "MSpeed",
    "IdlePower",
    "AutoPowerOff",
    /* 20 */ "AutoPowerOn",
    "AutoPowerSuspend",
    "AutoAlarm1",
    "MThreshold",
    "EThreshold",
    "VThreshold",
    "ShowScore",
    "UnlockPerson",
    "OnlyPINCard",
    "HiSpeedNet",
    /* 30 */ "MustEnroll",
    "TOState",
    "TOPin",
    "TOMenu",
    "DtFmt",
    "Must1To1",
    "AutoAlarm2",
    "AutoAlarm3",
    "AutoAlarm4",
    "AutoAlarm5",
    /* 40 */ "AutoAlarm6",
    "AS1",
    "AS2",
    "AS3",
    "AS4",
    "AS5",
    "AS6",
    "AS7",
    "AS8",
    "AS9",
    /* 50 */ "AS10",
    "AS11",
    "AS12",
    "AS13",
    "AS14",
    "AS15",
    "AS16",
    "WGFailedID",
    "WGDuressID",
    "WGSiteCode",
    /* 60 */ "WGPulseWidth",
    "WGPulseInterval",
    "~RFSStart",
    "~RFSLen",
    "~RFFPC",
    "CardKey",
    "~ShowState",
    "ControlOn",
    "ControlStartTime",
    "ControlMinute"};

const std::map<std::string, std::string>& standardValues() {
  static const std::map<std::string, std::string> v = [] {
    std::map<std::string, std::string> m = {{"DeviceID", "1"},
                                            {"NewLng", "83"},
                                            {"IdleMinute", "0"},
                                            {"LockOn", "150"},
                                            {"AlarmAttLog", "99"},
                                            {"AlarmOpLog", "99"},
                                            {"AlarmReRec", "0"},
                                            {"RS232BaudRate", "115200"},
                                            {"NetworkOn", "1"},
                                            {"RS232On", "0"},
                                            {"RS485On", "0"},
                                            {"VoiceOn", "1"},
                                            {"MSpeed", "1"},
                                            {"IdlePower", "1"},
                                            {"AutoPowerOff", "65535"},
                                            {"AutoPowerOn", "65535"},
                                            {"AutoPowerSuspend", "65535"},
                                            {"MThreshold", "55"},
                                            {"EThreshold", "45"},
                                            {"VThreshold", "35"},
                                            {"ShowScore", "0"},
                                            {"UnlockPerson", "1"},
                                            {"OnlyPINCard", "0"},
                                            {"HiSpeedNet", "1"},
                                            {"MustEnroll", "0"},
                                            {"TOState", "10"},
                                            {"TOPin", "10"},
                                            {"TOMenu", "60"},
                                            {"DtFmt", "0"},
                                            {"Must1To1", "0"},
                                            {"WGFailedID", "0"},
                                            {"WGDuressID", "0"},
                                            {"WGSiteCode", "0"},
                                            {"WGPulseWidth", "100"},
                                            {"WGPulseInterval", "1000"},
                                            {"~RFSStart", "0"},
                                            {"~RFSLen", "10"},
                                            {"~RFFPC", "1"},
                                            {"~ShowState", "1"},
                                            {"ControlOn", "0"},
                                            {"ControlStartTime", "0"},
                                            {"ControlMinute", "0"},
                                            // The fixed-name getters and the string table.
                                            {"~SerialNumber", "SIM0000000001"},
                                            {"~DeviceName", "Loopback Terminal"},
                                            {"~OEMVendor", "Loopback Devices"},
                                            {"GUID", "SENSOR-0001"},
                                            {"Language", "69"},
                                            {"IPAddress", "127.0.0.1"},
                                            {"UDPPort", "5005"},
                                            {"WiegandFmt", "26"},
                                            {"~CustData", "none"},
                                            {"~LockFunOn", "1"},
                                            {"~IsOnlyRFMachine", "0"},
                                            {"~RFCardOn", "1"},
                                            {"~ProductTime", "2015-04-28 10:00:00"}};
    for (int i = 1; i <= 6; ++i) m["AutoAlarm" + std::to_string(i)] = "65535";
    for (int i = 1; i <= 16; ++i) m["AS" + std::to_string(i)] = "0";
    return m;
  }();
  return v;
}

}  // namespace

bool terminalKindFromName(const std::string& name, TerminalKind* kind) {
  static const std::map<std::string, TerminalKind> k = {
      {"mono", TerminalKind::Mono},        {"mono_noos", TerminalKind::MonoNoOs},
      {"tft", TerminalKind::Tft},          {"tft_noos", TerminalKind::TftNoOs},
      {"large", TerminalKind::LargeBlock}, {"large_wifi", TerminalKind::LargeBlockWifi}};
  const auto it = k.find(name);
  if (it == k.end()) return false;
  *kind = it->second;
  return true;
}

std::string TerminalSim::deviceInfoOption(int index) {
  constexpr int n = static_cast<int>(sizeof kDeviceInfo / sizeof kDeviceInfo[0]);
  if (index < 0 || index >= n || kDeviceInfo[index] == nullptr) return std::string();
  return kDeviceInfo[index];
}

std::string TerminalSim::standardOption(const std::string& name) {
  const auto& v = standardValues();
  const auto it = v.find(name);
  return it == v.end() ? std::string() : it->second;
}

namespace {

constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600};

int threshold(int x) {  // caller's value -> option value
  return x < 0 ? 0 : x < 10 ? 3 * x : x <= 50 ? x + 20 : 70;
}

int newThreshold(int x) {  // option value -> caller's value
  return x < 0 ? 0 : x < 30 ? x / 3 : x <= 70 ? x - 20 : 50;
}

}  // namespace

std::string TerminalSim::deviceInfoText(int index, int value, bool before504) {
  switch (index) {
    case 3:
      return value == 0 ? "69" : value == 2 ? "84" : value == 3 ? "76" : "83";
    case 9:
      return value >= 0 && value <= 6 ? std::to_string(kBaudRates[value]) : "115200";
    case 23:
    case 24:
    case 25:
      return std::to_string(before504 ? value + 20 : threshold(value));
    default:
      return std::to_string(value);
  }
}

int TerminalSim::deviceInfoValue(int index, const std::string& text, bool before504) {
  const int v = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
  switch (index) {
    case 3:
      return v == 69 ? 0 : v == 84 ? 2 : v == 76 ? 3 : 1;
    case 9:
      for (int i = 0; i < 7; ++i)
        if (v == kBaudRates[i]) return i;
      return 7;
    case 23:
    case 24:
    case 25:
      return before504 ? v - 20 : newThreshold(v);
    default:
      return v;
  }
}

int TerminalSim::storageCounterPosition(int item) {
  static const int kMap[] = {12, 4, 6, 13, 10, 8, 14, 15, 16, 17, 18,
                             19, 0, 1, 2,  3,  5, 7,  9,  11, 20, 22};
  return item >= 1 && item <= 22 ? kMap[item - 1] : -1;
}

void fillStandardOptions(DeviceState& device) {
  for (const auto& kv : standardValues()) device.options.emplace(kv.first, kv.second);
}

void applyTerminalClass(DeviceState& device, size_t* blockSize, const TerminalClass& c) {
  auto set = [&](const char* name, const std::string& value) {
    if (value.empty())
      device.options.erase(name);
    else
      device.options[name] = value;
  };
  set("~Platform", c.platform);
  set("~OS", c.os);
  set("~XQFPVersion", c.algorithm);
  set("~ExtendFmt", c.extendFormat);
  device.firmware = c.firmware;
  device.pinWidth = c.pinWidth;
  if (c.blockSize) *blockSize = c.blockSize < 16 ? 16 : c.blockSize > 65000 ? 65000 : c.blockSize;
}

}  // namespace ovx::sim
