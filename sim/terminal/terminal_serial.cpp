#include "terminal_serial.h"

#include "terminal_state.h"

namespace ovx::sim {

namespace {
constexpr int kSerialLink = 300000;  // apart from TCP connections and UDP peers
}

TerminalSerial::~TerminalSerial() { stop(); }

bool TerminalSerial::start(const TerminalSerialOptions& options, std::string* error) {
  if (!line_.open(options, error)) return false;
  busAddress_ = replyAddress_ = options.busAddress;
  SerialLoops loops;
  loops.bytes = [this](const uint8_t* data, size_t n) { return bytes(data, n); };
  loops.idle = [this] { return events(); };
  started_ = line_.start(std::move(loops), error);
  return started_;
}

void TerminalSerial::stop() {
  line_.stop();
  if (!started_) return;
  started_ = false;
  TerminalSim::Impl& impl = *sim_.impl_;
  std::lock_guard<std::mutex> lock(impl.mu);
  impl.dropLink(kSerialLink);
}

// Served as a stream link: the TCP faults (closing the link) apply, and a
// closed link is the line hung up.
bool TerminalSerial::bytes(const uint8_t* data, size_t n) {
  TerminalSim::Impl& impl = *sim_.impl_;
  reader_.feed(data, n);
  uint8_t address = 0;
  std::string packet;
  while (reader_.next(&address, &packet)) {
    if (busAddress_ != 0 && address != busAddress_) continue;  // another device's frame
    replyAddress_ = address;
    TermOut out;
    {
      std::lock_guard<std::mutex> lock(impl.mu);
      out = impl.handle(kSerialLink, TerminalLink::Tcp,
                        reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
    }
    if (out.delayMs > 0 && !out.packets.empty() && line_.waitStop(out.delayMs)) return false;
    std::string wire;
    for (const TermPacketOut& p : out.packets) {
      if (p.isSlice()) {
        // A data block: its header, then its bytes straight from the set.
        term::Bytes whole = p.whole();
        appendSerialFrame(&wire, address, whole.data(), whole.size());
      } else {
        appendSerialFrame(&wire, address, p.bytes.data(), p.bytes.size());
      }
      if (wire.size() >= 65536) {
        if (!line_.write(reinterpret_cast<const uint8_t*>(wire.data()), wire.size())) return false;
        wire.clear();
      }
    }
    if (!wire.empty() &&
        !line_.write(reinterpret_cast<const uint8_t*>(wire.data()), wire.size()))
      return false;
    if (out.closeAfter >= 0) return false;
  }
  return true;
}

bool TerminalSerial::events() {
  TerminalSim::Impl& impl = *sim_.impl_;
  std::vector<term::Bytes> queued;
  {
    std::lock_guard<std::mutex> lock(impl.mu);
    queued = impl.takeEvents(kSerialLink, TerminalLink::Tcp);
  }
  std::string wire;
  for (const auto& e : queued) appendSerialFrame(&wire, replyAddress_, e.data(), e.size());
  return wire.empty() || line_.write(reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
}

}  // namespace ovx::sim
