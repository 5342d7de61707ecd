// Control commands: five operation bytes and an optional options text.
#include <cstring>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_handle.h"
#include "dorn/dorn_param.h"

namespace ovx {

namespace {
// Exactly the five operation bytes plus kControlOptionsMax (251), so the longest accepted options
// text fills the area to its last byte. The three constants have to change together, or the copy
// below would overrun the area.
constexpr size_t kControlArea = 256;  // operation bytes, options and the reply
constexpr size_t kOperationBytes = 5;
}  // namespace

int dornControlDevice(void* handle, int operation, int p1, int p2, int p3, int p4,
                      const char* options) {
  DornHandle* h = dornHandleFrom(handle);
  if (h == nullptr) return kDornBadHandle;
  const size_t n = options != nullptr ? std::strlen(options) : 0;
  if (n > kControlOptionsMax) return kDornBadArgument;
  // Each int is cut to its low byte, so 256 travels as 0.
  uint8_t area[kControlArea] = {static_cast<uint8_t>(operation), static_cast<uint8_t>(p1),
                                static_cast<uint8_t>(p2), static_cast<uint8_t>(p3),
                                static_cast<uint8_t>(p4)};
  if (n > 0) std::memcpy(area + kOperationBytes, options, n);
  uint16_t command = CMD_CONTROL_DEVICE;
  int length = static_cast<int>(kControlArea);
  // The area is local, so the caller sees only the result code. With options "ab", 7 bytes are
  // sent.
  return dornSendCmd(h->session, &command, area, &length, static_cast<int>(kOperationBytes + n),
                     h->timeout);
}

}  // namespace ovx
