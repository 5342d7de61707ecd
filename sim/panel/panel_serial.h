// The panel on a serial line: Dorn frames as they are, one client. With a
// bus address (RS-485) the panel answers only frames whose second byte
// carries it, and its replies carry it too; without one it answers every
// frame with the address the frame came with.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "panel_sim.h"
#include "sim_serial.h"

namespace ovx::sim {

using PanelSerialOptions = SerialServeOptions;

class PanelSerial {
 public:
  explicit PanelSerial(PanelSim& sim) : sim_(sim) {}
  ~PanelSerial() { stop(); }
  PanelSerial(const PanelSerial&) = delete;
  PanelSerial& operator=(const PanelSerial&) = delete;

  bool start(const PanelSerialOptions& options, std::string* error);
  void stop() { line_.stop(); }
  // The line hung up (the client's end closed, or the panel closed it).
  bool ended() const { return line_.ended(); }
  // The bus addresses (second frame bytes) of the frames the panel served.
  std::set<uint8_t> addresses() const;

 private:
  bool bytes(const uint8_t* data, size_t n);

  PanelSim& sim_;
  SerialLine line_;
  uint8_t busAddress_ = 0;
  mutable std::mutex seenMu_;
  std::set<uint8_t> seen_;
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ovx::sim
