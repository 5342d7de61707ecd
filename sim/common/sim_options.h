// The link fields every simulator's options share (address, tcpPort,
// udpPort, search), copied from one options struct into another.
#pragma once

namespace ovx::sim {

template <typename To, typename From>
To linkOptions(const From& from) {
  To to;
  to.address = from.address;
  to.tcpPort = from.tcpPort;
  to.udpPort = from.udpPort;
  to.search = from.search;
  return to;
}

}  // namespace ovx::sim
