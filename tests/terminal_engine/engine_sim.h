// Test helpers for the terminal engine against the simulated terminal: a
// terminal on loopback (TCP and UDP on OS-chosen ports, stopped with the
// object), connections opened through the exported functions, and views of
// what the terminal received.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ovx/xembpro.h"
#include "terminal/terminal_sim.h"

namespace ovx::test {

using Bytes = std::vector<uint8_t>;

class SimTerminal {
 public:
  explicit SimTerminal(bool search = false);
  ~SimTerminal();
  SimTerminal(const SimTerminal&) = delete;
  SimTerminal& operator=(const SimTerminal&) = delete;

  sim::TerminalSim& sim() { return sim_; }
  sim::TerminalSim* operator->() { return &sim_; }
  bool ok() const { return ok_; }
  uint16_t tcpPort() const { return sim_.tcpPort(); }
  uint16_t udpPort() const { return sim_.udpPort(); }

  // Packets of that command the terminal received, oldest first.
  std::vector<sim::TerminalPacket> received(uint16_t command) const;
  size_t count(uint16_t command) const { return received(command).size(); }

 private:
  sim::TerminalSim sim_;
  bool ok_ = false;
};

enum class Link { Tcp, Udp };
const char* linkLibrary(Link link);  // "tcpcomm.qdl" or "netlnk.qdl"
uint16_t linkPort(SimTerminal& t, Link link);
// Names of parameterised tests over both links.
std::string linkParamName(const ::testing::TestParamInfo<Link>& param);

void ignoreEvent(int userValue, int eventCode, int dataLength, intptr_t data);

// An open connection, closed with the object.
class Connection {
 public:
  Connection() = default;
  explicit Connection(void* h) : h_(h) {}
  ~Connection() { XEMBPRO_CLOSE(h_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  void* get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  void* h_ = nullptr;
};

void* openInit(SimTerminal& t, Link link, int password = 0);
void* openInitEx(SimTerminal& t, Link link, int password = 0, const char* phone = nullptr);

// A data set of n bytes with some structure (compresses) or none.
Bytes patternBytes(size_t n, uint32_t seed, bool compressible);

}  // namespace ovx::test
