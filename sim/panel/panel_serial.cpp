#include "panel_serial.h"

#include "panel_state.h"

namespace ovx::sim {

namespace {

constexpr int kSerialPeer = 300000;  // apart from TCP connections and UDP peers

// The reply goes back with the address the request carried.
Bytes addressed(Bytes frame, uint8_t address) {
  if (frame.size() < kFrameOverhead || frame[1] == address) return frame;
  frame[1] = address;
  const size_t len = frame.size() - kFrameOverhead;
  const uint16_t crc = panelCrc16(frame.data() + 1, len + 4);
  frame[5 + len] = static_cast<uint8_t>(crc);
  frame[6 + len] = static_cast<uint8_t>(crc >> 8);
  return frame;
}

// An addressed frame in its TCP form, still marked damaged when it was.
ParsedFrame normalised(const ParsedFrame& in) {
  ParsedFrame f = in;
  const size_t n = f.bytes.size();
  if (n < kFrameOverhead) return f;
  const size_t len = n - kFrameOverhead;
  const uint16_t crc = static_cast<uint16_t>(f.bytes[5 + len] | (f.bytes[6 + len] << 8));
  const bool intact = panelCrc16(f.bytes.data() + 1, len + 4) == crc && f.bytes[n - 1] == kFrameTail;
  f.bytes = addressed(std::move(f.bytes), 0x01);
  f.crcOk = intact;
  return f;
}

}  // namespace

struct PanelSerial::State {
  LinkState link;
  FrameReader reader;
};

bool PanelSerial::start(const PanelSerialOptions& options, std::string* error) {
  if (!line_.open(options, error)) return false;
  busAddress_ = options.busAddress;
  state_ = std::make_shared<State>();
  // Served as a stream link: the TCP frame limit and faults apply.
  state_->link.link = PanelLink::Tcp;
  state_->link.peer = kSerialPeer;
  SerialLoops loops;
  loops.bytes = [this](const uint8_t* data, size_t n) { return bytes(data, n); };
  return line_.start(std::move(loops), error);
}

std::set<uint8_t> PanelSerial::addresses() const {
  std::lock_guard<std::mutex> lock(seenMu_);
  return seen_;
}

bool PanelSerial::bytes(const uint8_t* data, size_t n) {
  PanelSim::Impl& impl = *sim_.impl_;
  state_->reader.feed(data, n);
  ParsedFrame f;
  while (state_->reader.next(&f)) {
    const uint8_t address = f.bytes.size() > 1 ? f.bytes[1] : 0x01;
    if (busAddress_ != 0 && address != busAddress_) continue;  // another device's frame
    {
      std::lock_guard<std::mutex> lock(seenMu_);
      seen_.insert(address);
    }
    // The panel checks frames as they travel on TCP (second byte 0x01): an
    // intact addressed frame is handed on in that form.
    if (address != 0x01) f = normalised(f);
    Outgoing o;
    {
      std::lock_guard<std::mutex> lock(impl.mu);
      o = impl.onFrame(state_->link, f);
    }
    if (o.close) return false;
    if (!o.send) continue;
    if (o.delayMs > 0 && line_.waitStop(o.delayMs)) return false;
    if (!o.stale.empty()) {
      const Bytes stale = addressed(o.stale, address);
      if (!line_.write(stale.data(), stale.size())) return false;
    }
    const Bytes frame = addressed(o.frame, address);
    if (!line_.write(frame.data(), frame.size())) return false;
  }
  return true;
}

}  // namespace ovx::sim
