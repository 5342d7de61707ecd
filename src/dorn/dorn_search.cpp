#include "dorn/dorn_search.h"

#include <cstring>
#include <string>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_search_types.h"
#include "transport/comm_registry.h"

namespace ovx {

SearchRoute searchRouteOf(const char* t) {
  if (t == nullptr) return SearchRoute::None;
  for (const char* name : {"UDP", "Eth", "Ethernet"})
    if (std::strcmp(t, name) == 0) return SearchRoute::Broadcast;
  for (const char* name : {"RS232", "RS485", "SerialPort"})
    if (std::strcmp(t, name) == 0) return SearchRoute::Serial;
  return SearchRoute::None;
}

bool registeredLibraryOf(const char* commType, std::string* library) {
  CommModuleCopy m;
  if (commType == nullptr || !copyCommModuleByProto(commType, &m) || m.library.empty()) return false;
  *library = m.library;
  return true;
}

int dornSdkSearchDevice(const char* commType, const char* address, char* buffer, int* length) {
  const SearchRoute route = searchRouteOf(commType);
  // Leaves before `buffer` and `length` are touched, so `*length` still holds the capacity here,
  // not a byte count.
  if (route == SearchRoute::None) return 0;
  std::string library;
  if (!registeredLibraryOf(commType, &library))
    library = route == SearchRoute::Broadcast ? kUdpCommLibrary : kSerialCommLibrary;
  uint16_t command = CMD_BROADCAST;
  // Only the broadcast carries the search text; the serial search sends the command with no data.
  if (route == SearchRoute::Broadcast)
    return dornBroadcast(library.c_str(), address, &command, kSearchText, kSearchTextLength, buffer,
                         length, kSearchTimeout);
  return dornComSearch(library.c_str(), address, &command, nullptr, 0, buffer, length);
}

}  // namespace ovx
