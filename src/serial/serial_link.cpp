#include "serial/serial_link.h"

#include <atomic>

#include "runtime/log.h"
#include "runtime/platform.h"

namespace ovx::serial {

namespace {
std::atomic<int> gLastError{0};
}

int lastSerialError() { return gLastError.load(std::memory_order_relaxed); }
void setLastSerialError(int code) { gLastError.store(code, std::memory_order_relaxed); }

int openSerialLink(SerialLink* link, const ST_COMM_PARAMS* params, const char* path, int speed) {
  if (params == nullptr) {
    OVX_LOGE("serial: no open parameters\n");
    setLastSerialError(kSerialOpenFailed);
    return kSerialOpenFailed;
  }
  if (params->address > 255) {
    OVX_LOGE("serial: bus address %u is outside 1..255\n", static_cast<unsigned>(params->address));
    setLastSerialError(kSerialBadAddress);
    return kSerialBadAddress;
  }
  const int baud = speed > 0 ? speed : kDefaultBaud;
  if (speed <= 0) OVX_LOGI("serial: no baud rate given, using %d\n", baud);
  const int r = link->port.open(path, baud, params->flags);
  setLastSerialError(r);
  if (r != 0) return r;
  link->flags = params->flags;
  link->busAddress = static_cast<uint8_t>(params->address);
  link->timeoutMs = params->timeout > 0 ? params->timeout : kDefaultTimeoutMs;
  OVX_LOGD("serial: %s open at %d baud, bus address %u\n", path, baud,
           static_cast<unsigned>(link->busAddress));
  return 0;
}

void dumpBytes(const char* title, const uint8_t* data, size_t n) {
  if (!logEnabled(LogLevel::Debug)) return;
  pd_dump(title, reinterpret_cast<const char*>(data), static_cast<int>(n));
}

}  // namespace ovx::serial
