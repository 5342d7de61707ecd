// The numbered device-information table: index -> option name, and the
// conversions between the caller's numbers and the option texts.
#pragma once

#include <string>

#include "standalone/api/terminal_api.h"

namespace ovx {

constexpr int kDeviceInfoFirst = 2;
constexpr int kDeviceInfoLast = 69;
constexpr int kDeviceInfoByName = 8999;  // the caller names the option
constexpr int kDeviceInfoCardKey = 65;   // write only

// The option of index 2-69; null outside, "" for index 12 (not sent).
const char* deviceInfoOption(int index);

// Text of an option value -> the caller's number.
int deviceInfoFromText(const TerminalApi& api, int index, const std::string& text);
// The caller's number -> the option value text.
std::string deviceInfoToText(const TerminalApi& api, int index, int value);

// Threshold conversions of firmware from "Ver 5.04" on.
int CalcThreshold(int x);     // caller's value -> option value
int CalcNewThreshold(int x);  // option value -> caller's value

}  // namespace ovx
