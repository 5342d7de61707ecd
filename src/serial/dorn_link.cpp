// The panel contract: Dorn frames over a serial line, exactly as they travel
// on TCP, except that on an RS-485 bus (a non-zero bus address) the frame's
// second byte carries the device's address. A point-to-point line sends the
// usual 0x01 there and takes every frame; a bus link sends its address and
// takes only frames that carry it, skipping other devices' traffic and the
// echo of its own request. Line noise before a frame's head is skipped.
// Built into "libdnrscomm.so" and "libdnserial.so".
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ovx/comm.h"
#include "runtime/crc.h"
#include "runtime/log.h"
#include "serial/serial_link.h"

#define SERIAL_EXPORT extern "C" __attribute__((visibility("default")))

namespace ovx::serial {
namespace {

constexpr uint8_t kHead = 0xAA;
constexpr uint8_t kTail = 0x55;
constexpr uint8_t kPointToPoint = 0x01;
constexpr size_t kHeadSize = 5;
constexpr int kMinPackage = 64;
constexpr int kMaxPackage = 1 << 20;
constexpr int kMaxFramePayload = 0xFFFF;

struct DornLink : SerialLink {
  std::vector<uint8_t> send, recv;
  size_t lastSent = 0;  // bytes of the last frame sent (RS-485 echo check)
};

bool carriesCredential(int command) {
  const int c = command & 0xFF;
  return c == 1 || c == 118;
}

void* init(ST_COMM_PARAMS* params, const char* path, int speed) {
  auto* h = new (std::nothrow) DornLink;
  if (h == nullptr) return nullptr;
  try {
    const int package = params != nullptr ? std::clamp(params->PackageSize, kMinPackage, kMaxPackage)
                                          : kMinPackage;
    h->send.resize(static_cast<size_t>(package) + 16);
    h->recv.resize(static_cast<size_t>(package) + 16);
  } catch (const std::bad_alloc&) {
    delete h;
    return nullptr;
  }
  if (openSerialLink(h, params, path, speed) != 0) {
    delete h;
    return nullptr;
  }
  return h;
}

int sendFrame(DornLink* h, int command, const unsigned char* data, int length,
              const _SessionHdr_* header) {
  const int bufferSize = static_cast<int>(h->send.size());
  if (length < 0 || (length > 0 && data == nullptr)) return kSerialTooLarge;
  if (length >= bufferSize - 11) return kSerialTooLarge;
  const int L = length + (header != nullptr ? 4 : 0);
  if (L > kMaxFramePayload) return kSerialTooLarge;  // the length field holds 16 bits
  uint8_t* f = h->send.data();
  f[0] = kHead;
  f[1] = h->busAddress != 0 ? h->busAddress : kPointToPoint;
  f[2] = static_cast<uint8_t>(command);
  f[3] = static_cast<uint8_t>(L);
  f[4] = static_cast<uint8_t>(L >> 8);
  size_t at = kHeadSize;
  if (header != nullptr) {
    f[at++] = static_cast<uint8_t>(header->session_id);
    f[at++] = static_cast<uint8_t>(header->session_id >> 8);
    f[at++] = static_cast<uint8_t>(header->reply_counter);
    f[at++] = static_cast<uint8_t>(header->reply_counter >> 8);
  }
  if (length > 0) std::memcpy(f + at, data, static_cast<size_t>(length));
  const uint16_t crc = crc16(f + 1, static_cast<size_t>(L) + 4);
  f[5 + L] = static_cast<uint8_t>(crc);
  f[6 + L] = static_cast<uint8_t>(crc >> 8);
  f[7 + L] = kTail;
  const size_t total = static_cast<size_t>(L) + 8;
  const int w = h->port.writeAll(f, total, h->timeoutMs);
  if (w < 0) {
    OVX_LOGE("serial: send of command %d failed (%d)\n", command & 0xFF, w);
    return w;
  }
  h->lastSent = total;
  if (h->dump() && !carriesCredential(command)) dumpBytes("command packet ---->", f, total);
  return w;
}

// The frame a read delivers: every frame for a point-to-point line; on a
// bus only those with our address, and not the echo of our own request.
bool ours(const DornLink* h, size_t total) {
  if (h->busAddress == 0) return true;
  if (h->recv[1] != h->busAddress) return false;
  return !(total == h->lastSent && std::memcmp(h->recv.data(), h->send.data(), total) == 0);
}

int readFrame(DornLink* h, int* command, unsigned char* buffer, int* length, int timeout) {
  if (h->port.stopRequested()) return 0;
  const TickTimer timer;
  LineInput& in = h->input;
  size_t noise = 0;
  auto noiseLog = [&] {
    if (noise > 0) OVX_LOGW("serial: %zu bytes of line noise skipped\n", noise);
  };
  for (;;) {
    int w = in.want(1, timer, timeout);
    if (w <= 0) {
      noiseLog();
      return w;
    }
    while (in.size() > 0 && in.data()[0] != kHead) {
      in.consume(1);
      ++noise;
    }
    if (in.size() == 0) continue;
    w = in.want(kHeadSize, timer, timeout);
    if (w < 0) return w;
    if (w == 0) {
      noiseLog();
      if (h->port.stopRequested()) return 0;
      OVX_LOGE("recv data len invalid expected[%d],actual[%d]\n", static_cast<int>(kHeadSize),
               static_cast<int>(in.size()));
      return kSerialBadFrame;
    }
    const size_t L = static_cast<size_t>(in.data()[3] | (in.data()[4] << 8));
    const size_t total = L + 8;
    if (h->dump())
      OVX_LOGD("read data len=%d,recvBufLen=%d\n", static_cast<int>(total),
               static_cast<int>(h->recv.size()));
    if (total > h->recv.size()) {
      noiseLog();
      OVX_LOGE("serial: announced frame of %zu bytes exceeds the %zu-byte receive buffer\n",
               total, h->recv.size());
      in.consume(1);
      return kSerialFrameTooLong;
    }
    size_t got = 0;
    w = in.take(h->recv.data(), total, timer, timeout, &got);
    if (w < 0) {
      OVX_LOGE("serial: line lost after %zu of %zu frame bytes\n", got, total);
      return w;
    }
    if (w == 0) {
      noiseLog();
      if (h->port.stopRequested()) return 0;
      OVX_LOGE("recv data len invalid expected[%d],actual[%d]\n", static_cast<int>(total),
               static_cast<int>(got));
      return kSerialBadFrame;
    }
    const uint8_t* f = h->recv.data();
    if (h->dump()) dumpBytes("response packet <----", f, total);
    const uint16_t stored = static_cast<uint16_t>(f[5 + L] | (f[6 + L] << 8));
    if (stored != crc16(f + 1, L + 4)) {
      noiseLog();
      OVX_LOGW("serial: frame with a wrong CRC\n");
      return kSerialBadCrc;
    }
    if (!ours(h, total)) continue;  // another device's frame, or our echo
    noiseLog();
    *command = f[2];
    if (h->dump())
      OVX_LOGD("cmd=%d,datasize=%d,Data buffer len=%d\n", *command, static_cast<int>(L), *length);
    if (*length >= static_cast<int>(L)) {
      if (L > 0 && buffer != nullptr) std::memcpy(buffer, f + kHeadSize, L);
      *length = static_cast<int>(L);
    } else if (*length > 0) {
      *length = kSerialPayloadTooLong;
    }
    return static_cast<int>(total);
  }
}

}  // namespace
}  // namespace ovx::serial

using ovx::serial::DornLink;

SERIAL_EXPORT void* EMBUDP_INIT(ST_COMM_PARAMS* params, const char* address, uint16_t /*port*/,
                                int speed) {
  return ovx::serial::init(params, address, speed);
}

SERIAL_EXPORT int EMBUDP_CLOSE(void* handle) {
  delete static_cast<DornLink*>(handle);
  return 1;
}

SERIAL_EXPORT int EMBUDP_SEND(void* handle, int command, const unsigned char* data, int length,
                              _SessionHdr_* header) {
  if (handle == nullptr) return ovx::serial::kSerialSendFailed;
  return ovx::serial::sendFrame(static_cast<DornLink*>(handle), command, data, length, header);
}

SERIAL_EXPORT int EMBUDP_READ(void* handle, int* command, unsigned char* buffer, int* length,
                              int timeout) {
  if (handle == nullptr || command == nullptr || length == nullptr) return 0;
  return ovx::serial::readFrame(static_cast<DornLink*>(handle), command, buffer, length, timeout);
}

SERIAL_EXPORT int EMBUDP_TERMINALREAD(void* handle) {
  if (handle != nullptr) static_cast<DornLink*>(handle)->port.requestStop();
  return 1;
}

SERIAL_EXPORT const char* EMBUDP_NAME(void* /*handle*/) { return ovx::serial::kLinkName; }

// Before every exchange: what an earlier exchange left on the line goes.
SERIAL_EXPORT void EMBUDP_FLUSH(void* handle) {
  if (handle == nullptr) return;
  auto* h = static_cast<DornLink*>(handle);
  h->input.clear();
  h->port.discardInput();
}

SERIAL_EXPORT int EMBUDP_ERROR(int /*reserved*/) { return ovx::serial::lastSerialError(); }
