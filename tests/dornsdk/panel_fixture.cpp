/*
 * Runs a simulated panel with two user rows and one open SDK connection for each test. The table
 * structure goes in before the rows that name its fields, and the simulator starts before the
 * connect because the port is known only then. Teardown goes the other way, so the disconnect
 * still finds a running panel.
 */
#include "panel_fixture.h"

#include "ovx/dorn.h"

namespace ovx::test {

const char kPanelTables[] =
    "user=1,Pin=i1,CardNo=i2,Password=s3,Name=s4\r\n"
    "card=2,CardNo=i1,Pin=i2\r\n"
    "accessrtlog=9,Time=t1,Pin=s2,CardNo=i3,DoorId=i4,EventType=i5,InOut=i6,Verified=i7";

void DornSdkPanelTest::SetUp() {
  std::string error;
  ASSERT_TRUE(sim.setTableStruct(kPanelTables, &error)) << error;
  ASSERT_TRUE(sim.addRow("user", "Pin=1\tCardNo=11\tPassword=\tName=Ann", &error)) << error;
  ASSERT_TRUE(sim.addRow("user", "Pin=2\tCardNo=22\tPassword=\tName=Bob", &error)) << error;
  sim::PanelSimOptions options;
  options.tcpPort = 0;
  ASSERT_TRUE(sim.start(options, &error)) << error;
  const std::string text =
      "protocol=TCP,address=127.0.0.1,port=" + std::to_string(sim.tcpPort()) + ",timeout=1000";
  handle_ = DornSDKConnect(text.c_str());
  ASSERT_NE(handle_, nullptr) << DornSDKLastError();
}

void DornSdkPanelTest::TearDown() {
  DornSDKDisconnect(handle_);
  sim.stop();
}

size_t DornSdkPanelTest::received(uint8_t command) const {
  size_t n = 0;
  for (const sim::PanelFrame& f : sim.frames())
    if (f.command == command) ++n;
  return n;
}

}  // namespace ovx::test
