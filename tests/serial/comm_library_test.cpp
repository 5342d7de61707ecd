// The serial comm libraries driven directly, with a raw peer on the other
// end of a pseudo-terminal: Dorn frames and framed packets byte-exact, line
// noise skipped, RS-485 addressing and echo, frames cut by a closed line,
// packets too large for the caller, damaged checks, the stop request, and
// lines or rates that cannot be opened.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "ovx/comm.h"
#include "serial/serial_fixture.h"

namespace ovx::test::serial {
namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

ST_COMM_PARAMS params(uint16_t address, int package = 5120) {
  ST_COMM_PARAMS p{};
  p.header = 0xAA;
  p.address = address;
  p.tail = 0x55;
  p.flags = COMM_FLAG_DUMP;
  p.timeout = 1000;
  p.PackageSize = package;
  return p;
}

// The entry points of one library, as the engines bind them: those both
// contracts have, then each contract's own.
struct CommLib {
  void* lib = nullptr;
  COMM_INIT_PROC init = nullptr;
  COMM_CLOSE_PROC close = nullptr;
  COMM_TERMINALREAD_PROC stop = nullptr;
  COMM_NAME_PROC name = nullptr;
  explicit CommLib(const char* file) : lib(openLibrary(file)) {
    bind(&init, "EMBUDP_INIT");
    bind(&close, "EMBUDP_CLOSE");
    bind(&stop, "EMBUDP_TERMINALREAD");
    bind(&name, "EMBUDP_NAME");
  }
  ~CommLib() {
    if (lib != nullptr) dlclose(lib);
  }
  CommLib(const CommLib&) = delete;
  CommLib& operator=(const CommLib&) = delete;

  template <typename F>
  void bind(F* entry, const char* symbol) {
    if (lib != nullptr) *entry = reinterpret_cast<F>(dlsym(lib, symbol));
  }
};

struct PanelLib : CommLib {
  COMM_SENDCMD_PROC send = nullptr;
  COMM_READCMD_PROC read = nullptr;
  COMM_FLUSH_PROC flush = nullptr;
  COMM_ERROR_PROC error = nullptr;
  explicit PanelLib(const char* file) : CommLib(file) {
    bind(&send, "EMBUDP_SEND");
    bind(&read, "EMBUDP_READ");
    bind(&flush, "EMBUDP_FLUSH");
    bind(&error, "EMBUDP_ERROR");
  }
};

struct TerminalLib : CommLib {
  COMM_SEND_PROC send = nullptr;
  COMM_READ_PROC read = nullptr;
  COMM_SENDTOMODEM_PROC sendModem = nullptr;
  COMM_READFROMMODEM_PROC readModem = nullptr;
  TerminalLib() : CommLib("serport.qdl") {
    bind(&send, "EMBUDP_SEND");
    bind(&read, "EMBUDP_READ");
    bind(&sendModem, "EMBUDP_SENDTOMODEM");
    bind(&readModem, "EMBUDP_READFROMMODEM");
  }
};

class PanelLinkTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_NE(lib.lib, nullptr) << dlerror();
    ASSERT_NE(lib.init, nullptr);
  }
  void TearDown() override {
    if (h != nullptr) lib.close(h);
  }
  void open(uint16_t address, int package = 5120) {
    ST_COMM_PARAMS p = params(address, package);
    h = lib.init(&p, pty.path().c_str(), 0, 115200);
    ASSERT_NE(h, nullptr);
  }
  int read(int* cmd, Bytes* payload, int capacity, int timeout = 1000) {
    payload->assign(static_cast<size_t>(capacity) + 8, 0xEE);
    int len = capacity;
    const int r = lib.read(h, cmd, payload->data(), &len, timeout);
    for (size_t i = static_cast<size_t>(capacity); i < payload->size(); ++i)
      EXPECT_EQ((*payload)[i], 0xEE) << "written past the caller's buffer";
    payload->resize(len > 0 ? static_cast<size_t>(len) : 0);
    return r;
  }

  PtyPair pty;
  PanelLib lib{GetParam()};
  void* h = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Libraries, PanelLinkTest,
                         ::testing::Values("libdnrscomm.so", "libdnserial.so"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param).find("rscomm") != std::string::npos
                                      ? "rscomm" : "serial";
                         });

TEST_P(PanelLinkTest, FramesTravelAsTheyAreAndNoiseIsSkipped) {
  open(0);
  EXPECT_STREQ(lib.name(h), "RS232");
  _SessionHdr_ header{0x1234, 8};
  const Bytes data = {1, 2, 3};
  EXPECT_EQ(lib.send(h, 8, data.data(), 3, &header), 15);
  EXPECT_EQ(pty.read(15, 1000), dornFrame(0x01, 8, {0x34, 0x12, 8, 0, 1, 2, 3}));

  Bytes noisy = {0x00, 0x13, 0xFF, 0x55};
  const Bytes reply = dornFrame(0x01, 200, {9, 8, 7, 6, 5});
  noisy.insert(noisy.end(), reply.begin(), reply.end());
  ASSERT_TRUE(pty.write(noisy));
  int cmd = 0;
  Bytes payload;
  EXPECT_EQ(read(&cmd, &payload, 64), 13);
  EXPECT_EQ(cmd, 200);
  EXPECT_EQ(payload, (Bytes{9, 8, 7, 6, 5}));
}

TEST_P(PanelLinkTest, ReadResultsForDamagedShortAndOversizedFrames) {
  open(0);
  struct Case {
    const char* what;
    Bytes wire;
    int capacity;
    int result;
    int length;  // the length out-parameter
  };
  Bytes badCrc = dornFrame(0x01, 200, {1, 2});
  badCrc[5] ^= 0xFF;
  Bytes huge = {0xAA, 0x01, 200, 0xFF, 0xFF};  // announces 65535 bytes
  const Case cases[] = {
      {"wrong CRC", badCrc, 64, -9, 64},
      {"payload larger than the caller's buffer", dornFrame(0x01, 200, Bytes(20, 7)), 10, 28, -112},
      {"frame cut short", Bytes{0xAA, 0x01, 200, 10, 0, 1, 2}, 64, -117, 0},
      {"longer than the receive buffer", huge, 64, -111, 64},
      {"nothing at all", Bytes{}, 64, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lib.flush(h);
    if (!c.wire.empty()) {
      ASSERT_TRUE(pty.write(c.wire));
    }
    int cmd = -1, len = c.capacity;
    Bytes buf(static_cast<size_t>(c.capacity) + 8, 0xEE);
    const auto t = Clock::now();
    EXPECT_EQ(lib.read(h, &cmd, buf.data(), &len, 300), c.result);
    EXPECT_LT(msSince(t), 2000);
    if (c.result > 0 || c.result == -9 || c.result == -111) {
      EXPECT_EQ(len, c.length);
    }
    for (size_t i = static_cast<size_t>(c.capacity); i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE);
  }
}

// The length field holds 16 bits whatever the package size: a payload
// that would not fit it is refused, never sent with a cut length.
TEST_P(PanelLinkTest, PayloadPastTheLengthFieldIsRefused) {
  open(0, 1 << 17);
  _SessionHdr_ header{1, 2};
  const Bytes tooLong(0xFFFF - 3, 0x5A);  // 65536 with the session header
  EXPECT_EQ(lib.send(h, 8, tooLong.data(), static_cast<int>(tooLong.size()), &header), -110);
  EXPECT_TRUE(pty.read(1, 200).empty());
  const Bytes longest(0xFFFF - 4, 0x5A);
  Bytes wire;
  std::thread peer([&] { wire = pty.read(0xFFFF + 8, 3000); });  // the line holds less
  EXPECT_EQ(lib.send(h, 8, longest.data(), static_cast<int>(longest.size()), &header), 0xFFFF + 8);
  peer.join();
  ASSERT_EQ(wire.size(), 0xFFFFu + 8);
  EXPECT_EQ(wire[3], 0xFF);
  EXPECT_EQ(wire[4], 0xFF);
}

TEST_P(PanelLinkTest, BusAddressSelectsFramesAndSkipsTheEcho) {
  open(7);
  EXPECT_EQ(lib.send(h, 4, nullptr, 0, nullptr), 8);
  const Bytes request = pty.read(8, 1000);
  EXPECT_EQ(request, dornFrame(7, 4, {}));
  Bytes wire = request;                                 // the adapter's echo
  const Bytes other = dornFrame(8, 200, {0xBB});        // another device on the bus
  const Bytes mine = dornFrame(7, 200, {0xAA, 0x01});   // ours
  wire.insert(wire.end(), other.begin(), other.end());
  wire.insert(wire.end(), mine.begin(), mine.end());
  ASSERT_TRUE(pty.write(wire));
  int cmd = 0;
  Bytes payload;
  EXPECT_EQ(read(&cmd, &payload, 64), 10);
  EXPECT_EQ(cmd, 200);
  EXPECT_EQ(payload, (Bytes{0xAA, 0x01}));
}

TEST_P(PanelLinkTest, LineClosedMidFrameIsReportedAtOnce) {
  open(0);
  ASSERT_TRUE(pty.write({0xAA, 0x01, 200, 100, 0, 1, 2, 3}));
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.closeMaster();
  });
  int cmd = 0;
  Bytes payload;
  const auto t = Clock::now();
  EXPECT_EQ(read(&cmd, &payload, 200, 5000), -308);
  EXPECT_LT(msSince(t), 3000);
  closer.join();
  EXPECT_LT(lib.send(h, 4, nullptr, 0, nullptr), 0);
}

TEST_P(PanelLinkTest, StopRequestEndsAWaitingReadAndLaterReads) {
  open(0);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lib.stop(h);
  });
  int cmd = 0;
  Bytes payload;
  const auto t = Clock::now();
  EXPECT_EQ(read(&cmd, &payload, 64, 10000), 0);
  EXPECT_LT(msSince(t), 3000);
  stopper.join();
  ASSERT_TRUE(pty.write(dornFrame(0x01, 200, {1})));
  EXPECT_EQ(read(&cmd, &payload, 64, 1000), 0);  // framed reads keep giving up
}

TEST_P(PanelLinkTest, LinesAndRatesThatCannotBeOpened) {
  struct Case {
    const char* what;
    std::string path;
    int baud;
    uint16_t address;
    int error;
  };
  const Case cases[] = {
      {"no such device", "/dev/ovx-no-such-line", 115200, 0, -320},
      {"not a serial line", "/dev/null", 115200, 0, -321},
      {"unsupported baud rate", pty.path(), 12345, 0, -322},
      {"bus address past 255", pty.path(), 115200, 300, -323},
      {"empty path", "", 115200, 0, -320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ST_COMM_PARAMS p = params(c.address);
    EXPECT_EQ(lib.init(&p, c.path.c_str(), 0, c.baud), nullptr);
    EXPECT_EQ(lib.error(0), c.error);
  }
  ST_COMM_PARAMS p = params(0);
  void* ok = lib.init(&p, pty.path().c_str(), 0, 9600);
  EXPECT_NE(ok, nullptr);
  EXPECT_EQ(lib.error(0), 0);
  lib.close(ok);
}

class TerminalLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_NE(lib.lib, nullptr) << dlerror();
  }
  void TearDown() override {
    if (h != nullptr) lib.close(h);
  }
  void open(uint16_t address) {
    ST_COMM_PARAMS p = params(address);
    h = lib.init(&p, pty.path().c_str(), 0, 115200);
    ASSERT_NE(h, nullptr);
  }
  PtyPair pty;
  TerminalLib lib;
  void* h = nullptr;
};

TEST_F(TerminalLinkTest, PacketsTravelInFramesWithLengthAndChecks) {
  open(0);
  EXPECT_STREQ(lib.name(h), "RS232");
  const Bytes packet = {0xE8, 0x03, 0x17, 0xFC, 0, 0, 0, 0};  // CMD_CONNECT
  EXPECT_EQ(lib.send(h, packet.data(), 8), 19);
  const Bytes wire = pty.read(19, 1000);
  EXPECT_EQ(wire, serialFrame(0, packet));
  // Start, address 0, length 8, then the header check of those five bytes.
  const uint16_t check = crc16Arc(Bytes{0, 8, 0, 0, 0}.data(), 5);
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 9),
            (Bytes{0xA5, 0x5A, 0, 8, 0, 0, 0, static_cast<uint8_t>(check), static_cast<uint8_t>(check >> 8)}));

  // Noise, a false start, then two packets back to back.
  const Bytes a = patternBytes(1032, 1), b = patternBytes(3, 2);
  Bytes in = {0x11, 0xA5, 0x00, 0xA5, 0x5A, 0x01};
  for (const Bytes* p : {&a, &b}) {
    const Bytes f = serialFrame(0, *p);
    in.insert(in.end(), f.begin(), f.end());
  }
  ASSERT_TRUE(pty.write(in));
  Bytes buf(1032 + 16, 0xEE);
  EXPECT_EQ(lib.read(h, buf.data(), 1032, 1000), 1032);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), buf.begin()));
  EXPECT_EQ(lib.read(h, buf.data(), 1032, 1000), 3);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), buf.begin()));
  for (size_t i = 1032; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE);
}

TEST_F(TerminalLinkTest, ReadResultsForDamagedCutAndOversizedPackets) {
  open(0);
  Bytes damaged = serialFrame(0, patternBytes(40, 3));
  damaged[20] ^= 0x01;
  Bytes cut = serialFrame(0, patternBytes(500, 4));
  cut.resize(200);
  struct Case {
    const char* what;
    Bytes wire;
    int capacity;
    int result;
  };
  const Case cases[] = {
      {"wrong packet check", damaged, 64, -9},
      {"larger than the caller's buffer", serialFrame(0, patternBytes(100, 5)), 64, -111},
      {"cut short", cut, 1024, -117},
      {"nothing at all", Bytes{}, 64, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.wire.empty()) {
      ASSERT_TRUE(pty.write(c.wire));
    }
    Bytes buf(static_cast<size_t>(c.capacity) + 16, 0xEE);
    const auto t = Clock::now();
    EXPECT_EQ(lib.read(h, buf.data(), c.capacity, 300), c.result);
    EXPECT_LT(msSince(t), 2000);
    for (size_t i = static_cast<size_t>(c.capacity); i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE);
  }
  // The line is in step again: the next packet arrives whole.
  const Bytes p = patternBytes(16, 6);
  ASSERT_TRUE(pty.write(serialFrame(0, p)));
  Bytes buf(64);
  EXPECT_EQ(lib.read(h, buf.data(), 64, 1000), 16);
  EXPECT_TRUE(std::equal(p.begin(), p.end(), buf.begin()));
}

TEST_F(TerminalLinkTest, BusAddressSelectsFramesAndSkipsTheEcho) {
  open(3);
  const Bytes packet = patternBytes(12, 7);
  ASSERT_EQ(lib.send(h, packet.data(), 12), 23);
  Bytes wire = pty.read(23, 1000);
  EXPECT_EQ(wire, serialFrame(3, packet));
  const Bytes other = serialFrame(4, patternBytes(9, 8)), mine = serialFrame(3, patternBytes(9, 9));
  wire.insert(wire.end(), other.begin(), other.end());
  wire.insert(wire.end(), mine.begin(), mine.end());
  ASSERT_TRUE(pty.write(wire));
  Bytes buf(64);
  EXPECT_EQ(lib.read(h, buf.data(), 64, 1000), 9);
  const Bytes expected = patternBytes(9, 9);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buf.begin()));
}

TEST_F(TerminalLinkTest, LineClosedMidPacketIsReportedAtOnce) {
  open(0);
  Bytes cut = serialFrame(0, patternBytes(1000, 10));
  cut.resize(300);
  ASSERT_TRUE(pty.write(cut));
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty.closeMaster();
  });
  Bytes buf(1032);
  const auto t = Clock::now();
  EXPECT_EQ(lib.read(h, buf.data(), 1032, 5000), -308);
  EXPECT_LT(msSince(t), 3000);
  closer.join();
  EXPECT_LT(lib.send(h, buf.data(), 8), 0);
}

TEST_F(TerminalLinkTest, StopRequestEndsAWaitAndTheNextReadClearsIt) {
  open(0);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lib.stop(h);
  });
  Bytes buf(64);
  const auto t = Clock::now();
  EXPECT_EQ(lib.read(h, buf.data(), 64, 10000), 0);
  EXPECT_LT(msSince(t), 3000);
  stopper.join();
  // A packet read clears the stop request, as on TCP.
  ASSERT_TRUE(pty.write(serialFrame(0, {1, 2, 3, 4, 5, 6, 7, 8})));
  EXPECT_EQ(lib.read(h, buf.data(), 64, 1000), 8);
}

TEST_F(TerminalLinkTest, ModemTextGoesUnframed) {
  open(0);
  const char at[] = "ATD5551234\r";
  EXPECT_EQ(lib.sendModem(h, reinterpret_cast<const unsigned char*>(at), 11), 11);
  EXPECT_EQ(pty.read(11, 1000), Bytes(at, at + 11));
  const std::string answer = "ATD5551234\r\r\nCONNECT 9600\r\n";
  ASSERT_TRUE(pty.write(Bytes(answer.begin(), answer.end())));
  Bytes buf(128, 0);
  const int n = lib.readModem(h, buf.data(), 128, 3000);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + std::max(n, 0)), answer);
}

}  // namespace
}  // namespace ovx::test::serial
