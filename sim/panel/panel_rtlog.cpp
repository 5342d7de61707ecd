// Realtime event records in the four layouts a panel may announce.
#include <algorithm>
#include <cstring>

#include "panel_state.h"

namespace ovx::sim {

namespace {

void putText(uint8_t* at, const std::string& text, size_t width) {
  std::memcpy(at, text.data(), std::min(text.size(), width));
}

void put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The four single bytes, first to fourth, then the device time.
void putTail(uint8_t* at, const RealtimeEvent& e) {
  at[0] = e.verified;
  at[1] = e.door;
  at[2] = e.event;
  at[3] = e.inOut;
  put32(at + 4, e.time);
}

}  // namespace

// 1 "realtimelog": 72 bytes; 2 "accessrtlog" and 3 "accessrtlog2": 36
// bytes (number and text swap places); 0: 16 bytes, two numbers.
Bytes encodeEvents(int kind, const std::vector<RealtimeEvent>& events) {
  const size_t size = kind == 1 ? 72 : (kind == 2 || kind == 3) ? 36 : 16;
  Bytes out(size * events.size(), 0);
  for (size_t i = 0; i < events.size(); ++i) {
    const RealtimeEvent& e = events[i];
    uint8_t* r = out.data() + i * size;
    switch (kind) {
      case 1:
        put32(r, e.number);
        putText(r + 4, e.text, 24);
        putTail(r + 28, e);
        r[36] = e.extraByte;
        put32(r + 40, static_cast<uint32_t>(e.extraNumber));
        putText(r + 44, e.extraText, 25);
        r[69] = e.extraByte2;
        break;
      case 2:
        put32(r, e.number);
        putText(r + 4, e.text, 24);
        putTail(r + 28, e);
        break;
      case 3:
        putText(r, e.text, 24);
        put32(r + 24, e.number);
        putTail(r + 28, e);
        break;
      default:
        put32(r, e.number);
        put32(r + 4, e.number2);
        putTail(r + 8, e);
        break;
    }
  }
  return out;
}

}  // namespace ovx::sim
