// Connection texts of the panel client: comma-separated name=value pairs
// (names case-sensitive) that name a protocol and its link keys. Parsing
// picks the comm module (registered, by library name) or the comm library
// file to load, and the address, port, speed and password to open it with.
#pragma once

#include <string>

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
