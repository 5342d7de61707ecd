// Firmware version texts: normalised at connect (the month-name build date
// becomes yyyymmdd) and then compared as bytes, not parsed.
#pragma once

#include "standalone/api/terminal_api.h"

namespace ovx {

// Thresholds the terminal functions compare with.
constexpr char kVersionShortRecords[] = "Ver 5.04";
constexpr char kVersionBatch[] = "Ver 5.11";
constexpr char kVersionEvents[] = "Ver 6.01";
constexpr char kVersionShortKeys[] = "Ver 6.60";
constexpr char kVersionNewNonTft[] = "Ver 6.18 20070807";

// True when the first 9 bytes of the handle's version compare below the 9
// bytes of `threshold` (its text and zero), as unsigned bytes.
bool firmwareOlderThan(const TerminalApi& api, const char* threshold);

// True when the first 18 bytes compare above "Ver 6.18 20070807".
bool firmwareAfterNewNonTft(const TerminalApi& api);

// Rewrites the trailing month-name date in place; texts too short to hold
// one stay as they are.
void normaliseFirmwareVersion(char* version);

}  // namespace ovx
