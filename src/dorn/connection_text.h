// Connection texts of the panel client: comma-separated name=value pairs
// (names case-sensitive) that name a protocol and its link keys. Parsing
// picks the comm module (registered, by library name) or the comm library
// file to load, and the address, port, speed and password to open it with.
//
// Keys of every protocol: "timeout" (ms for each request, 30000 by
// default), "senddelay" (ms the session pauses after each send before it
// reads the reply, 0 to 5000; by default 50, or 100 on RS232 and 10 on
// Bluetooth; slow panels may need the gap before the next request), and
// "freetimeout" (ms each attempt waits for the reply to the free that ends
// a chunked upload, 100 to 3600000; by default twice the transfer's
// time-out (the request's plus 1 per 500 bytes, 5120 on RS232), at least
// 5000 and at most 300000). A "senddelay" or
// "freetimeout" that is not a whole number in its range is ignored (logged).
#pragma once

#include <string>

#include "dorn/dorn_session.h"

namespace ovx {

constexpr int kDornDefaultRequestTimeout = 30000;  // ms, key "timeout"
constexpr int kDornDefaultPanelPort = 4370;        // unregistered TCP and UDP
constexpr int kDornDefaultBaudRate = 115200;
constexpr int kDornDefaultBusAddress = 1;          // RS485 "deviceid"

struct ConnectionTarget {
  std::string protocol;
  std::string library;  // registered module's library name, or a comm library file
  bool registered = false;
  std::string address;
  int port = 0;
  int speed = 0;
  bool hasPassword = false;
  std::string password;  // the communication password: never logged
  int timeout = kDornDefaultRequestTimeout;
  DornSessionOptions session;  // "senddelay", "freetimeout"

  ConnectionTarget() = default;
  ConnectionTarget(const ConnectionTarget&) = delete;
  ConnectionTarget& operator=(const ConnectionTarget&) = delete;
  ~ConnectionTarget();  // wipes the password
};

enum class ConnectionTextStatus {
  Ok,
  NoText,           // null text
  NoProtocol,       // no "protocol" value
  UnknownProtocol,  // neither registered nor a known link kind
  NoMemory,
};

// Parses `text`. The registry is consulted for the protocol (exact,
// case-sensitive names). Never throws.
ConnectionTextStatus parseConnectionText(const char* text, ConnectionTarget* out);

}  // namespace ovx
