// The terminal contract: whole terminal packets over a serial line, each in
// the frame of packet_frame.h. On an RS-485 bus (a non-zero bus address)
// frames carry the device's address and a read takes only frames with it,
// skipping other devices' traffic and the echo of its own packet. Modem
// text (dial-up) goes over the same line unframed. Built into "serport.qdl".
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ovx/comm.h"
#include "runtime/log.h"
#include "serial/packet_frame.h"
#include "serial/serial_link.h"

#define SERIAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace ovx::serial {
namespace {

constexpr uint16_t kAuthCommand = 1102;  // carries the communication key: never dumped
constexpr int kModemQuietMs = 200;       // a modem answer has ended after this much silence

struct TerminalLink : SerialLink {
  std::vector<uint8_t> lastSent;  // RS-485 echo check
};

uint16_t commandOf(const uint8_t* packet, size_t n) {
  return n >= 2 ? static_cast<uint16_t>(packet[0] | (packet[1] << 8)) : 0;
}

void* init(ST_COMM_PARAMS* params, const char* path, int speed) {
  auto* h = new (std::nothrow) TerminalLink;
  if (h == nullptr) return nullptr;
  if (openSerialLink(h, params, path, speed) != 0) {
    delete h;
    return nullptr;
  }
  return h;
}

int sendPacket(TerminalLink* h, const unsigned char* data, int length) {
  if (length <= 0 || data == nullptr || static_cast<uint32_t>(length) > kMaxPacket)
    return kSerialTooLarge;
  const size_t n = static_cast<size_t>(length);
  uint8_t header[kFrameHeaderSize];
  buildFrameHeader(h->busAddress, static_cast<uint32_t>(n), header);
  const uint16_t check = packetCheck(data, n);
  const uint8_t trailer[kFrameTrailerSize] = {static_cast<uint8_t>(check),
                                              static_cast<uint8_t>(check >> 8)};
  const TickTimer timer;
  int w = h->port.writeAll(header, sizeof header, h->timeoutMs);
  if (w > 0) w = h->port.writeAll(data, n, std::max(1, timer.remaining(h->timeoutMs)));
  if (w > 0) w = h->port.writeAll(trailer, sizeof trailer, std::max(1, timer.remaining(h->timeoutMs)));
  if (w < 0) {
    OVX_LOGE("serial: send of a %zu-byte packet failed (%d)\n", n, w);
    return w;
  }
  if (h->busAddress != 0) {
    try {
      h->lastSent.assign(data, data + n);
    } catch (const std::bad_alloc&) {
      h->lastSent.clear();
    }
  }
  if (h->dump() && commandOf(data, n) != kAuthCommand) dumpBytes("command packet ---->", data, n);
  return static_cast<int>(n + kFrameOverhead);
}

int readPacket(TerminalLink* h, unsigned char* buffer, int size, int timeout) {
  h->port.clearStop();
  const TickTimer timer;
  LineInput& in = h->input;
  size_t noise = 0;
  auto noiseLog = [&] {
    if (noise > 0) OVX_LOGW("serial: %zu bytes of line noise skipped\n", noise);
    noise = 0;
  };
  for (;;) {
    int w = in.want(1, timer, timeout);
    if (w <= 0) {
      noiseLog();
      return w;
    }
    while (in.size() > 0 && in.data()[0] != kStart0) {
      in.consume(1);
      ++noise;
    }
    if (in.size() == 0) continue;
    w = in.want(kFrameHeaderSize, timer, timeout);
    if (w <= 0) {
      noiseLog();
      return w;
    }
    uint8_t address = 0;
    uint32_t n = 0;
    if (!parseFrameHeader(in.data(), &address, &n)) {
      in.consume(1);  // not a start after all
      ++noise;
      continue;
    }
    noiseLog();
    in.consume(kFrameHeaderSize);
    if (h->busAddress != 0 && address != h->busAddress) {
      w = in.skip(n + kFrameTrailerSize, timer, timeout);
      if (w <= 0) return w;
      continue;
    }
    if (buffer == nullptr || size < 0 || n > static_cast<uint32_t>(size)) {
      OVX_LOGE("serial: packet of %u bytes does not fit the %d-byte buffer\n", n, size);
      w = in.skip(n + kFrameTrailerSize, timer, timeout);
      return w < 0 ? w : kSerialFrameTooLong;
    }
    size_t got = 0;
    w = in.take(buffer, n, timer, timeout, &got);
    uint8_t trailer[kFrameTrailerSize] = {0, 0};
    size_t gotTrailer = 0;
    if (w > 0) w = in.take(trailer, sizeof trailer, timer, timeout, &gotTrailer);
    if (w < 0) {
      OVX_LOGE("serial: line lost after %zu of %u packet bytes\n", got, n);
      return w;
    }
    if (w == 0) {
      if (h->port.stopRequested()) return 0;
      OVX_LOGE("serial: packet cut after %zu of %u bytes\n", got, n);
      return kSerialBadFrame;
    }
    if (static_cast<uint16_t>(trailer[0] | (trailer[1] << 8)) != packetCheck(buffer, n)) {
      OVX_LOGW("serial: packet of %u bytes with a wrong check\n", n);
      return kSerialBadCrc;
    }
    if (h->busAddress != 0 && h->lastSent.size() == n &&
        std::memcmp(h->lastSent.data(), buffer, n) == 0)
      continue;  // our own packet, echoed by the bus adapter
    if (h->dump()) dumpBytes("response packet <----", buffer, n);
    return static_cast<int>(n);
  }
}

// Modem text: what arrives until the buffer is full, the time-out passes,
// or the line has been quiet for a moment after the answer began.
int readModem(TerminalLink* h, unsigned char* buffer, int size, int timeout) {
  if (buffer == nullptr || size <= 0) return 0;
  const TickTimer timer;
  size_t have = std::min(static_cast<size_t>(size), h->input.size());
  std::memcpy(buffer, h->input.data(), have);
  h->input.consume(have);
  while (have < static_cast<size_t>(size)) {
    const int left = timer.remaining(timeout);
    if (left == 0) break;
    const int wait = have > 0 ? std::min(left, kModemQuietMs) : left;
    const int r = h->port.readSome(buffer + have, static_cast<size_t>(size) - have, wait);
    if (r < 0) return have > 0 ? static_cast<int>(have) : r;
    if (r == 0) {
      if (have > 0 || h->port.stopRequested()) break;
      continue;
    }
    have += static_cast<size_t>(r);
  }
  if (have > 0 && h->dump()) dumpBytes("modem <----", buffer, have);
  return static_cast<int>(have);
}

}  // namespace
}  // namespace ovx::serial

using ovx::serial::TerminalLink;

SERIAL_EXPORT void* EMBUDP_INIT(ST_COMM_PARAMS* params, const char* address, uint16_t /*port*/,
                                int speed) {
  return ovx::serial::init(params, address, speed);
}

SERIAL_EXPORT int EMBUDP_CLOSE(void* handle) {
  delete static_cast<TerminalLink*>(handle);
  return 1;
}

SERIAL_EXPORT int EMBUDP_SEND(void* handle, const unsigned char* data, int length) {
  if (handle == nullptr) return ovx::serial::kSerialSendFailed;
  return ovx::serial::sendPacket(static_cast<TerminalLink*>(handle), data, length);
}

SERIAL_EXPORT int EMBUDP_READ(void* handle, unsigned char* buffer, int size, int timeout) {
  if (handle == nullptr) return 0;
  return ovx::serial::readPacket(static_cast<TerminalLink*>(handle), buffer, size, timeout);
}

SERIAL_EXPORT int EMBUDP_TERMINALREAD(void* handle) {
  if (handle != nullptr) static_cast<TerminalLink*>(handle)->port.requestStop();
  return 1;
}

SERIAL_EXPORT const char* EMBUDP_NAME(void* /*handle*/) { return ovx::serial::kLinkName; }

SERIAL_EXPORT int EMBUDP_SENDTOMODEM(void* handle, const unsigned char* text, int length) {
  if (handle == nullptr || length < 0 || (length > 0 && text == nullptr))
    return ovx::serial::kSerialSendFailed;
  if (length == 0) return 0;
  auto* h = static_cast<TerminalLink*>(handle);
  if (h->dump()) ovx::serial::dumpBytes("modem ---->", text, static_cast<size_t>(length));
  return h->port.writeAll(text, static_cast<size_t>(length), h->timeoutMs);
}

SERIAL_EXPORT int EMBUDP_READFROMMODEM(void* handle, unsigned char* buffer, int size,
                                       int timeout) {
  if (handle == nullptr) return 0;
  return ovx::serial::readModem(static_cast<TerminalLink*>(handle), buffer, size, timeout);
}
