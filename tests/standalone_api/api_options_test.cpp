// Options and device information against the terminal simulator: every
// device-information index written and read back, the scrambled values of
// protected options, the fixed-name getters and setters with their
// defaults, the PIN width, door state, storage counters and the clock.
#include <cstring>
#include <string>

#include "api_fixture.h"
#include "runtime/log.h"
#include "support/log_capture.h"
#include "attendance/att_pin2width.h"
#include "standalone/api/api_scramble.h"
#include "standalone/api/device_info_table.h"

namespace ovx::test {
namespace {

// Hex of a scrambled value -> its bytes.
std::vector<uint8_t> hexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A write's value, unscrambled when it went scrambled.
std::string sentValue(const std::string& write, const std::string& name) {
  const std::string value = write.substr(name.size() + 1);
  if (name[0] != '~') return value;
  std::string plain;
  EXPECT_TRUE(DecodeValue(value.c_str(), &plain)) << write;
  return plain;
}

// One index: the value written, the option text it becomes, the value read
// back from that text.
struct InfoCase {
  int index;
  int value;
  const char* text;
  int readBack;
};

class DeviceInfoTest : public ApiSimTest, public ::testing::WithParamInterface<Net> {
 protected:
  void checkRoundTrip(void* h, const InfoCase& c);
};

void DeviceInfoTest::checkRoundTrip(void* h, const InfoCase& c) {
  const std::string option = deviceInfoOption(c.index % 10000);
  SCOPED_TRACE(std::to_string(c.index) + " " + option);
  const size_t before = optionWrites().size();
  ASSERT_EQ(X_SetDeviceInfo(h, c.index, c.value), 1);
  const std::vector<std::string> after = optionWrites();
  ASSERT_EQ(after.size(), before + 1);
  const std::string& write = after.back();
  ASSERT_EQ(write.rfind(option + "=", 0), 0u) << write;
  EXPECT_EQ(sentValue(write, option), c.text) << write;
  EXPECT_EQ(sim.option(option), c.text);  // the simulator decoded it
  int got = -12345;
  ASSERT_EQ(X_GetDeviceInfo(h, c.index % 10000, &got), 1);
  EXPECT_EQ(got, c.readBack);
}

TEST_P(DeviceInfoTest, EveryIndexRoundTrips) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  std::vector<InfoCase> cases = {
      {3, 0, "69", 0},          {3, 2, "84", 2},           {3, 3, "76", 3},
      {3, 1, "83", 1},          {3, 9, "83", 1},           {10003, 0, "69", 0},
      {9, 0, "1200", 0},        {9, 3, "9600", 3},         {9, 6, "57600", 6},
      {9, 7, "115200", 7},      {9, -1, "115200", 7},      {23, 45, "65", 45},
      {23, 60, "70", 50},       {24, 5, "15", 5},          {25, -3, "0", 0},
      {25, 30, "50", 30},       {63, 12, "12", 12},        {62, 1000, "1000", 1000},
  };
  // Every other index: the decimal value both ways.
  for (int i = 2; i <= 69; ++i) {
    if (i == 3 || i == 9 || (i >= 10 && i <= 12) || (i >= 23 && i <= 25) || i == 65) continue;
    cases.push_back({i, 3 * i + 1, nullptr, 3 * i + 1});
  }
  for (InfoCase c : cases) {
    const std::string text = c.text != nullptr ? c.text : std::to_string(c.value);
    c.text = text.c_str();
    checkRoundTrip(h, c);
  }
}

// Every index and a spread of values against the simulator's own copy of
// the conversions, on both sides of the "Ver 5.04" threshold.
TEST_P(DeviceInfoTest, EveryIndexMatchesTheTerminalsConversions) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  for (bool before504 : {false, true}) {
    std::strcpy(api(h).firmwareVersion, before504 ? "Ver 5.02 20040112" : "Ver 5.04");
    for (int index = 2; index <= 69; ++index) {
      if (index >= 10 && index <= 12) continue;
      const std::string option = sim::TerminalSim::deviceInfoOption(index);
      ASSERT_FALSE(option.empty()) << index;
      for (int value : {-1, 0, 1, 2, 3, 6, 7, 9, 10, 29, 30, 45, 50, 51, 60, 70, 71, 1000}) {
        SCOPED_TRACE(option + " " + std::to_string(value) + (before504 ? " old" : ""));
        ASSERT_EQ(X_SetDeviceInfo(h, index, value), 1);
        const std::string want = sim::TerminalSim::deviceInfoText(index, value, before504);
        EXPECT_EQ(sim.option(option), want);
        if (index == 65) continue;  // write only
        int got = -12345;
        ASSERT_EQ(X_GetDeviceInfo(h, index, &got), 1);
        EXPECT_EQ(got, sim::TerminalSim::deviceInfoValue(index, want, before504));
      }
    }
  }
}

TEST_P(DeviceInfoTest, FixedAndReservedIndexes) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  sim.clearPackets();
  struct Get {
    int index, result, value;
  };
  for (const Get& g : {Get{1, 1, 500}, Get{10, 1, 0}, Get{11, 1, 0}, Get{12, 1, 1},
                       Get{65, 4, -7}, Get{0, 4, -7}, Get{70, 4, -7}, Get{9000, 4, -7},
                       Get{-7, 4, -7}}) {
    int v = -7;
    EXPECT_EQ(X_GetDeviceInfo(h, g.index, &v), g.result) << g.index;
    EXPECT_EQ(v, g.value) << g.index;
  }
  struct Set {
    int index, value, result;
  };
  for (const Set& s : {Set{1, 9, 1}, Set{10, 0, 1}, Set{10, 1, -100}, Set{11, 0, 1},
                       Set{11, 5, -100}, Set{12, 1, 1}, Set{12, 0, -100}, Set{10010, 0, 1},
                       Set{0, 1, 4}, Set{70, 1, 4}, Set{-3, 1, 4}})
    EXPECT_EQ(X_SetDeviceInfo(h, s.index, s.value), s.result) << s.index;
  EXPECT_TRUE(sim.packets().empty());  // none of these reach the terminal
  // Write only: CardKey is written, never read.
  EXPECT_EQ(X_SetDeviceInfo(h, 65, 77), 1);
  EXPECT_EQ(optionWrites(), std::vector<std::string>{"CardKey=77"});
  // An option the terminal does not have.
  int v = 0;
  EXPECT_EQ(X_GetDeviceInfo(h, 4, &v), -2);
  EXPECT_EQ(X_GetDeviceInfo(h, 4, nullptr), 4);
}

TEST_P(DeviceInfoTest, AddressesThroughAnIntAreRefusedWhereTheyDoNotFit) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  for (int index : {-1, -2, -3, -4}) {
    int v = -7;
    const int r = X_GetDeviceInfo(h, index, &v);
    if (sizeof(void*) > sizeof(int)) {
      EXPECT_EQ(r, -100) << index;
      EXPECT_EQ(v, 0) << index;
    } else {
      EXPECT_EQ(r, 4) << index;
      if (index == -3) {
        EXPECT_EQ(v, static_cast<int>(reinterpret_cast<intptr_t>(h)));
      }
    }
  }
  if (sizeof(void*) > sizeof(int)) {
    EXPECT_EQ(X_SetDeviceInfo(h, 8999, 0x1000), -100);
  }
}

TEST_P(DeviceInfoTest, ByNameClearDataAndTableRead) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  sim.setOption("IPAddress", "192.168.1.201");
  int buffer[25] = {};
  std::strcpy(reinterpret_cast<char*>(buffer), "IPAddress");
  EXPECT_EQ(X_GetDeviceInfo(h, 8999, buffer), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "IPAddress=192.168.1.201");
  std::strcpy(reinterpret_cast<char*>(buffer), "NoSuchOption");
  EXPECT_EQ(X_GetDeviceInfo(h, 8999, buffer), -2);

  int what = 0x0301;  // the low byte goes out
  EXPECT_EQ(X_GetDeviceInfo(h, -6, &what), 1);
  const auto clear = received(14);
  ASSERT_EQ(clear.size(), 1u);
  EXPECT_EQ(clear[0].data, std::vector<uint8_t>{0x01});

  for (uint16_t pin : {1, 2}) {
    sim::TerminalUser u;
    u.pin = pin;
    u.pin2 = pin;
    sim.addUser(u);
  }
  int table[256] = {};
  table[0] = 5;  // the user table
  table[1] = sizeof(table);
  EXPECT_EQ(X_GetDeviceInfo(h, -5, table), 1);
  EXPECT_EQ(table[0], 2 * 28);  // the set's byte count comes first
  int tooSmall[2] = {5, 0};
  EXPECT_EQ(X_GetDeviceInfo(h, -5, tooSmall), 4);
}

TEST_P(DeviceInfoTest, ProtectedValuesGoScrambled) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(api(h).hasOS, 0);  // network links read no "~OS"
  ASSERT_EQ(X_SetDeviceInfo(h, 63, 12), 1);
  const std::string write = optionWrites().back();
  ASSERT_EQ(write.rfind("~RFSLen=", 0), 0u);
  const std::string hex = write.substr(8);
  ASSERT_EQ(hex.size(), 6u) << write;
  for (char c : hex) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << write;
  const std::vector<uint8_t> b = hexBytes(hex);
  EXPECT_EQ(b[1], b[0] ^ '1');
  EXPECT_EQ(b[2], b[1] ^ '2');
  EXPECT_EQ(sim.option("~RFSLen"), "12");

  // Any protected option through X_SetSysOption; plain ones as they are.
  ASSERT_EQ(X_SetSysOption(h, "~ZKFPVersion", "10"), 1);
  EXPECT_EQ(sim.option("~ZKFPVersion"), "10");
  EXPECT_NE(optionWrites().back(), "~ZKFPVersion=10");
  ASSERT_EQ(X_SetSysOption(h, "Plain", "a=b"), 1);
  EXPECT_EQ(optionWrites().back(), "Plain=a=b");
  EXPECT_EQ(X_SetSysOption(h, "", "x"), 4);
  EXPECT_EQ(X_SetSysOption(h, nullptr, "x"), 4);

  // A terminal with an OS takes protected values as they are.
  api(h).hasOS = 1;
  ASSERT_EQ(X_SetDeviceInfo(h, 64, 3), 1);
  EXPECT_EQ(optionWrites().back(), "~RFFPC=3");
}

TEST(Scramble, RoundTripsAndRejectsBadText) {
  for (const char* v : {"", "1", "12", "hello world", "\x7f\x01~"}) {
    for (int seed : {0, 8, 0xF8}) {
      const std::string s = scrambleValue(v, static_cast<uint8_t>(seed));
      EXPECT_EQ(s.size(), 2 * (std::strlen(v) + 1));
      std::string back;
      ASSERT_TRUE(DecodeValue(s.c_str(), &back));
      EXPECT_EQ(back, v);
    }
  }
  EXPECT_EQ(scrambleValue("12", 0x40), "407143");
  std::string out;
  EXPECT_FALSE(DecodeValue("123", &out));
  EXPECT_FALSE(DecodeValue("1G", &out));
  EXPECT_FALSE(DecodeValue("", &out));
  EXPECT_FALSE(DecodeValue(nullptr, &out));
}

INSTANTIATE_TEST_SUITE_P(Links, DeviceInfoTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

TEST(Thresholds, ConversionsBothWays) {
  struct Case {
    int x, calc, calcNew;
  };
  for (const Case& c : {Case{-5, 0, 0}, Case{0, 0, 0}, Case{9, 27, 3}, Case{10, 30, 3},
                        Case{29, 49, 9}, Case{30, 50, 10}, Case{50, 70, 30}, Case{51, 70, 31},
                        Case{70, 70, 50}, Case{71, 70, 50}}) {
    EXPECT_EQ(CalcThreshold(c.x), c.calc) << c.x;
    EXPECT_EQ(CalcNewThreshold(c.x), c.calcNew) << c.x;
  }
}

TEST(Thresholds, OldFirmwareShiftsByTwenty) {
  TerminalApi old;
  std::strcpy(old.firmwareVersion, "Ver 5.02 20040112");
  EXPECT_EQ(deviceInfoToText(old, 23, 45), "65");
  EXPECT_EQ(deviceInfoToText(old, 24, 60), "80");
  EXPECT_EQ(deviceInfoFromText(old, 25, "80"), 60);
  TerminalApi current;
  EXPECT_EQ(deviceInfoToText(current, 24, 60), "70");
  EXPECT_EQ(deviceInfoFromText(current, 25, "80"), 50);
}

// --- Fixed names ---

class FixedNameTest : public ApiSimTest, public ::testing::WithParamInterface<Net> {};

TEST_P(FixedNameTest, TextGettersAndTheirDefaults) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  using Getter = int (*)(void*, char*);
  struct Case {
    Getter get;
    const char* option;
    const char* refused;  // nullptr: a refusal is -2
  };
  const Case cases[] = {
      {X_GetSerialNumber, "~SerialNumber", "0"}, {X_GetProductName, "~DeviceName", "Punchwell I"},
      {X_GetVendor, "~OEMVendor", "Harlowen Inc."}, {X_GetSensorSN, "GUID", ""},
      {X_GetWiegandFmt, "WiegandFmt", ""},        {X_ReadCustData, "~CustData", ""},
      {X_GetIPAddress, "IPAddress", nullptr},
  };
  for (const Case& c : cases) {
    char text[100];
    std::memset(text, 'x', sizeof(text));
    const int r = c.get(h, text);
    if (c.refused != nullptr) {
      EXPECT_EQ(r, 1) << c.option;
      EXPECT_STREQ(text, c.refused) << c.option;
    } else {
      EXPECT_EQ(r, -2) << c.option;
    }
    sim.setOption(c.option, std::string("v-") + c.option);
    EXPECT_EQ(c.get(h, text), 1) << c.option;
    EXPECT_EQ(std::string(text), std::string("v-") + c.option);
    EXPECT_EQ(c.get(h, nullptr), 4) << c.option;
  }
  // The string table: index 1 only.
  sim.setOption("~ProductTime", "2014-03-05 10:11:12");
  char text[100];
  EXPECT_EQ(X_GetDeviceStrInfo(h, 1, text), 1);
  EXPECT_STREQ(text, "2014-03-05 10:11:12");
  EXPECT_EQ(X_GetDeviceStrInfo(h, 2, text), 4);
  // Any option.
  char value[1024];
  EXPECT_EQ(X_GetSysOption(h, "~ProductTime", value), 1);
  EXPECT_STREQ(value, "2014-03-05 10:11:12");
  EXPECT_EQ(X_GetSysOption(h, "Absent", value), -2);
}

TEST_P(FixedNameTest, NumberGetters) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  sim.setOption("Language", "9");
  sim.setOption("UDPPort", "70001");
  sim.setOption("DeviceID", "12");
  sim.setOption("~LockFunOn", "3");
  int n = 0;
  EXPECT_EQ(X_GetLanguage(h, &n), 1);
  EXPECT_EQ(n, 9);
  EXPECT_EQ(X_GetACFun(h, &n), 1);
  EXPECT_EQ(n, 3);
  uint16_t s = 0;
  EXPECT_EQ(X_GetDevicePort(h, &s), 1);
  EXPECT_EQ(s, 70001 & 0xFFFF);
  EXPECT_EQ(X_GetDeviceNumber(h, &s), 1);
  EXPECT_EQ(s, 12);
  EXPECT_EQ(X_GetLanguage(h, nullptr), 4);
  sim.setOption("Language", "");
  EXPECT_EQ(X_GetLanguage(h, &n), 1);
  EXPECT_EQ(n, 0);
}

TEST_P(FixedNameTest, Setters) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(X_SetLanguage(h, 7), 1);
  EXPECT_EQ(X_SetIPAddress(h, "10.0.0.9"), 1);
  EXPECT_EQ(X_SetDevicePort(h, 0x12345), 1);
  EXPECT_EQ(X_SetDeviceNumber(h, 70000), 1);
  EXPECT_EQ(X_SetWiegandFmt(h, "26"), 1);
  EXPECT_EQ(X_WriteCustData(h, "hello"), 1);
  EXPECT_EQ(optionWrites(),
            (std::vector<std::string>{"Language=7", "IPAddress=10.0.0.9", "UDPPort=9029",
                                      "DeviceID=4464", "WiegandFmt=26", "~CustData=hello"}));
  // name=value must fit the 100-byte request with its zero.
  const std::string fits(100 - 1 - std::strlen("IPAddress="), 'a');
  EXPECT_EQ(X_SetIPAddress(h, fits.c_str()), 1);
  EXPECT_EQ(X_SetIPAddress(h, (fits + "a").c_str()), 4);
  EXPECT_EQ(optionWrites().size(), 7u);
  EXPECT_EQ(X_SetIPAddress(h, nullptr), 4);
  // The new communication key: later connects must give it. The write is
  // not dumped (the other option writes are), so the key never reaches the log.
  {
    test::LogCapture log;
    setLogLevel(LogLevel::Debug);
    EXPECT_EQ(X_SetLanguage(h, 8), 1);
    EXPECT_EQ(X_SetDeviceCommPwd(h, 4242), 1);
    setLogLevel(LogLevel::Info);
    EXPECT_TRUE(log.contains("Language=8") || log.contains("4c 61 6e 67")) << "option writes are dumped";
    for (const char* secret : {"4242", "COMKey", "34 32 34 32", "43 4f 4d 4b"}) {
      SCOPED_TRACE(secret);
      EXPECT_FALSE(log.contains(secret));
    }
  }
  EXPECT_EQ(optionWrites().back(), "COMKey=4242");
  EXPECT_EQ(connect(GetParam(), 0), nullptr);
  EXPECT_NE(connect(GetParam(), 4242), nullptr);
}

TEST_P(FixedNameTest, CardFunction) {
  struct Case {
    const char* onlyRf;  // nullptr: option absent
    const char* rfCard;
    int result, fun;
  };
  for (const Case& c : {Case{"1", "0", 1, 1}, Case{"0", "1", 1, 2}, Case{nullptr, "1", 1, 2},
                        Case{nullptr, "0", 1, 0}, Case{"0", "7", 1, 0},
                        Case{nullptr, nullptr, -2, -9}}) {
    sim::TerminalSim terminal;  // a terminal of its own per case
    sim::TerminalSimOptions o;
    o.udpPort = 0;
    std::string error;
    ASSERT_TRUE(terminal.start(o, &error)) << error;
    if (c.onlyRf != nullptr) terminal.setOption("~IsOnlyRFMachine", c.onlyRf);
    if (c.rfCard != nullptr) terminal.setOption("~RFCardOn", c.rfCard);
    void* g = track(GetParam() == Net::Tcp
                        ? X_Connect_NETEX("127.0.0.1", terminal.tcpPort(), ignoreEvent, 0, 0)
                        : X_Connect_NET("127.0.0.1", terminal.udpPort(), ignoreEvent, 0, 0));
    ASSERT_NE(g, nullptr);
    int fun = -9;
    EXPECT_EQ(X_GetCardFun(g, &fun), c.result);
    EXPECT_EQ(fun, c.fun);
    EXPECT_EQ(X_Close(g), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Links, FixedNameTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

// --- PIN width, door, counters, clock ---

class DeviceStateTest : public ApiSimTest, public ::testing::WithParamInterface<Net> {};

TEST_P(DeviceStateTest, PinWidth) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(api(h).pinWidth, 0);
  sim.setPinWidth(9);
  int w = 0;
  EXPECT_EQ(X_GetPINWidth(h, &w), 1);
  EXPECT_EQ(w, 9);
  EXPECT_EQ(api(h).pinWidth, 9);
  EXPECT_EQ(att::pin2Width(), 9);
  const auto asked = received(69);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].data, std::vector<uint8_t>({0, 0}));

  // A terminal that does not know the command: ten tries, then width 5.
  sim.clearPackets();
  sim.ackUnknown(69);
  w = 0;
  EXPECT_EQ(X_GetPINWidth(h, &w), 1);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(api(h).pinWidth, 9);
  EXPECT_EQ(received(69).size(), 10u);
  sim.ackUnknown(69, false);

  // Unanswered: -2 (no waiting: time-out 0).
  ASSERT_EQ(X_SetCommuTimeOut(h, 0), 1);
  sim.dropReplies(1000, 69);
  EXPECT_EQ(X_GetPINWidth(h, &w), -2);
  EXPECT_EQ(w, 5);
  att::setPin2Width(5);
}

TEST_P(DeviceStateTest, DoorState) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  for (int8_t door : {0, 1, -3, 127}) {
    sim.setDoorState(door);
    int state = 99;
    EXPECT_EQ(X_GetDoorState(h, &state), 1);
    EXPECT_EQ(state, door);  // the reply byte, signed
  }
  EXPECT_EQ(received(75).size(), 4u);
  EXPECT_TRUE(received(75)[0].data.empty());
  sim.ackError(75, 1);
  int state = 99;
  EXPECT_EQ(X_GetDoorState(h, &state), -2);
  EXPECT_EQ(state, 99);
}

// Every status item against the simulator's own copy of the item -> word
// map, on a terminal that answers all fifty words and on a large-block one
// that is asked for the one word by position.
TEST_P(DeviceStateTest, EveryStorageCounterItem) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  for (int p = 0; p < 50; ++p) sim.setStorageCounter(p, 1000u + static_cast<uint32_t>(p));
  for (int large : {0, 1}) {
    api(h).largeBlockDevice = large;
    for (int item = 1; item <= 22; ++item) {
      const int position = sim::TerminalSim::storageCounterPosition(item);
      ASSERT_GE(position, 0) << item;
      sim.clearPackets();
      int door = 0;
      // Another command between two counter reads: the engine serves
      // back-to-back counter reads from its copy of the last reply.
      ASSERT_EQ(X_GetDoorState(h, &door), 1);
      int v = -1;
      EXPECT_EQ(X_GetDeviceStatus(h, item, &v), 1) << item;
      EXPECT_EQ(v, 1000 + position) << "item " << item << " large " << large;
      const auto asked = received(50);
      ASSERT_EQ(asked.size(), 1u);
      if (large != 0) {
        EXPECT_EQ(asked[0].data, std::vector<uint8_t>({static_cast<uint8_t>(position), 0, 0, 0}));
      } else {
        EXPECT_TRUE(asked[0].data.empty());
      }
    }
  }
  for (int item : {0, 23, 25, 26, -1}) {
    int v = -7;
    EXPECT_EQ(X_GetDeviceStatus(h, item, &v), 4) << item;
    EXPECT_EQ(v, -7);
  }
  int door = 0;
  ASSERT_EQ(X_GetDoorState(h, &door), 1);
  sim.ackError(50, 1);
  int v = -7;
  EXPECT_EQ(X_GetDeviceStatus(h, 1, &v), -2);
  EXPECT_EQ(v, -7);
}

TEST_P(DeviceStateTest, ClassAnswers) {
  sim.setOption("~Platform", "ZX_TFT");
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  int v = -1;
  EXPECT_EQ(X_IsTFTMachine(h, &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(X_GetKeyOptions(h, &v), 1);
  EXPECT_EQ(v, api(h).fpAlgorithmVersion);
  EXPECT_EQ(X_IsTFTMachine(h, nullptr), 4);
}

uint32_t refDeviceTime(int y, int mo, int d, int h, int mi, int s) {
  return static_cast<uint32_t>((((y % 100) * 12 + (mo - 1)) * 31 + (d - 1)) * 86400 + h * 3600 +
                               mi * 60 + s);
}

TEST_P(DeviceStateTest, ClockSetAndReadBack) {
  void* h = connect(GetParam());
  ASSERT_NE(h, nullptr);
  sim.setClock(refDeviceTime(2030, 12, 31, 23, 59, 58));
  int y, mo, d, hh, mi, s;
  EXPECT_EQ(X_GetTime(h, &y, &mo, &d, &hh, &mi, &s), 1);
  EXPECT_EQ(std::vector<int>({y, mo, d, hh, mi, s}), std::vector<int>({2030, 12, 31, 23, 59, 58}));

  EXPECT_EQ(X_SetTime(h, 2026, 5, 17, 13, 45, 30), 1);
  const auto set = received(202);
  ASSERT_EQ(set.size(), 1u);
  const uint32_t want = refDeviceTime(2026, 5, 17, 13, 45, 30);
  EXPECT_EQ(set[0].data, std::vector<uint8_t>({static_cast<uint8_t>(want),
                                               static_cast<uint8_t>(want >> 8),
                                               static_cast<uint8_t>(want >> 16),
                                               static_cast<uint8_t>(want >> 24)}));
  EXPECT_EQ(X_GetTime(h, &y, &mo, &d, &hh, &mi, &s), 1);
  EXPECT_EQ(std::vector<int>({y, mo, d, hh, mi, s}), std::vector<int>({2026, 5, 17, 13, 45, 30}));
  EXPECT_EQ(X_GetTime(h, &y, &mo, nullptr, &hh, &mi, &s), 4);
}

INSTANTIATE_TEST_SUITE_P(Links, DeviceStateTest, ::testing::Values(Net::Tcp, Net::Udp), netName);

}  // namespace
}  // namespace ovx::test
