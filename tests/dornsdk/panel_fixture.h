// A panel simulator on loopback TCP (OS-chosen port) with one connection
// handle open on it, for the library's own functions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dorn/dorn_handle.h"
#include "panel_sim.h"

namespace ovx::test {

// Table structure of the simulated panel (access-event layout: kind 2).
extern const char kPanelTables[];

class DornSdkPanelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  DornHandle* handle() const { return static_cast<DornHandle*>(handle_); }
  // Frames the panel received with this command.
  size_t received(uint8_t command) const;

  sim::PanelSim sim;
  void* handle_ = nullptr;
};

}  // namespace ovx::test
