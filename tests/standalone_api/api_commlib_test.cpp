// Serial, USB and relayed links through the stand-in comm libraries loaded
// by file name (they carry packets to the terminal simulator over loopback
// UDP and record what they were given): names, addresses, speeds, time-outs
// and block sizes, the version and option reads of serial and USB links,
// the baud-rate edge cases and dial numbers.
#include <dlfcn.h>

#include <string>

#include "api_fixture.h"
#include "support/log_capture.h"
#include "standalone/engine/handle_header.h"

namespace ovx::test {
namespace {

// One stand-in library, held open by the test so its record outlives the
// engine's load and unload.
class CommLib {
 public:
  explicit CommLib(const char* file) : handle_(dlopen(file, RTLD_NOW)) {
    EXPECT_NE(handle_, nullptr) << file << ": " << dlerror();
    if (handle_ == nullptr) return;
    setPeer_ = reinterpret_cast<void (*)(int)>(dlsym(handle_, "api_commlib_set_peer"));
    reset_ = reinterpret_cast<void (*)()>(dlsym(handle_, "api_commlib_reset"));
    inits_ = reinterpret_cast<int (*)()>(dlsym(handle_, "api_commlib_inits"));
    openLinks_ = reinterpret_cast<int (*)()>(dlsym(handle_, "api_commlib_open_links"));
    lastInit_ =
        reinterpret_cast<void (*)(int*, char*, int)>(dlsym(handle_, "api_commlib_last_init"));
    modem_ = reinterpret_cast<void (*)(char*, int)>(dlsym(handle_, "api_commlib_modem_texts"));
    reset_();
  }
  ~CommLib() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  bool loaded() const { return handle_ != nullptr; }
  void setPeer(int port) { setPeer_(port); }
  int inits() { return inits_(); }
  int openLinks() { return openLinks_(); }
  struct Init {
    int port, speed, packageSize, timeout, flags;
    std::string address;
  };
  Init lastInit() {
    int f[5];
    char address[64];
    lastInit_(f, address, sizeof(address));
    return Init{f[0], f[1], f[2], f[3], f[4], address};
  }
  std::string modemTexts() {
    char out[512];
    modem_(out, sizeof(out));
    return out;
  }

 private:
  void* handle_;
  void (*setPeer_)(int) = nullptr;
  void (*reset_)() = nullptr;
  int (*inits_)() = nullptr;
  int (*openLinks_)() = nullptr;
  void (*lastInit_)(int*, char*, int) = nullptr;
  void (*modem_)(char*, int) = nullptr;
};

class CommLibTest : public ApiSimTest {
 protected:
  void SetUp() override {
    ApiSimTest::SetUp();
    sim.setFirmwareVersion("Ver 6.60 Apr 28 2015");
    for (CommLib* l : {&serial, &usb, &plainUsb, &peer}) {
      ASSERT_TRUE(l->loaded());
      l->setPeer(sim.udpPort());
    }
  }
  CommLib serial{"serport.qdl"}, usb{"usbport.qdl"}, plainUsb{"usbplain.qdl"},
      peer{"peerport.qdl"};
};

struct BaudCase {
  int baud;
  uint32_t commandMs, dataMs;
};

class SerialBaudTest : public CommLibTest, public ::testing::WithParamInterface<BaudCase> {};

TEST_P(SerialBaudTest, TimeOutsFollowTheRate) {
  const BaudCase& c = GetParam();
  void* h = track(X_Connect_COM("COM2", 3, c.baud, ignoreEvent, 5, 0, nullptr));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(api(h).commandTimeoutMs, c.commandMs);
  EXPECT_EQ(api(h).dataTimeoutMs, c.dataMs);
  EXPECT_EQ(api(h).blockSize, 4096u);
  const CommLib::Init init = serial.lastInit();
  EXPECT_EQ(init.address, "COM2");
  EXPECT_EQ(init.port, 3);
  EXPECT_EQ(init.speed, c.baud);
  EXPECT_EQ(init.packageSize, 5120);
  EXPECT_EQ(init.timeout, 10000);
  EXPECT_EQ(api(h).engine->replyBufferSize, 1032);
  EXPECT_EQ(X_Close(h), 1);
  EXPECT_EQ(serial.openLinks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, SerialBaudTest,
                         ::testing::Values(BaudCase{9600, 12000, 12000},
                                           BaudCase{19200, 10000, 10000},
                                           BaudCase{38400, 8000, 8000},
                                           BaudCase{57600, 6000, 6000},
                                           BaudCase{115200, 5000, 5000},
                                           BaudCase{12345, 18662, 27993},
                                           BaudCase{230400, 1000, 1500}));

TEST_F(CommLibTest, BaudZeroOpensNothing) {
  EXPECT_EQ(X_Connect_COM("COM1", 1, 0, ignoreEvent, 0, 0, nullptr), nullptr);
  EXPECT_EQ(X_Connect_COM("COM1", 1, -9600, ignoreEvent, 0, 0, nullptr), nullptr);
  EXPECT_EQ(serial.inits(), 0);
  EXPECT_TRUE(sim.packets().empty());
}

TEST_F(CommLibTest, DialNumbers) {
  // Longer than its 20-byte field: refused before anything opens.
  EXPECT_EQ(X_Connect_COM("COM1", 1, 9600, ignoreEvent, 0, 0, "12345678901234567890"), nullptr);
  EXPECT_EQ(serial.inits(), 0);
  // Within the field but longer than the engine's 16 characters: the
  // engine refuses it before opening the link.
  EXPECT_EQ(X_Connect_COM("COM1", 1, 9600, ignoreEvent, 0, 0, "1234567890123456789"), nullptr);
  EXPECT_EQ(serial.inits(), 0);
  // A number opens the link for a dial-up: the modem is addressed first (a
  // direct link never is). The engine's modem dialogue reads no more than
  // the command's own length, so it sees no "OK" after the echo and the
  // connect ends there, with the line released.
  EXPECT_EQ(X_Connect_COM("COM1", 1, 9600, ignoreEvent, 0, 0, "5551234"), nullptr);
  EXPECT_EQ(X_LastError(), -5);
  EXPECT_EQ(serial.inits(), 1);
  EXPECT_EQ(serial.modemTexts().rfind("AT\r|", 0), 0u);
  EXPECT_EQ(serial.openLinks(), 0);
  EXPECT_TRUE(sim.packets().empty());
  // An empty number is a direct link.
  void* h = track(X_Connect_COM("COM1", 1, 9600, ignoreEvent, 0, 0, ""));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(api(h).dialNumberPresent, 0);
  EXPECT_EQ(serial.modemTexts(), "AT\r|");  // nothing more went to the modem
}

// The version and options a serial or USB connect reads, and what it
// derives from them.
struct ClassCase {
  const char* firmware;
  const char* os;        // nullptr: option absent
  const char* extend;    // "~ExtendFmt"
  const char* platform;  // "~Platform"
  const char* algorithm;  // "~XQFPVersion"
  const char* normalised;
  int hasOS, extendFormat, isTFT, newNonTFT, fpAlgorithm;
  bool registersEvents;
};

class SerialClassTest : public CommLibTest, public ::testing::WithParamInterface<ClassCase> {};

void setOrLeave(sim::TerminalSim& sim, const char* name, const char* value) {
  if (value != nullptr) sim.setOption(name, value);
}

TEST_P(SerialClassTest, VersionAndOptionsSetTheClass) {
  const ClassCase& c = GetParam();
  sim.setFirmwareVersion(c.firmware);
  setOrLeave(sim, "~OS", c.os);
  setOrLeave(sim, "~ExtendFmt", c.extend);
  setOrLeave(sim, "~Platform", c.platform);
  setOrLeave(sim, "~XQFPVersion", c.algorithm);
  for (int link = 0; link < 3; ++link) {
    sim.clearPackets();
    void* h = link == 0   ? X_Connect_COM("COM1", 1, 115200, ignoreEvent, 0, 0, nullptr)
              : link == 1 ? X_Connect_USB(2, ignoreEvent, 0, 0)
                          : X_Connect_USB_STD(2, ignoreEvent, 0, 0);
    track(h);
    ASSERT_NE(h, nullptr) << link;
    const TerminalApi& a = api(h);
    EXPECT_STREQ(a.firmwareVersion, c.normalised) << link;
    EXPECT_EQ(a.hasOS, c.hasOS) << link;
    EXPECT_EQ(a.extendFormat, c.extendFormat) << link;
    EXPECT_EQ(a.isTFT, c.isTFT) << link;
    EXPECT_EQ(a.newNonTFT, c.newNonTFT) << link;
    EXPECT_EQ(a.fpAlgorithmVersion, c.fpAlgorithm) << link;
    // Model words are not examined on these links; plain USB is large-block.
    EXPECT_EQ(a.largeBlockDevice, link == 2 ? 1 : 0) << link;
    EXPECT_EQ(a.wifiVariant, 0) << link;
    EXPECT_EQ(optionReads(),
              (std::vector<std::string>{"~OS", "~ExtendFmt", "~Platform", "~XQFPVersion"}))
        << link;
    EXPECT_EQ(received(1100).size(), 1u) << link;
    const auto reg = received(500);
    EXPECT_EQ(reg.size(), c.registersEvents ? 1u : 0u) << link;
    if (!reg.empty()) {
      EXPECT_EQ(reg[0].data, std::vector<uint8_t>({0xFF, 0x7F, 0, 0}));
    }
    EXPECT_EQ(X_Close(h), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, SerialClassTest,
    ::testing::Values(
        ClassCase{"Ver 6.60 Apr 28 2015", "1", "1", "PW6000_TFT", "10", "Ver 6.60 20150428", 1, 1,
                  1, 0, 10, false},
        ClassCase{"Ver 6.39 Aug 19 2009", "NONE", nullptr, "PW6000", nullptr,
                  "Ver 6.39 20090819", 0, 0, 0, 1, 9, false},
        // Before "Ver 6.01": registers for every event; before 6.18 20070807.
        ClassCase{"Ver 5.20 Jun 02 2006", nullptr, "0", "RV5810WIFI", "NONE",
                  "Ver 5.20 20060602", 0, 0, 0, 0, 9, true},
        // An unknown month name gives month 13 and still compares as text.
        ClassCase{"Ver 6.18 Foo 07 2007", "", "2", "PW6000", "", "Ver 6.18 20071307", 0, 2, 0,
                  1, 9, false},
        // Too short to carry a date: kept as it is.
        ClassCase{"Ver 6.70", "Linux", nullptr, "X_TFT", "7", "Ver 6.70", 1, 0, 1, 0, 7,
                  false}));

// A serial terminal that reports an OS takes protected values as they are;
// one without gets them scrambled (the simulator decodes them).
TEST_F(CommLibTest, ProtectedValuesFollowTheReportedOs) {
  for (sim::TerminalKind kind : {sim::TerminalKind::Mono, sim::TerminalKind::MonoNoOs,
                                 sim::TerminalKind::TftNoOs}) {
    sim.setTerminalClass(kind);
    sim.clearOptionWrites();
    void* h = track(X_Connect_COM("COM1", 1, 115200, ignoreEvent, 0, 0, nullptr));
    ASSERT_NE(h, nullptr);
    const bool os = kind == sim::TerminalKind::Mono;
    EXPECT_EQ(api(h).hasOS, os ? 1 : 0);
    EXPECT_EQ(api(h).isTFT, kind == sim::TerminalKind::TftNoOs ? 1 : 0);
    ASSERT_EQ(X_SetDeviceInfo(h, 63, 12), 1);
    const auto writes = sim.optionWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].name, "~RFSLen");
    EXPECT_EQ(writes[0].scrambled, !os);
    EXPECT_EQ(writes[0].value, "12");
    EXPECT_EQ(writes[0].sent == "12", os);
    EXPECT_EQ(X_Close(h), 1);
  }
}

TEST_F(CommLibTest, UsbLinksAreAddressedByDeviceNumber) {
  struct Case {
    CommLib* lib;
    bool plain;
  };
  for (const Case& c : {Case{&usb, false}, Case{&plainUsb, true}}) {
    LogCapture log;
    void* h = track(c.plain ? X_Connect_USB_STD(4, ignoreEvent, 9, 0)
                            : X_Connect_USB(4, ignoreEvent, 9, 0));
    ASSERT_NE(h, nullptr);
    const CommLib::Init init = c.lib->lastInit();
    EXPECT_EQ(init.address, "");
    EXPECT_EQ(init.port, 4);
    EXPECT_EQ(api(h).blockSize, 1024u);
    EXPECT_EQ(api(h).commandTimeoutMs, 4000u);
    EXPECT_EQ(api(h).dataTimeoutMs, 4000u);
    EXPECT_EQ(log.contains("readfirmware version ok"), c.plain);
    // Plain USB: the caller's callback is not handed to the engine.
    EXPECT_EQ(api(h).engine->eventCallback == ignoreEvent, !c.plain);
    EXPECT_EQ(api(h).engine->replyBufferSize, c.plain ? 512 : 1032);
    EXPECT_EQ(X_Close(h), 1);
  }
}

TEST_F(CommLibTest, RelayedLinkReadsOnlyThePlatform) {
  sim.setOption("~Platform", "RV5810WIFI");
  void* h = track(X_Connect_P4P("relay.example", ignoreEvent, 0, 0));
  ASSERT_NE(h, nullptr);
  const CommLib::Init init = peer.lastInit();
  EXPECT_EQ(init.address, "relay.example");
  EXPECT_EQ(init.port, 0);
  EXPECT_EQ(optionReads(), std::vector<std::string>{"~Platform"});
  EXPECT_TRUE(received(1100).empty());
  EXPECT_STREQ(api(h).firmwareVersion, "Ver 5.04");
  EXPECT_EQ(api(h).blockSize, 16384u);
  // Flags only: the large-block sizes belong to the TCP link.
  EXPECT_EQ(api(h).largeBlockDevice, 1);
  EXPECT_EQ(api(h).wifiVariant, 1);
  EXPECT_EQ(api(h).dataTimeoutMs, 4000u);
}

TEST_F(CommLibTest, AnUnreadableVersionFailsTheConnectAndClosesTheLink) {
  sim.ackUnknown(1100);
  EXPECT_EQ(X_Connect_USB(1, ignoreEvent, 0, 0), nullptr);
  EXPECT_EQ(usb.inits(), 1);
  EXPECT_EQ(usb.openLinks(), 0);
  EXPECT_EQ(received(1001).size(), 1u);  // closed as X_Close closes
}

TEST_F(CommLibTest, NoTerminalBehindTheLink) {
  serial.setPeer(0);  // INIT gives no link
  EXPECT_EQ(X_Connect_COM("COM1", 1, 9600, ignoreEvent, 0, 0, nullptr), nullptr);
  EXPECT_EQ(X_LastError(), -2);
}

}  // namespace
}  // namespace ovx::test
