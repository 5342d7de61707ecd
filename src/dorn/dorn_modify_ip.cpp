// Telling the panel named in a settings text to take new network settings.
#include <cstring>
#include <string>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_search.h"
#include "dorn/dorn_search_types.h"

namespace ovx {

int dornSdkModifyIpAddress(const char* commType, const char* address, const char* settings,
                           int settingsLength) {
  if (settings == nullptr) settings = "";
  // A length of zero or less means the text is zero-terminated and gets measured here; a positive
  // length is used as given.
  if (settingsLength <= 0) settingsLength = static_cast<int>(std::strlen(settings));
  uint16_t command = CMD_BROAD_MODIYIP;
  // A capacity of 0 with a null reply buffer: this call takes no reply data.
  int capacity = 0;
  std::string library;
  // A library registered for this type goes before the built-in routes and is used by broadcast.
  if (registeredLibraryOf(commType, &library))
    return dornBroadcast(library.c_str(), address, &command, settings, settingsLength, nullptr,
                         &capacity, kSearchTimeout);
  switch (searchRouteOf(commType)) {
    case SearchRoute::Broadcast:
      return dornBroadcast(kUdpCommLibrary, address, &command, settings, settingsLength, nullptr,
                           &capacity, kSearchTimeout);
    case SearchRoute::Serial:
      return dornComSearch(kSerialCommLibrary, address, &command, settings, settingsLength, nullptr,
                           &capacity);
    case SearchRoute::None:
      break;
  }
  // A type without a route sends nothing and returns 0.
  return 0;
}

}  // namespace ovx
