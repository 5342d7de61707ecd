// Feeds fuzz bytes to the Dorn frame decoder in memory. Byte 0 is the
// caller's payload capacity (times 4), the rest one received frame, copied
// into an exact-size heap block so any read past it is caught. Checks:
// - the head check and the whole-frame decode agree on the length;
// - a decoded frame lies inside the bytes and encodes back to them exactly;
// - the payload handed to the caller never passes its capacity.
#include <cstdint>
#include <cstring>
#include <vector>

#include "transport/comm_module.h"
#include "transport/dorn_frame.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void checkDelivery(const ovx::DornFrameView& view, int capacity, ovx::NoRoomRule rule) {
  std::vector<unsigned char> area(static_cast<size_t>(capacity) + 1, 0xEE);
  unsigned char* buffer = capacity > 0 ? area.data() : nullptr;
  int length = capacity;
  ovx::deliverDornPayload(view, buffer, &length, rule);
  check(area[static_cast<size_t>(capacity)] == 0xEE);  // nothing past the capacity
  if (length >= 0) {
    check(length == capacity || length == view.payloadLength);
    if (length == view.payloadLength && length > 0)
      check(std::memcmp(area.data(), view.payload, static_cast<size_t>(length)) == 0);
  } else {
    check(length == ovx::kCommPayloadTooLong && capacity < view.payloadLength);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0x10000 + 9) return 0;
  const int capacity = data[0] * 4;
  const int n = static_cast<int>(size - 1);
  std::vector<uint8_t> frame(data + 1, data + size);
  const uint8_t* bytes = frame.data();

  ovx::DornFrameView view;
  const ovx::DornFrameStatus status = ovx::decodeDornFrame(bytes, n, &view);
  if (n >= ovx::kDornHeadSize) {
    int expected = -1;
    const ovx::DornFrameStatus head = ovx::checkDornHead(bytes, n, &expected);
    if (status == ovx::DornFrameStatus::Ok) check(head == ovx::DornFrameStatus::Ok && expected == n);
    if (head == ovx::DornFrameStatus::TooLong) check(status == ovx::DornFrameStatus::Short);
  } else {
    check(status == ovx::DornFrameStatus::Short);
  }
  if (status != ovx::DornFrameStatus::Ok) return 0;

  check(view.frameLength == n && view.payloadLength == n - ovx::kDornFrameOverhead);
  check(view.payload == bytes + ovx::kDornHeadSize);
  // Encoding the decoded command and payload gives the same bytes back.
  std::vector<uint8_t> again(static_cast<size_t>(view.payloadLength) + 12);
  const int len = ovx::encodeDornFrame(again.data(), static_cast<int>(again.size()), view.command,
                                       view.payload, view.payloadLength, nullptr);
  check(len == n && std::memcmp(again.data(), bytes, static_cast<size_t>(n)) == 0);
  checkDelivery(view, capacity, ovx::NoRoomRule::KeepLength);
  checkDelivery(view, capacity, ovx::NoRoomRule::ReportTooLong);
  return 0;
}
