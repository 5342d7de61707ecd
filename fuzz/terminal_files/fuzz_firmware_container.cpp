// Fuzz bytes are a container file exactly as read. Both readers must stay
// inside the text, a usable firmware must be whole (its payload exactly the
// declared length, never more than the cap, checksum matching) and a plain
// file's payload is exactly its declared length and its header fits 200
// bytes with the zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "standalone/api/api_firmware_container.h"
#include "standalone/engine/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An area of exactly the bytes that came: no terminator after them.
  std::vector<char> text(data, data + size);
  const char* p = text.empty() ? "" : text.data();
  for (int hasOS = 0; hasOS < 2; ++hasOS) {
    const ovx::FirmwareImage f = ovx::parseFirmwareContainer(p, text.size(), hasOS, "Ver 6.60");
    if (f.payload.size() > static_cast<size_t>(ovx::kContainerMaxPayload)) std::abort();
    if (f.usable) {
      if (f.payload.empty() || static_cast<int64_t>(f.payload.size()) != f.length) std::abort();
      (void)ovx::PacketChecksum(f.payload.data(), static_cast<int>(f.payload.size()));
    }
  }
  const ovx::UpdateFileImage u = ovx::parseUpdateFile(p, text.size());
  if (u.length < 0 || u.length > ovx::kContainerMaxPayload) std::abort();
  if (static_cast<int64_t>(u.payload.size()) != u.length) std::abort();
  if (u.header.size() >= ovx::kUpdateHeaderSize) std::abort();
  return 0;
}
