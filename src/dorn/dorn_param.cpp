// Reading and writing the panel's parameters as name=value text.
#include <cctype>
#include <cstring>
#include <vector>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_handle.h"
#include "dorn/dorn_param.h"

namespace ovx {
namespace {

// The communication password's parameter, named anywhere in the text.
bool namesCommPassword(const char* text) {
  static constexpr char kName[] = "comPwd";
  if (text == nullptr) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    size_t i = 0;
    while (kName[i] != '\0' && p[i] != '\0' &&
           std::tolower(static_cast<unsigned char>(p[i])) ==
               std::tolower(static_cast<unsigned char>(kName[i])))
      ++i;
    if (kName[i] == '\0') return true;
  }
  return false;
}

}  // namespace

int dornGetDeviceParam(void* handle, char* buffer, int size, const char* names) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return kDornBadHandle;
  if (buffer == nullptr || size <= 0) return ERR_BUFFER_NOT_ENOUGH;
  const size_t n = names != nullptr ? std::strlen(names) : 0;
  if (n > static_cast<size_t>(size)) return ERR_BUFFER_NOT_ENOUGH;  // the request goes out of buffer
  if (n > 0) std::memmove(buffer, names, n);
  uint16_t command = CMD_GET_DEVICE_PARAM;
  int length = size;
  const QuietLink quiet(namesCommPassword(names) ? h->session : nullptr);
  const int result = dornSendCmd(h->session, &command, reinterpret_cast<uint8_t*>(buffer), &length,
                                 static_cast<int>(n), h->timeout);
  if (result >= 0 && command == CMD_ACK_OK_NEW && length >= 0 && length < size) buffer[length] = '\0';
  return result;
}

int dornSetDeviceParam(void* handle, const char* text) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return kDornBadHandle;
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  if (n > kParamTextMax) return kDornBadArgument;
  // The request area also takes the panel's (ignored) reply. A text too
  // long for one frame is uploaded in chunks instead of failing to send.
  std::vector<uint8_t> area(kParamTextMax + 1);
  if (n > 0) std::memcpy(area.data(), text, n);
  uint16_t command = CMD_SET_DEVICE_PARAM;
  const int length = static_cast<int>(area.size());
  const QuietLink quiet(namesCommPassword(text) ? h->session : nullptr);
  return dornSendCmdData(h->session, &command, &length, area.data(), static_cast<int>(n),
                         h->timeout);
}

}  // namespace ovx
