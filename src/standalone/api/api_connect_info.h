// What a connect reads from the terminal about itself: the base information
// of network links ("~Platform") and the version and options of serial and
// USB links. Each read uses its own reply buffer.
#pragma once

#include <string>

#include "standalone/api/terminal_api.h"

namespace ovx {

enum class ApiLink { NetEx, Net, P4P, Com, Usb, UsbStd };

// isTFT, largeBlockDevice and wifiVariant from a "~Platform" value.
void applyPlatform(TerminalApi& api, const std::string& platform, bool modelWords);

// Network links: "~Platform" (a failed read leaves the flags 0), then the
// TCP link's large-block and Wi-Fi sizes. Never fails.
void readBaseInformation(TerminalApi& api, ApiLink link);

// Serial and USB links: firmware version, "~OS", "~ExtendFmt", event
// registration for old firmware, "~Platform", newNonTFT, "~XQFPVersion".
// False when the firmware version cannot be read.
bool readVersionAndOptions(TerminalApi& api, ApiLink link);

}  // namespace ovx
