// The UDP module against a loopback peer: frames and raw packets per
// datagram, the CRC check, short datagrams, the foreign-event filter.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link_fixture.h"
#include "ovx/comm.h"
#include "support/log_capture.h"
#include "transport/comm_link.h"

namespace {

using ovx::test::Bytes;
using ovx::test::dornFrame;
using ovx::test::UdpPeer;
using Clock = std::chrono::steady_clock;

// Gives each test its own loopback peer and a link opened on that peer's port. A test calls open()
// first, then exchanges datagrams through peer_ and the udpcomm functions. TearDown also runs when
// open() failed or was not called; udpcomm_CLOSE then takes the null handle.
class UdpModuleTest : public ::testing::Test {
 protected:
  void open(const char* address = "127.0.0.1", int32_t packageSize = 5120) {
    ST_COMM_PARAMS params = ovx::test::linkParams(packageSize, 1000);
    handle_ = udpcomm_INIT(&params, address, peer_.port(), 0);
    ASSERT_NE(handle_, nullptr);
    // The peer needs this port to address the link in tests where it sends first and the link has
    // sent nothing it could answer.
    localPort_ = ovx::test::linkLocalPort(handle_);
  }
  void TearDown() override { udpcomm_CLOSE(handle_); }

  int readCmd(int* cmd, uint8_t* buf, int* len, int timeout = 1000) {
    return udpcomm_READCMD(handle_, cmd, buf, len, timeout);
  }

  UdpPeer peer_;
  void* handle_ = nullptr;
  uint16_t localPort_ = 0;
};

TEST_F(UdpModuleTest, FrameTravelsAsOneDatagram) {
  open();
  _SessionHdr_ hdr{0x0102, 0x0304};
  const uint8_t data[] = {9, 8};
  // 4 header bytes, 2 data bytes and the 8-byte envelope make 14; a single receive() below has to
  // yield the whole frame.
  ASSERT_EQ(udpcomm_SENDCMD(handle_, 1, data, 2, &hdr), 14);
  EXPECT_EQ(peer_.receive(), dornFrame(1, {0x02, 0x01, 0x04, 0x03, 9, 8}));
  Bytes big(5125, 0);
  EXPECT_EQ(udpcomm_SENDCMD(handle_, 2, big.data(), 5125, nullptr), -110);
}

TEST_F(UdpModuleTest, ReadsAReplyFrame) {
  open();
  ASSERT_TRUE(peer_.sendTo(localPort_, dornFrame(200, {5, 6, 7})));
  int cmd = -1;
  uint8_t buf[16] = {};
  int len = sizeof buf;
  EXPECT_EQ(readCmd(&cmd, buf, &len), 11);
  EXPECT_EQ(cmd, 200);
  ASSERT_EQ(len, 3);
  EXPECT_EQ(Bytes(buf, buf + 3), Bytes({5, 6, 7}));
}

TEST_F(UdpModuleTest, BadCrcGivesMinusOneAndLeavesTheCommand) {
  open();
  Bytes frame = dornFrame(200, {5, 6, 7});
  // Index 6 is the second payload byte, since the payload starts at 5. A CRC mismatch is -1 here,
  // where the TCP module gives -9.
  frame[6] ^= 0x40;
  ASSERT_TRUE(peer_.sendTo(localPort_, frame));
  int cmd = -1;
  uint8_t buf[16];
  int len = sizeof buf;
  EXPECT_EQ(readCmd(&cmd, buf, &len), -1);
  EXPECT_EQ(cmd, -1);
}

TEST_F(UdpModuleTest, ShortOrOverclaimingDatagramsAreFailures) {
  open();
  // A datagram of 1-7 bytes cannot hold a frame.
  for (size_t n : {1u, 4u, 7u}) {
    // Filled with 0xAA so that the head byte is right and the size alone makes the datagram fail.
    ASSERT_TRUE(peer_.sendTo(localPort_, Bytes(n, 0xAA)));
    int cmd = -1;
    uint8_t buf[16];
    int len = sizeof buf;
    EXPECT_EQ(readCmd(&cmd, buf, &len), -117) << n;
    EXPECT_EQ(cmd, -1);
  }
  // A length field claiming more than the datagram holds, with a CRC that
  // matches the bytes as sent: nothing may be read past the datagram.
  Bytes frame = dornFrame(200, Bytes(4, 1));
  // The datagram holds 4 payload bytes and now claims 200. The CRC is made anew over bytes 1 to 8
  // (12 - 4 = 8 of them), so the check cannot fail on it, and the 256-byte buffer rules out -112.
  frame[3] = 200;
  const uint16_t crc = ovx::test::referenceCrc16(frame.data() + 1, frame.size() - 4);
  frame[frame.size() - 3] = static_cast<uint8_t>(crc);
  frame[frame.size() - 2] = static_cast<uint8_t>(crc >> 8);
  ASSERT_TRUE(peer_.sendTo(localPort_, frame));
  int cmd = -1;
  uint8_t buf[256];
  int len = sizeof buf;
  EXPECT_EQ(readCmd(&cmd, buf, &len), -117);
}

TEST_F(UdpModuleTest, SmallCallerBufferGets112InTheLength) {
  open();
  ASSERT_TRUE(peer_.sendTo(localPort_, dornFrame(200, Bytes(20, 3))));
  int cmd = -1;
  uint8_t buf[10] = {};
  int len = 10;
  EXPECT_EQ(readCmd(&cmd, buf, &len), 28);
  EXPECT_EQ(len, -112);
  EXPECT_EQ(Bytes(buf, buf + 10), Bytes(10, 0));
}

TEST_F(UdpModuleTest, FramedReadClearsTheStopFlagAndWaits) {
  open();
  // Unlike the TCP module, a framed read here drops a stop set earlier. The frame leaves 150 ms
  // later, so the result 8, an empty frame, shows that the read really waited.
  udpcomm_TERMINALREAD(handle_);
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    peer_.sendTo(localPort_, dornFrame(200, {}));
  });
  int cmd = -1;
  int len = 0;
  EXPECT_EQ(readCmd(&cmd, nullptr, &len, 2000), 8);
  sender.join();
  EXPECT_EQ(cmd, 200);
}

TEST_F(UdpModuleTest, TerminalReadFromAnotherThreadEndsAWaitingRead) {
  open();
  uint8_t buf[64];
  const auto r = ovx::test::readStoppedFromAnotherThread(
      [&] { return udpcomm_READ(handle_, buf, sizeof buf, 10000); },
      [&] { udpcomm_TERMINALREAD(handle_); });
  EXPECT_EQ(r.result, 0);
  EXPECT_LT(r.lagMs, 250);
}

TEST_F(UdpModuleTest, RawPacketsTravelWithoutEnvelope) {
  open();
  const Bytes packet = {0xE8, 0x03, 0, 0, 1, 0, 2, 0, 'x'};
  ASSERT_EQ(udpcomm_SEND(handle_, packet.data(), 9), 9);
  EXPECT_EQ(peer_.receive(), packet);
  const Bytes reply = {0xD0, 0x07, 0, 0, 1, 0, 2, 0, 'y', 'z'};
  ASSERT_TRUE(peer_.reply(reply));
  uint8_t buf[64];
  ASSERT_EQ(udpcomm_READ(handle_, buf, sizeof buf, 1000), 10);
  EXPECT_EQ(Bytes(buf, buf + 10), reply);
}

TEST_F(UdpModuleTest, EventFromThePeerIsAccepted) {
  open();
  // The foreign-sender test below drops these same bytes; here they pass because the link was
  // opened on the address they come from.
  const Bytes event = {0xF4, 0x01, 0, 0, 8, 0, 1, 0, 42};
  ASSERT_TRUE(peer_.sendTo(localPort_, event));
  uint8_t buf[64];
  ASSERT_EQ(udpcomm_READ(handle_, buf, sizeof buf, 1000), 9);
  EXPECT_EQ(buf[8], 42);
}

TEST_F(UdpModuleTest, EventFromAForeignSenderIsDroppedAndTheReadGoesOn) {
  // Opened on the loopback broadcast address, the link accepts datagrams
  // from anyone, but an event must come from the address it was opened on.
  ovx::setCommLocalBindAddress(htonl(INADDR_LOOPBACK));
  open("127.255.255.255");
  ovx::setCommLocalBindAddress(htonl(INADDR_ANY));
  ovx::test::applyEnginePolicy(handle_);
  ovx::test::LogCapture log;
  const Bytes event = {0xF4, 0x01, 0, 0, 8, 0, 1, 0, 42};
  const Bytes answer = {0xD0, 0x07, 0, 0, 0, 0, 0, 0};
  std::thread sender([&] {
    peer_.sendTo(localPort_, event);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    peer_.sendTo(localPort_, answer);
  });
  uint8_t buf[64] = {};
  const int rc = udpcomm_READ(handle_, buf, sizeof buf, 2000);
  sender.join();
  ASSERT_EQ(rc, 8);
  EXPECT_EQ(Bytes(buf, buf + 8), answer);
  const auto warnings = log.matching("UDP Buggy event");
  ASSERT_EQ(warnings.size(), 1u);
}

TEST_F(UdpModuleTest, OnlyForeignEventsUntilTheTimeOutGiveZero) {
  ovx::setCommLocalBindAddress(htonl(INADDR_LOOPBACK));
  open("127.255.255.255");
  ovx::setCommLocalBindAddress(htonl(INADDR_ANY));
  ovx::test::applyEnginePolicy(handle_);
  ASSERT_TRUE(peer_.sendTo(localPort_, {0xF4, 0x01, 0, 0, 8, 0, 1, 0}));
  uint8_t buf[64] = {};
  EXPECT_EQ(udpcomm_READ(handle_, buf, sizeof buf, 300), 0);
  EXPECT_EQ(Bytes(buf, buf + 8), Bytes(8, 0)) << "the dropped event was cleared";
}

TEST_F(UdpModuleTest, PreReadThrowsAwayOneDatagram) {
  open();
  ASSERT_TRUE(peer_.sendTo(localPort_, {1, 2, 3}));
  // Leaves time for the datagram to arrive, so that the pre-read finds it waiting. The next read
  // then has to return the 2-byte datagram, not the 3-byte one.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(udpcomm_PREREAD(handle_), 0);
  ASSERT_TRUE(peer_.sendTo(localPort_, {4, 5}));
  uint8_t buf[8];
  ASSERT_EQ(udpcomm_READ(handle_, buf, sizeof buf, 1000), 2);
  EXPECT_EQ(buf[0], 4);
}

TEST_F(UdpModuleTest, NameAndNullHandles) {
  EXPECT_STREQ(udpcomm_NAME(nullptr), "UDP");
  EXPECT_EQ(udpcomm_CLOSE(nullptr), 1);
  EXPECT_EQ(udpcomm_READ(nullptr, nullptr, 0, 0), -1);
}

}  // namespace
