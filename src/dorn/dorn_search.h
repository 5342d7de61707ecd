// Device search and network settings change: sessionless requests over a
// temporary link (a broadcast on UDP port 65535, or a serial line), and the
// collection of the panels' answers.
#pragma once

#include <cstdint>

namespace ovx {

constexpr int kSearchPort = 65535;
constexpr int kSearchTimeout = 3000;        // ms, a broadcast search or IP change
constexpr int kSerialSearchTimeout = 2000;  // ms, a search down a serial line
constexpr char kSearchText[] = "CallSecurityDevice";
constexpr int kSearchTextLength = 18;
constexpr int kSearchNothing = -2;  // no answer collected, no panel confirmed

// Opens a temporary link through the module named by `library` (registered
// library name, else a comm library file), sends `command` with the request
// bytes, collects answers for `timeout` ms and closes the link.
// Search (CMD_BROADCAST): answers are appended to `buffer` as lines ended by
// CR LF; `*length` is the capacity on entry and the bytes written on return;
// the result is the number of answers, or -2. IP change (CMD_BROAD_MODIYIP):
// 0 when a panel confirmed, its error code, or -2. Binding failures give
// -201/-202, a link that does not open -203; out of memory gives 0.
int dornBroadcast(const char* library, const char* address, uint16_t* command, const char* request,
                  int requestLength, char* buffer, int* length, int timeout);
// The same over a serial module (2000 ms); a link that does not open gives 0.
int dornComSearch(const char* library, const char* address, uint16_t* command, const char* request,
                  int requestLength, char* buffer, int* length);

// By communication type: "UDP", "Eth", "Ethernet" broadcast; "RS232",
// "RS485", "SerialPort" search a serial line; any other type gives 0 and
// sends nothing.
int dornSdkSearchDevice(const char* commType, const char* address, char* buffer, int* length);
// `settingsLength` 0 means the text's own length.
int dornSdkModifyIpAddress(const char* commType, const char* address, const char* settings,
                           int settingsLength);

}  // namespace ovx
