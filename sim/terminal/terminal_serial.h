// The terminal on a serial line: packets in the serial framing
// (sim_serial.h), one client, realtime events included. With a bus address
// (RS-485) the terminal answers only frames that carry it; without one it
// answers every frame with the address the frame came with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim_serial.h"
#include "terminal_sim.h"

namespace ovx::sim {

using TerminalSerialOptions = SerialServeOptions;

class TerminalSerial {
 public:
  explicit TerminalSerial(TerminalSim& sim) : sim_(sim) {}
  ~TerminalSerial();
  TerminalSerial(const TerminalSerial&) = delete;
  TerminalSerial& operator=(const TerminalSerial&) = delete;

  bool start(const TerminalSerialOptions& options, std::string* error);
  void stop();
  // The line hung up (the client's end closed, or the terminal closed it).
  bool ended() const { return line_.ended(); }

 private:
  bool bytes(const uint8_t* data, size_t n);
  bool events();

  TerminalSim& sim_;
  SerialLine line_;
  SerialPacketReader reader_;
  uint8_t busAddress_ = 0;
  uint8_t replyAddress_ = 0;  // the address of the last request
  bool started_ = false;
};

}  // namespace ovx::sim
