// Communication types of the search and IP-change functions, compared
// exactly, and the comm library each one goes through.
#pragma once

#include <string>

namespace ovx {

enum class SearchRoute { None, Broadcast, Serial };

// "UDP", "Eth", "Ethernet" broadcast; "RS232", "RS485", "SerialPort" go
// down a serial line; anything else (also null) is not handled.
SearchRoute searchRouteOf(const char* commType);

// Library name of the registered module whose protocol is `commType`;
// false when none is registered.
bool registeredLibraryOf(const char* commType, std::string* library);

constexpr const char* kUdpCommLibrary = "libdnudpcomm.so";
constexpr const char* kSerialCommLibrary = "libdnserial.so";

}  // namespace ovx
