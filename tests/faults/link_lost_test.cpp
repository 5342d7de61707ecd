// A simulated device that closes its TCP link in the middle of an exchange:
// both engines end the exchange on the lost link within a fraction of the
// time-out, without sending the request again, and the next exchange on the
// dead link fails as quickly.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ovx/dorn.h"
#include "ovx/xembpro.h"
#include "panel_sim.h"
#include "runtime/log.h"
#include "runtime/strlist.h"
#include "terminal/terminal_sim.h"
#include "transport/comm_module.h"

namespace ovx::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeout = 5000;  // ms, link and exchange
constexpr uint16_t kPanelGetParam = 4;
constexpr int kPanelNoResponse = -2;
constexpr uint16_t kTerminalGetPinWidth = 69;
constexpr uint16_t kTerminalNotSent = 0xFFFD;  // the local "transport refused" code
constexpr long kQuickMs = 2000;  // well within one time-out

long msSince(Clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

const char kTables[] = "user=1,Pin=i1,CardNo=i2,Password=s3,Name=s4\n";

TEST(LinkLost, PanelClosingMidExchangeEndsItAtOnce) {
  setLogLevel(LogLevel::Error);
  sim::PanelSim panel;
  std::string error;
  ASSERT_TRUE(panel.setTableStruct(kTables, &error)) << error;
  panel.setParam("DeviceName", "Panel-Test");
  sim::PanelSimOptions options;
  options.tcpPort = 0;
  options.udpPort = 0;
  ASSERT_TRUE(panel.start(options, &error)) << error;
  StrList* settings = sl::create("=");
  sl::setValueInt(settings, "timeout", kTimeout);
  void* session =
      COMMDORN_INIT("tcpcomm", "127.0.0.1", panel.tcpPort(), 0, 0, settings, nullptr);
  ASSERT_NE(session, nullptr) << COMMDORN_LASTERROR();
  panel.clearFrames();
  panel.closeOnRequest(1);

  // The first exchange finds the link closed while it waits for the reply,
  // the second finds it gone when it sends.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string request = "DeviceName";
    unsigned char buf[256] = {};
    request.copy(reinterpret_cast<char*>(buf), request.size());
    unsigned short command = kPanelGetParam;
    int length = sizeof buf;
    const auto start = Clock::now();
    const int rc = COMMDORN_SENDCMD(session, &command, buf, &length,
                                    static_cast<int>(request.size()), kTimeout);
    const long took = msSince(start);
    EXPECT_EQ(rc, kPanelNoResponse);
    EXPECT_LT(took, kQuickMs) << "the lost link was waited out";
  }
  // The request went out once: no attempt was repeated on the dead link.
  size_t requests = 0;
  for (const auto& f : panel.frames()) requests += f.command == kPanelGetParam;
  EXPECT_EQ(requests, 1u);
  COMMDORN_CLOSE(session);
  panel.stop();
}

void ignoreEvent(int, int, int, intptr_t) {}

TEST(LinkLost, TerminalClosingMidExchangeEndsItAtOnce) {
  setLogLevel(LogLevel::Error);
  sim::TerminalSim terminal;
  sim::TerminalSimOptions options;
  options.tcpPort = 0;
  std::string error;
  ASSERT_TRUE(terminal.start(options, &error)) << error;
  void* h = XEMBPRO_INIT("tcpcomm.qdl", "127.0.0.1", terminal.tcpPort(), 0, ignoreEvent, 7, 0);
  ASSERT_NE(h, nullptr) << XEMBPRO_LASTERROR();
  terminal.clearPackets();
  terminal.closeOnRequest(1);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    uint16_t code = kTerminalGetPinWidth;
    unsigned char reply[8] = {};
    const auto start = Clock::now();
    const int rc = XEMBPRO_SENDCMD(h, &code, reply, sizeof reply, 0, kTimeout);
    const long took = msSince(start);
    EXPECT_EQ(rc, kCommLinkLost);
    EXPECT_EQ(code, kTerminalNotSent);
    EXPECT_LT(took, kQuickMs) << "the lost link was waited out";
  }
  size_t requests = 0;
  for (const auto& p : terminal.packets()) requests += p.command == kTerminalGetPinWidth;
  EXPECT_EQ(requests, 1u);
  XEMBPRO_CLOSE(h);
  terminal.stop();
}

}  // namespace
}  // namespace ovx::test
