// Connection texts: which module or comm library each protocol picks, and
// with which address, port, speed, password and time-out.
#include <gtest/gtest.h>

#include "dorn/connection_text.h"
#include "ovx/dorn.h"
#include "transport/bt_module.h"
#include "transport/comm_registry.h"
#include "transport/udp_module.h"

namespace ovx::test {
namespace {

// One row of the table below. The address, port and speed fields hold what the target must
// contain, whichever key of the text the value came from, and registered separates a module found
// in the registry from a library file name.
struct Expect {
  const char* text;
  const char* library;
  bool registered;
  const char* address;
  int port;
  int speed;
  const char* password;  // null: none given
  int timeout;
};

// Fixes the defaults as well as the keys. A text without timeout gives 30000, and a serial text
// without baudrate gives 115200. For serial protocols the port key is a device path and lands in
// address, while the numeric port stays 0 for RS232 and takes the deviceid for RS485, or 1 when
// that is absent.
TEST(DornConnectionText, KeysByProtocol) {
  const Expect cases[] = {
      {"protocol=TCP,address=10.1.2.3,port=4370,timeout=5000", "tcpcomm", true, "10.1.2.3", 4370, 0,
       nullptr, 5000},
      {"protocol=TCP,Address=10.1.2.4,port=1,speed=9,passwd=77", "tcpcomm", true, "10.1.2.4", 1, 9,
       "77", 30000},
      {"protocol=UDP,address=a,Address=b,port=9", "udpcomm", true, "a", 9, 0, nullptr, 30000},
      {"protocol=TCP", "tcpcomm", true, "", 0, 0, nullptr, 30000},
      {"protocol=RS232,port=/dev/ttyS1,passwd=", "libdnrscomm.so", false, "/dev/ttyS1", 0, 115200,
       "", 30000},
      {"protocol=RS485,port=/dev/ttyS2,baudrate=9600,deviceid=7", "libdnrscomm.so", false,
       "/dev/ttyS2", 7, 9600, nullptr, 30000},
      {"protocol=RS485,port=/dev/ttyS2", "libdnrscomm.so", false, "/dev/ttyS2", 1, 115200, nullptr,
       30000},
      {"protocol=BLUETOOTH,address=00:11:22:33:44:55,passwd=pw", "dnbtcomm", true,
       "00:11:22:33:44:55", 0, 0, "pw", 30000},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.text);
    ConnectionTarget t;
    // ASSERT leaves the test at the first row that does not parse, so the fields of a half-filled
    // target are not compared.
    ASSERT_EQ(parseConnectionText(e.text, &t), ConnectionTextStatus::Ok);
    EXPECT_EQ(t.library, e.library);
    EXPECT_EQ(t.registered, e.registered);
    EXPECT_EQ(t.address, e.address);
    EXPECT_EQ(t.port, e.port);
    EXPECT_EQ(t.speed, e.speed);
    // An empty password still counts as given: "passwd=" must set hasPassword with an empty
    // string, while a text without the key must leave it false.
    EXPECT_EQ(t.hasPassword, e.password != nullptr);
    if (e.password != nullptr) {
      EXPECT_EQ(t.password, e.password);
    }
    EXPECT_EQ(t.timeout, e.timeout);
  }
}

TEST(DornConnectionText, UnregisteredBluetoothUsesItsCommLibrary) {
  // The registry outlives this test, so the module taken out here has to go back in before the
  // test can end.
  ASSERT_EQ(uninstallCommModule("BLUETOOTH"), 0);
  ConnectionTarget t;
  const ConnectionTextStatus status =
      parseConnectionText("protocol=BLUETOOTH,BTAddress=00:11:22:33:44:55,passwd=pw", &t);
  const ST_COMM_MODULE bt = btCommModule();
  // Reinstalled before the parse status is looked at. A failed ASSERT on the status returns at
  // once and would otherwise leave later tests without the Bluetooth module.
  ASSERT_EQ(installCommModule(&bt), 0);
  ASSERT_EQ(status, ConnectionTextStatus::Ok);
  EXPECT_FALSE(t.registered);
  EXPECT_EQ(t.library, "libdnbtcomm.so");
  EXPECT_EQ(t.address, "00:11:22:33:44:55");
  EXPECT_EQ(t.port, 0);
  EXPECT_EQ(t.password, "pw");
}

// With no registered module the parser falls back to a library file, and here the missing port
// becomes 4370. A registered protocol without a port keeps 0, as the bare TCP row above shows.
TEST(DornConnectionText, UnregisteredNetworkProtocolsUseCommLibraries) {
  ASSERT_EQ(uninstallCommModule("UDP"), 0);
  ConnectionTarget t;
  const ConnectionTextStatus status = parseConnectionText("protocol=UDP,ipaddress=10.0.0.9", &t);
  const ST_COMM_MODULE udp = udpCommModule();
  // As in the Bluetooth test, the module is put back first and the result judged afterwards.
  ASSERT_EQ(installCommModule(&udp), 0);
  ASSERT_EQ(status, ConnectionTextStatus::Ok);
  EXPECT_FALSE(t.registered);
  EXPECT_EQ(t.library, "libdnudpcomm.so");
  EXPECT_EQ(t.address, "10.0.0.9");
  EXPECT_EQ(t.port, 4370);
}

// Key and protocol names are matched with their case: "Protocol=" counts as no protocol at all,
// whereas "protocol=tcp" has the key but names an unknown protocol.
TEST(DornConnectionText, Refusals) {
  ConnectionTarget t;
  EXPECT_EQ(parseConnectionText(nullptr, &t), ConnectionTextStatus::NoText);
  EXPECT_EQ(parseConnectionText("", &t), ConnectionTextStatus::NoProtocol);
  EXPECT_EQ(parseConnectionText("address=1.2.3.4,port=1", &t), ConnectionTextStatus::NoProtocol);
  EXPECT_EQ(parseConnectionText("Protocol=TCP,address=1.2.3.4", &t), ConnectionTextStatus::NoProtocol);
  EXPECT_EQ(parseConnectionText("protocol=tcp,address=1.2.3.4", &t),
            ConnectionTextStatus::UnknownProtocol);
  EXPECT_EQ(parseConnectionText("protocol=USB", &t), ConnectionTextStatus::UnknownProtocol);
}

// RS232 is a protocol the parser accepts, so the refusal comes after parsing. The test relies on
// the serial comm library being absent where it runs.
TEST(DornConnectionText, CommLibraryThatIsNotThereGivesMinus201) {
  EXPECT_EQ(DornSDKConnect("protocol=RS232,port=/dev/null"), nullptr);
  EXPECT_EQ(DornSDKLastError(), -201);
}

}  // namespace
}  // namespace ovx::test
