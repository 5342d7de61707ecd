// C exports of the device search and the IP change: thin wrappers that never
// let an exception out (out of memory reads as "nothing done", 0).
#include "ovx/dorn_search.h"

#include "dorn/dorn_search.h"

namespace {

// Hands the int of `f` back unchanged, so negative codes reach the C caller as they are. The
// lambdas below capture by reference, which is valid because `f` runs before this returns and is
// not stored.
template <typename F>
int guarded(F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return 0;
  }
}

}  // namespace

extern "C" {

// Takes the library, command and timeout directly from the caller, with no lookup by communication
// type.
int COMMDORN_BROADCAST(const char* library, const char* address, unsigned short* command,
                       const char* request, int requestLength, char* buffer, int* length,
                       int timeout) {
  return guarded([&] {
    return ovx::dornBroadcast(library, address, command, request, requestLength, buffer, length,
                              timeout);
  });
}

// Has no timeout parameter because dornComSearch applies kSerialSearchTimeout itself.
int COMMDORN_COMSEARCH(const char* library, const char* address, unsigned short* command,
                       const char* request, int requestLength, char* buffer, int* length) {
  return guarded([&] {
    return ovx::dornComSearch(library, address, command, request, requestLength, buffer, length);
  });
}

int DornSDKSearchDevice(const char* commType, const char* address, char* buffer, int* length) {
  return guarded([&] { return ovx::dornSdkSearchDevice(commType, address, buffer, length); });
}

// A second exported name for the same call as DornSDKSearchDevice; change both together to keep
// them alike.
int SearchDevice(const char* commType, const char* address, char* buffer, int* length) {
  return guarded([&] { return ovx::dornSdkSearchDevice(commType, address, buffer, length); });
}

int DornSDKModifyIPAddress(const char* commType, const char* address, const char* settings,
                           int settingsLength) {
  return guarded(
      [&] { return ovx::dornSdkModifyIpAddress(commType, address, settings, settingsLength); });
}

// Forwards exactly as DornSDKModifyIPAddress does, including a `settingsLength` of 0, so the two
// must stay in step.
int ModifyIPAddress(const char* commType, const char* address, const char* settings,
                    int settingsLength) {
  return guarded(
      [&] { return ovx::dornSdkModifyIpAddress(commType, address, settings, settingsLength); });
}

}  // extern "C"
