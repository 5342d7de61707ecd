#include "standalone/api/device_info_table.h"

#include <cstdlib>

#include "standalone/api/api_version.h"

namespace ovx {

namespace {

// Index 2 onwards; index 12 has no option.
const char* const kOptions[] = {
    "DeviceID",      "NewLng",           "IdleMinute",   "LockOn",          "AlarmAttLog",
    "AlarmOpLog",    "AlarmReRec",       "RS232BaudRate", "RS232CRC",       "RS232Stop",
    "",              "NetworkOn",        "RS232On",      "RS485On",         "VoiceOn",
    "MSpeed",        "IdlePower",        "AutoPowerOff", "AutoPowerOn",     "AutoPowerSuspend",
    "AutoAlarm1",    "MThreshold",       "EThreshold",   "VThreshold",      "ShowScore",
    "UnlockPerson",  "OnlyPINCard",      "HiSpeedNet",   "MustEnroll",      "TOState",
    "TOPin",         "TOMenu",           "DtFmt",        "Must1To1",        "AutoAlarm2",
    "AutoAlarm3",    "AutoAlarm4",       "AutoAlarm5",   "AutoAlarm6",      "AS1",
    "AS2",           "AS3",              "AS4",          "AS5",             "AS6",
    "AS7",           "AS8",              "AS9",          "AS10",            "AS11",
    "AS12",          "AS13",             "AS14",         "AS15",            "AS16",
    "WGFailedID",    "WGDuressID",       "WGSiteCode",   "WGPulseWidth",    "WGPulseInterval",
    "~RFSStart",     "~RFSLen",          "~RFFPC",       "CardKey",         "~ShowState",
    "ControlOn",     "ControlStartTime", "ControlMinute",
};
static_assert(sizeof(kOptions) / sizeof(kOptions[0]) == kDeviceInfoLast - kDeviceInfoFirst + 1,
              "one option per index 2-69");

constexpr int kIndexLanguage = 3;
constexpr int kIndexBaudRate = 9;
constexpr int kIndexFirstThreshold = 23;
constexpr int kIndexLastThreshold = 25;
constexpr int kThresholdShift = 20;

const int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600};
constexpr int kBaudRateCount = sizeof(kBaudRates) / sizeof(kBaudRates[0]);

struct LanguageCode {
  int caller;
  int option;
};
const LanguageCode kLanguages[] = {{0, 69}, {2, 84}, {3, 76}};
constexpr int kOtherLanguageCaller = 1;
constexpr int kOtherLanguageOption = 83;

bool isThreshold(int index) {
  return index >= kIndexFirstThreshold && index <= kIndexLastThreshold;
}

}  // namespace

const char* deviceInfoOption(int index) {
  if (index < kDeviceInfoFirst || index > kDeviceInfoLast) return nullptr;
  return kOptions[index - kDeviceInfoFirst];
}

int CalcThreshold(int x) {
  if (x < 0) return 0;
  if (x <= 9) return 3 * x;
  if (x <= 50) return x + 20;
  return 70;
}

int CalcNewThreshold(int x) {
  if (x < 0) return 0;
  if (x <= 29) return x / 3;
  if (x <= 70) return x - 20;
  return 50;
}

int deviceInfoFromText(const TerminalApi& api, int index, const std::string& text) {
  const long n = std::strtol(text.c_str(), nullptr, 10);
  const int value = static_cast<int>(n);
  if (index == kIndexLanguage) {
    for (const LanguageCode& l : kLanguages)
      if (l.option == value) return l.caller;
    return kOtherLanguageCaller;
  }
  if (index == kIndexBaudRate) {
    for (int i = 0; i < kBaudRateCount; ++i)
      if (kBaudRates[i] == value) return i;
    return kBaudRateCount;
  }
  if (isThreshold(index))
    return firmwareOlderThan(api, kVersionShortRecords)
               ? static_cast<int>(static_cast<long long>(value) - kThresholdShift)
               : CalcNewThreshold(value);
  return value;
}

std::string deviceInfoToText(const TerminalApi& api, int index, int value) {
  if (index == kIndexLanguage) {
    for (const LanguageCode& l : kLanguages)
      if (l.caller == value) return std::to_string(l.option);
    return std::to_string(kOtherLanguageOption);
  }
  if (index == kIndexBaudRate) {
    const unsigned position = static_cast<unsigned>(value);
    return std::to_string(position < kBaudRateCount ? kBaudRates[position] : 115200);
  }
  if (isThreshold(index)) {
    // Widened so that extreme values cannot overflow.
    const long long v = firmwareOlderThan(api, kVersionShortRecords)
                            ? static_cast<long long>(value) + kThresholdShift
                            : CalcThreshold(value);
    return std::to_string(v);
  }
  return std::to_string(value);
}

}  // namespace ovx
