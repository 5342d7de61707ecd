// Terminal connections over a serial line, end to end: XEMBPRO_INIT with
// "serport.qdl", the pseudo-terminal's path and a baud rate loads the
// library by its file name from the library folder, connects to the
// simulated terminal on the other end and reads a 1 MiB data set by the
// direct and the buffered method; a line the terminal closes in the middle
// of a transfer is reported as a failed read, and the connection closes
// without hanging.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "ovx/terminal_api.h"
#include "ovx/xembpro.h"
#include "serial/serial_fixture.h"
#include "terminal_serial.h"
#include "terminal_sim.h"

namespace ovx::test::serial {
namespace {

constexpr uint16_t kReadFile = 1702;
constexpr uint16_t kAckOk = 2000;
constexpr size_t kSetSize = 1u << 20;
const char kName[] = "set.bin";

void ignoreEvent(int, int, int, intptr_t) {}

enum class Method { Direct, Buffered };

class TerminalSerialTest : public ::testing::TestWithParam<Method> {
 protected:
  void SetUp() override {
    data = patternBytes(kSetSize, 77);
    sim.setFile(kName, data);
    sim.setCompressThreshold(1u << 31);
    ASSERT_TRUE(pty.ok());
    sim::TerminalSerialOptions o;
    o.fd = pty.releaseMaster();
    std::string error;
    ASSERT_TRUE(serial.start(o, &error)) << error;
    h = XEMBPRO_INIT("serport.qdl", pty.path().c_str(), 0, 115200, ignoreEvent, 0, 0);
    ASSERT_NE(h, nullptr) << XEMBPRO_LASTERROR();
  }
  void TearDown() override {
    const auto t = std::chrono::steady_clock::now();
    XEMBPRO_CLOSE(h);
    EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::seconds(15));
  }
  int read(uint16_t* code) {
    out.assign(kSetSize + 64, 0xEE);
    std::memcpy(out.data(), kName, sizeof kName);
    *code = kReadFile;
    const int capacity = static_cast<int>(kSetSize);
    return GetParam() == Method::Direct
               ? XEMBPRO_READDATA1(h, code, out.data(), capacity, sizeof kName, 1, 6000)
               : XEMBPRO_READDATA2(h, code, out.data(), capacity, sizeof kName, 65536, 6000);
  }

  sim::TerminalSim sim;
  PtyPair pty;
  sim::TerminalSerial serial{sim};
  Bytes data, out;
  void* h = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Methods, TerminalSerialTest,
                         ::testing::Values(Method::Direct, Method::Buffered),
                         [](const ::testing::TestParamInfo<Method>& p) {
                           return p.param == Method::Direct ? "Direct" : "Buffered";
                         });

TEST_P(TerminalSerialTest, ReadsAMebibyteFromTheLibraryFolder) {
  const std::string beside = std::string(OVX_BINARY_DIR) + "/lib/serport.qdl";
  void* loaded = dlopen(beside.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(loaded, nullptr) << "serport.qdl was not loaded from " << beside;
  if (loaded != nullptr) dlclose(loaded);

  uint16_t code = 0;
  EXPECT_EQ(read(&code), static_cast<int>(kSetSize));
  EXPECT_EQ(code, kAckOk);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  for (size_t i = kSetSize; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
  // Every block of 1024 bytes crossed the line once, in its own frame.
  size_t blocks = 0;
  for (const auto& p : sim.sentPackets()) blocks += p.command == 1501 ? 1 : 0;
  EXPECT_EQ(blocks, kSetSize / 1024);

  // The line is in step afterwards: a single command gets its own reply.
  uint16_t next = 1100;  // CMD_GET_VERSION
  unsigned char version[64] = {};
  XEMBPRO_SENDCMD(h, &next, version, sizeof version, 0, 2000);
  EXPECT_EQ(next, kAckOk);
  EXPECT_NE(std::string(reinterpret_cast<char*>(version)).find("Ver "), std::string::npos);
}

TEST_P(TerminalSerialTest, LineClosedMidTransferIsAFailedRead) {
  sim.disconnectMidTransfer(100);
  uint16_t code = 0;
  const auto t = std::chrono::steady_clock::now();
  EXPECT_LE(read(&code), 0);
  EXPECT_NE(code, kAckOk);
  EXPECT_LT(std::chrono::steady_clock::now() - t, std::chrono::seconds(60));
  EXPECT_TRUE(serial.ended());
  // Later commands fail at once instead of waiting on a dead line.
  uint16_t next = 1100;
  unsigned char version[64] = {};
  XEMBPRO_SENDCMD(h, &next, version, sizeof version, 0, 2000);
  EXPECT_NE(next, kAckOk);
}

// The terminal API's serial connect over the same library; the port number
// is the terminal's bus address (0 on a point-to-point line).
TEST(TerminalSerialApi, ConnectComReadsTheTerminalOverTheLine) {
  struct Case {
    unsigned portNumber;
    uint8_t terminalAddress;
  };
  for (const Case c : {Case{0, 0}, Case{5, 5}}) {
    SCOPED_TRACE(c.portNumber);
    sim::TerminalSim sim;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    sim::TerminalSerial serial{sim};
    sim::TerminalSerialOptions o;
    o.fd = pty.releaseMaster();
    o.busAddress = c.terminalAddress;
    std::string error;
    ASSERT_TRUE(serial.start(o, &error)) << error;
    void* h = X_Connect_COM(pty.path().c_str(), c.portNumber, 38400, ignoreEvent, 0, 0, nullptr);
    ASSERT_NE(h, nullptr) << X_LastError();
    char version[128] = {};  // the API writes at most 50 bytes here
    EXPECT_EQ(X_GetFirmwareVersion(h, version), 1);
    EXPECT_NE(std::string(version).find("Ver "), std::string::npos) << version;
    char serialNumber[128] = {};  // at most 100 bytes
    EXPECT_EQ(X_GetSerialNumber(h, serialNumber), 1);
    EXPECT_STRNE(serialNumber, "");
    EXPECT_EQ(X_Close(h), 1);
    EXPECT_FALSE(sim.packets().empty());
  }
}

TEST(TerminalSerialOpen, UnsupportedBaudRateOrMissingLineOpensNothing) {
  struct Case {
    const char* what;
    const char* path;
    int baud;
  };
  const Case cases[] = {
      {"baud rate the system lacks", nullptr, 12345},
      {"no such device", "/dev/ovx-no-such-line", 115200},
  };
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.path != nullptr ? c.path : pty.path();
    EXPECT_EQ(XEMBPRO_INIT("serport.qdl", path.c_str(), 0, c.baud, ignoreEvent, 0, 0), nullptr);
    EXPECT_EQ(XEMBPRO_LASTERROR(), -2);  // the library was found; the link did not open
  }
}

// Only a bare file name is looked for beside the library: a name with a
// folder in it is taken as it is (here relative to a working folder where
// it names nothing), never joined to the library's folder.
TEST(TerminalSerialOpen, NamesWithAFolderAreNotJoinedToTheLibraryFolder) {
  char before[4096] = {};
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(::chdir("/"), 0);
  void* viaFolder = XEMBPRO_INIT("../lib/serport.qdl", "/dev/ovx-no-such-line", 0, 115200,
                                 ignoreEvent, 0, 0);
  const int folderStatus = XEMBPRO_LASTERROR();
  void* bare = XEMBPRO_INIT("serport.qdl", "/dev/ovx-no-such-line", 0, 115200, ignoreEvent, 0, 0);
  const int bareStatus = XEMBPRO_LASTERROR();
  ASSERT_EQ(::chdir(before), 0);
  EXPECT_EQ(viaFolder, nullptr);
  EXPECT_EQ(folderStatus, -1);  // no library of that name
  EXPECT_EQ(bare, nullptr);
  EXPECT_EQ(bareStatus, -2);  // the library beside libovx.so, but no such line
}

}  // namespace
}  // namespace ovx::test::serial
