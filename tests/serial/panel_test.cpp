// A panel session over a serial line, end to end: DornSDKConnect with
// protocol=RS232 or RS485 and the pseudo-terminal's path loads
// "libdnrscomm.so" by its file name from the library folder, reads the
// table structure and a table from the simulated panel on the other end;
// on RS-485 the frames carry the device id as bus address. Also the serial
// search library "libdnserial.so" carrying a session, and a line that the
// panel closes in the middle of an exchange.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "ovx/dorn.h"
#include "ovx/dorn_data.h"
#include "panel_serial.h"
#include "panel_sim.h"
#include "serial/serial_fixture.h"

namespace ovx::test::serial {
namespace {

const std::string kSample = std::string(OVX_SOURCE_DIR) + "/sim/panel/sample-panel.txt";

struct Bus {
  const char* name;
  const char* protocol;
  int deviceId;     // 0: none in the connection text
  uint8_t address;  // the panel's bus address (0: answers any)
};

// The sample panel serving the master end of a pseudo-terminal pair.
struct PanelOnLine {
  ::testing::AssertionResult start(uint8_t busAddress) {
    std::string error;
    if (!sim.loadDataFile(kSample, &error)) return ::testing::AssertionFailure() << error;
    if (!pty.ok()) return ::testing::AssertionFailure() << "no pseudo-terminal";
    sim::PanelSerialOptions o;
    o.fd = pty.releaseMaster();
    o.busAddress = busAddress;
    if (!serial.start(o, &error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
  }

  sim::PanelSim sim;
  PtyPair pty;
  sim::PanelSerial serial{sim};
};

class PanelSerialTest : public ::testing::TestWithParam<Bus>, protected PanelOnLine {
 protected:
  void SetUp() override { ASSERT_TRUE(start(GetParam().address)); }
  std::string connection() const {
    std::string text = std::string("protocol=") + GetParam().protocol + ",port=" + pty.path() +
                       ",baudrate=115200,timeout=3000";
    if (GetParam().deviceId != 0) text += ",deviceid=" + std::to_string(GetParam().deviceId);
    return text;
  }
};

INSTANTIATE_TEST_SUITE_P(Lines, PanelSerialTest,
                         ::testing::Values(Bus{"RS232", "RS232", 0, 0},
                                           Bus{"RS485", "RS485", 7, 7},
                                           Bus{"RS485DefaultId", "RS485", 0, 1}),
                         [](const ::testing::TestParamInfo<Bus>& p) { return p.param.name; });

TEST_P(PanelSerialTest, SessionReadsATableFromTheLibraryFolder) {
  void* h = DornSDKConnect(connection().c_str());
  ASSERT_NE(h, nullptr) << DornSDKLastError();
  // The engine took the library from the folder of libovx.so.
  const std::string beside = std::string(OVX_BINARY_DIR) + "/lib/libdnrscomm.so";
  void* loaded = dlopen(beside.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(loaded, nullptr) << "libdnrscomm.so was not loaded from " << beside;
  if (loaded != nullptr) dlclose(loaded);

  std::vector<char> buf(65536 + 1, '#');
  const int rows = DornSDKGetDeviceData(h, buf.data(), 65536, "user", "*", "", "");
  EXPECT_EQ(rows, static_cast<int>(sim.rowCount("user")));
  EXPECT_EQ(buf[65536], '#');
  const std::string text(buf.data());
  EXPECT_NE(text.find("Alice Martin"), std::string::npos) << text;
  EXPECT_EQ(DornSDKGetDeviceDataCount(h, "card", ""), static_cast<int>(sim.rowCount("card")));
  DornSDKDisconnect(h);

  // Every frame the panel served carried the bus address (0x01 on a
  // point-to-point line, the device id on a bus).
  EXPECT_GE(sim.frames().size(), 4u);
  const uint8_t expected = GetParam().address != 0 ? GetParam().address : 0x01;
  EXPECT_EQ(serial.addresses(), std::set<uint8_t>{expected});
}

TEST_P(PanelSerialTest, LineClosedByThePanelEndsTheRequestWithAnError) {
  void* h = DornSDKConnect(connection().c_str());
  ASSERT_NE(h, nullptr) << DornSDKLastError();
  sim.closeOnRequest(1);
  std::vector<char> buf(4096);
  const auto t = std::chrono::steady_clock::now();
  EXPECT_LT(DornSDKGetDeviceData(h, buf.data(), 4096, "user", "*", "", ""), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::seconds(10));
  EXPECT_TRUE(serial.ended());
  DornSDKDisconnect(h);
}

class PanelSerialOther : public ::testing::Test, protected PanelOnLine {};

TEST_F(PanelSerialOther, WrongBusAddressGetsNoAnswer) {
  ASSERT_TRUE(start(5));
  const std::string text = "protocol=RS485,deviceid=6,baudrate=115200,port=" + pty.path();
  EXPECT_EQ(DornSDKConnect(text.c_str()), nullptr);
  EXPECT_EQ(DornSDKLastError(), -2);
  // The panel heard the frames for device 6 and kept quiet.
  EXPECT_TRUE(sim.frames().empty());
  EXPECT_TRUE(serial.addresses().empty());
}

TEST_F(PanelSerialOther, SerialSearchLibraryCarriesASession) {
  ASSERT_TRUE(start(0));
  void* s = COMMDORN_INIT("libdnserial.so", pty.path().c_str(), 0, 57600, 0, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << COMMDORN_LASTERROR();
  COMMDORN_CLOSE(s);
  EXPECT_GE(sim.frames().size(), 2u);  // connect and disconnect
}

}  // namespace
}  // namespace ovx::test::serial
