// A panel simulator on loopback (TCP and UDP, OS-chosen ports) for the panel
// client's end-to-end tests, with helpers to open sessions and connections
// and to read back what the panel received.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dorn/dorn_commands.h"
#include "dorn/dorn_handle.h"
#include "dorn/dorn_session.h"
#include "ovx/dorn.h"
#include "panel_sim.h"
#include "support/log_capture.h"

namespace ovx::test {

using Bytes = std::vector<uint8_t>;
using sim::PanelFrame;
using sim::PanelLink;

constexpr int kRequestTimeout = 400;  // ms, exchanges and the connection's "timeout"
constexpr int kLinkTimeout = 400;     // ms, the sessions' "timeout" setting

// Table structure the simulated panel hands out (accessrtlog: kind 2).
extern const char kDornTestTables[];

class DornPanelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  uint16_t port(PanelLink link) const;
  // "protocol=TCP,address=127.0.0.1,port=N,timeout=T" (or UDP), plus `extra`.
  std::string connectionText(PanelLink link, const std::string& extra = "",
                             int timeout = kRequestTimeout) const;
  // COMMDORN_INIT on the registered module with a short link time-out.
  DornSession* openSession(PanelLink link, const char* password = nullptr);
  // Frames the panel received with this command, in order.
  std::vector<PanelFrame> received(uint8_t command) const;
  std::vector<uint8_t> receivedCommands() const;

  sim::PanelSim sim;
};

// A DornSDK handle on the simulated panel over TCP, frames cleared.
class DornHandleTest : public DornPanelTest {
 protected:
  void SetUp() override {
    DornPanelTest::SetUp();
    handle = DornSDKConnect(connectionText(PanelLink::Tcp).c_str());
    ASSERT_NE(handle, nullptr) << DornSDKLastError();
    sim.clearFrames();
  }
  void TearDown() override {
    DornSDKDisconnect(handle);
    DornPanelTest::TearDown();
  }
  // Data of the last frame received with this command (empty if none).
  Bytes lastRequest(uint8_t command) const {
    const auto frames = received(command);
    return frames.empty() ? Bytes{} : frames.back().data;
  }
  void* handle = nullptr;
};

Bytes textBytes(const std::string& s);
std::string repeatText(char c, size_t n);

// One exchange through the exported function; the reply text in *reply.
int exchange(void* session, uint16_t command, const std::string& request, std::string* reply,
             int capacity = 1024, int timeout = kRequestTimeout,
             uint16_t* replyCommand = nullptr);

}  // namespace ovx::test
