// A terminal simulator on loopback TCP and UDP and the terminal API's
// handles to it. Handles a test leaves open are closed at tear-down (a
// second close of a closed handle is harmless: it answers -1).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ovx/terminal_api.h"
#include "standalone/api/terminal_api.h"
#include "terminal_sim.h"

namespace ovx::test {

enum class Net { Tcp, Udp };

std::string netName(const ::testing::TestParamInfo<Net>& info);

void ignoreEvent(int, int, int, intptr_t);

class ApiSimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // X_Connect_NETEX (TCP) or X_Connect_NET (UDP) to the simulator.
  void* connect(Net net, int password = 0);
  void* track(void* handle);
  // The object behind a live handle (the handle is its address).
  static TerminalApi& api(void* handle) { return *static_cast<TerminalApi*>(handle); }

  std::vector<sim::TerminalPacket> received(uint16_t command) const;
  // Texts of the option reads (names) and writes (name=value) received.
  std::vector<std::string> optionReads() const;
  std::vector<std::string> optionWrites() const;

  sim::TerminalSim sim;
  std::vector<void*> handles;
};

// ApiSimTest over either network link.
class ApiNetTest : public ApiSimTest, public ::testing::WithParamInterface<Net> {
 protected:
  void* open() { return connect(GetParam()); }
};

}  // namespace ovx::test
