// A panel simulator (TCP, the sample panel's data) and a terminal simulator
// (TCP and UDP) on loopback, and the unified handles a test opens on them.
// Handles a test leaves open are freed at tear-down (freeing a freed
// handle is refused harmlessly).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ovx/unified.h"
#include "panel_sim.h"
#include "terminal_sim.h"

namespace ovx::test {

// Panel command codes the tests look for.
enum : uint8_t { kPanelSetParam = 3, kPanelGetParam = 4, kPanelControl = 5,
                 kPanelTableStruct = 6, kPanelRtLog = 11, kPanelAck = 200, kPanelError = 201 };
// Terminal command codes.
enum : uint16_t { kTermOptionRead = 11, kTermOptionWrite = 12, kTermUnlock = 31,
                  kTermDoorState = 75, kTermConnect = 1000, kTermRestart = 1004 };

class UnifiedTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Connection texts for the simulators; `extra` is appended as it is.
  std::string panelText(const std::string& extra = "") const;
  std::string terminalText(const std::string& protocol = "TCP", const std::string& extra = "") const;

  // OvxConnect with `kind`; the handle is tracked. *kindOut gets the kind
  // after the call.
  void* connect(int kind, const std::string& text, int* kindOut = nullptr);
  void* connectPanel() { return connect(OVX_DEVICE_PANEL, panelText()); }
  void* connectTerminal() { return connect(OVX_DEVICE_TERMINAL, terminalText()); }

  // Frames the panel received with `command`; packets the terminal received
  // with `command` (not counting searches).
  std::vector<sim::PanelFrame> panelFrames(uint8_t command) const;
  std::vector<sim::TerminalPacket> terminalPackets(uint16_t command) const;
  // The text of a request payload, up to its first zero byte.
  static std::string textOf(const std::vector<uint8_t>& data);

  sim::PanelSim panel;
  sim::TerminalSim terminal;
  std::vector<void*> handles;
};

}  // namespace ovx::test
