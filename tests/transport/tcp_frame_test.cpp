// Dorn frames over the TCP module against a loopback peer, byte-exact.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "link_fixture.h"
#include "ovx/comm.h"
#include "support/log_capture.h"
#include "transport/comm_link.h"

namespace {

using ovx::test::Bytes;
using ovx::test::Clock;
using ovx::test::dornFrame;
using ovx::test::msSince;
using ovx::test::TcpPeer;

using TcpFrameTest = ovx::test::TcpLinkTest;

// The CRC runs over the four bytes between the 0xAA head and the CRC itself, leaving out head and
// tail, and goes out low byte first. With neither header nor data the frame is the bare 8-byte
// envelope.
TEST_F(TcpFrameTest, ConnectCommandWithoutHeaderOrData) {
  open();
  ASSERT_EQ(tcpcomm_SENDCMD(handle_, 1, nullptr, 0, nullptr), 8);
  const uint8_t covered[] = {0x01, 0x01, 0x00, 0x00};
  const uint16_t crc = ovx::test::referenceCrc16(covered, 4);
  const Bytes expect = {0xAA, 0x01, 0x01, 0x00, 0x00, static_cast<uint8_t>(crc),
                        static_cast<uint8_t>(crc >> 8), 0x55};
  EXPECT_EQ(peer_.receive(8), expect);
}

TEST_F(TcpFrameTest, SessionHeaderLeadsThePayload) {
  open();
  _SessionHdr_ hdr{0x1234, 0x0007};
  const uint8_t data[] = {0xDE, 0xAD, 0xBE};
  // 15 is 4 header bytes, 3 data bytes and 8 for the envelope. Each header field goes out low byte
  // first, so 0x1234 becomes 34 12.
  ASSERT_EQ(tcpcomm_SENDCMD(handle_, 0x1C5, data, 3, &hdr), 15);
  // Only the command's low byte travels; L counts the header.
  const Bytes expect = dornFrame(0xC5, {0x34, 0x12, 0x07, 0x00, 0xDE, 0xAD, 0xBE});
  EXPECT_EQ(peer_.receive(15), expect);
}

TEST_F(TcpFrameTest, FrameLimitIsExactAtPackageSize) {
  open(5120);
  Bytes data(5125, 0x5A);
  // With PackageSize 5120 the largest frame is 5120 + 12 = 5132 bytes. Less the 8-byte envelope
  // that leaves 5124 for the payload, so 5125 is refused and nothing of it reaches the peer.
  EXPECT_EQ(tcpcomm_SENDCMD(handle_, 2, data.data(), 5125, nullptr), -110);
  ASSERT_EQ(tcpcomm_SENDCMD(handle_, 2, data.data(), 5124, nullptr), 5132);
  EXPECT_EQ(peer_.receive(5132), dornFrame(2, Bytes(5124, 0x5A)));
  EXPECT_EQ(tcpcomm_SENDCMD(handle_, 2, data.data(), -1, nullptr), -110);
}

TEST_F(TcpFrameTest, PayloadBeyondTheLengthFieldIsRefused) {
  // With a large PackageSize the buffer would take it, but L is 16 bits.
  open(70000);
  Bytes data(65536, 1);
  EXPECT_EQ(tcpcomm_SENDCMD(handle_, 2, data.data(), 65536, nullptr), -110);
  _SessionHdr_ hdr{1, 1};
  // The header counts toward the limit: 65532 + 4 is 65536, one more than 16 bits hold, while
  // 65531 + 4 = 65535 just fits.
  EXPECT_EQ(tcpcomm_SENDCMD(handle_, 2, data.data(), 65532, &hdr), -110);
  EXPECT_EQ(tcpcomm_SENDCMD(handle_, 2, data.data(), 65531, &hdr), 65535 + 8);
}

TEST_F(TcpFrameTest, ReadsAReplyAndDeliversThePayload) {
  open();
  const Bytes payload = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(peer_.send(dornFrame(200, payload)));
  int cmd = -1;
  uint8_t buf[64] = {};
  int len = sizeof buf;
  // The result is the size of the whole frame, 6 + 8 = 14; the payload's own length comes back in
  // len, which goes in as the buffer's capacity.
  EXPECT_EQ(tcpcomm_READCMD(handle_, &cmd, buf, &len, 1000), 14);
  EXPECT_EQ(cmd, 200);
  ASSERT_EQ(len, 6);
  EXPECT_EQ(Bytes(buf, buf + 6), payload);
}

TEST_F(TcpFrameTest, ReadsAFrameSplitAcrossSegments) {
  open();
  Bytes payload(300);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
  const Bytes frame = dornFrame(201, payload);
  std::thread sender([&] { peer_.sendSplit(frame, 3, 2); });
  int cmd = -1;
  uint8_t buf[512] = {};
  int len = sizeof buf;
  const int rc = tcpcomm_READCMD(handle_, &cmd, buf, &len, 3000);
  // Joined before the assertions: a failed ASSERT leaves the test, and destroying a thread that is
  // still joinable would end the process.
  sender.join();
  EXPECT_EQ(rc, static_cast<int>(frame.size()));
  EXPECT_EQ(cmd, 201);
  ASSERT_EQ(len, 300);
  EXPECT_EQ(Bytes(buf, buf + 300), payload);
}

TEST_F(TcpFrameTest, BadHeadByteGives117) {
  open();
  Bytes frame = dornFrame(200, {1, 2});
  frame[0] = 0x55;
  ASSERT_TRUE(peer_.send(frame));
  int cmd = -1;
  uint8_t buf[16];
  int len = sizeof buf;
  EXPECT_EQ(tcpcomm_READCMD(handle_, &cmd, buf, &len, 1000), -117);
  EXPECT_EQ(cmd, -1);
}

TEST_F(TcpFrameTest, BadCrcGives9AndLeavesTheCommand) {
  open();
  Bytes frame = dornFrame(200, {1, 2, 3});
  // The third byte from the end is the CRC's low byte, index 8 of these 11. Head, length and
  // payload stay intact, so the CRC check alone can fail.
  frame[frame.size() - 3] ^= 0xFF;
  ASSERT_TRUE(peer_.send(frame));
  int cmd = -1;
  uint8_t buf[16] = {};
  int len = sizeof buf;
  EXPECT_EQ(tcpcomm_READCMD(handle_, &cmd, buf, &len, 1000), -9);
  EXPECT_EQ(cmd, -1);
  EXPECT_EQ(len, 16);
}

TEST_F(TcpFrameTest, SmallCallerBufferGets112InTheLength) {
  open();
  ASSERT_TRUE(peer_.send(dornFrame(200, Bytes(20, 7))));
  int cmd = -1;
  uint8_t buf[10] = {};
  int len = 10;
  // The frame itself is good, so the result is still 20 + 8 = 28 and cmd is set. The shortfall
  // shows only in len, which a caller therefore has to check as well.
  EXPECT_EQ(tcpcomm_READCMD(handle_, &cmd, buf, &len, 1000), 28);
  EXPECT_EQ(len, -112);
  EXPECT_EQ(cmd, 200);
  EXPECT_EQ(Bytes(buf, buf + 10), Bytes(10, 0)) << "nothing copied";
}

TEST_F(TcpFrameTest, ZeroCallerLengthIsLeftAlone) {
  open();
  ASSERT_TRUE(peer_.send(dornFrame(200, Bytes(4, 7))));
  int cmd = -1;
  int len = 0;
  // A zero length lets a caller pass no buffer and still get the command, without the -112 that a
  // too small buffer gives.
  EXPECT_EQ(tcpcomm_READCMD(handle_, &cmd, nullptr, &len, 1000), 12);
  EXPECT_EQ(len, 0);
}

TEST_F(TcpFrameTest, FrameLongerThanTheReceiveBufferGives111) {
  open(16);  // receive buffer of 32 bytes
  // 25 + 8 = 33 bytes, one more than the buffer holds.
  ASSERT_TRUE(peer_.send(dornFrame(200, Bytes(25, 1))));
  int cmd = -1;
  uint8_t buf[64];
  int len = sizeof buf;
  EXPECT_EQ(tcpcomm_READCMD(handle_, &cmd, buf, &len, 1000), -111);
}

TEST_F(TcpFrameTest, IncompleteFrameTimesOutWith117) {
  open();
  const Bytes frame = dornFrame(200, Bytes(10, 1));
  ASSERT_TRUE(peer_.send(Bytes(frame.begin(), frame.begin() + 9)));
  int cmd = -1;
  uint8_t buf[64];
  int len = sizeof buf;
  const auto t0 = Clock::now();
  EXPECT_EQ(tcpcomm_READCMD(handle_, &cmd, buf, &len, 300), -117);
  EXPECT_GE(msSince(t0), 250);
  EXPECT_LT(msSince(t0), 1500);
}

TEST_F(TcpFrameTest, SilentPeerGivesZeroAfterTheTimeOut) {
  open();
  int cmd = -1;
  uint8_t buf[16];
  int len = sizeof buf;
  const auto t0 = Clock::now();
  // Silence gives 0, while a frame that began and never finished gives -117.
  EXPECT_EQ(tcpcomm_READCMD(handle_, &cmd, buf, &len, 250), 0);
  EXPECT_GE(msSince(t0), 240);
  EXPECT_LT(msSince(t0), 1500);
}

TEST_F(TcpFrameTest, AfterTerminalReadFramedReadsReturnAtOnce) {
  open();
  ASSERT_TRUE(peer_.send(dornFrame(200, {1})));
  EXPECT_EQ(tcpcomm_TERMINALREAD(handle_), 1);
  int cmd = -1;
  uint8_t buf[16];
  int len = sizeof buf;
  const auto t0 = Clock::now();
  // The stop flag outlasts the call that set it and wins over the frame already sent, so this
  // returns 0 long before its 3 s time-out.
  EXPECT_EQ(tcpcomm_READCMD(handle_, &cmd, buf, &len, 3000), 0);
  EXPECT_LT(msSince(t0), 100);
  EXPECT_EQ(cmd, -1);
}

TEST_F(TcpFrameTest, TerminalReadFromAnotherThreadEndsAWaitingRead) {
  open();
  int cmd = -1;
  uint8_t buf[16];
  int len = sizeof buf;
  // The 10 s time-out is far above the lag allowed below, so a prompt 0 comes from the stop and
  // not from running out of time.
  const auto r = ovx::test::readStoppedFromAnotherThread(
      [&] { return tcpcomm_READCMD(handle_, &cmd, buf, &len, 10000); },
      [&] { tcpcomm_TERMINALREAD(handle_); });
  EXPECT_EQ(r.result, 0);
  EXPECT_LT(r.lagMs, 250) << "stop flag seen within about one 100 ms slice";
}

TEST_F(TcpFrameTest, InitAppliesTheTimeOutToTheSocketAndLogsTheTarget) {
  // Must exist before open(), because the connect line is logged while the link is being set up.
  ovx::test::LogCapture log;
  open(5120, 1500);
  const ovx::CActiveSocket& socket = *static_cast<ovx::CommLink*>(handle_)->socket;
  // 1500 ms is split into 1 whole second and 500000 microseconds, for both directions.
  EXPECT_EQ(socket.GetReceiveTimeoutSec(), 1);
  EXPECT_EQ(socket.GetReceiveTimeoutUsec(), 500000);
  EXPECT_EQ(socket.GetSendTimeoutSec(), 1);
  EXPECT_EQ(socket.GetSendTimeoutUsec(), 500000);
  EXPECT_TRUE(log.contains("tcpcomm connect 127.0.0.1@" + std::to_string(peer_.port())));
}

TEST_F(TcpFrameTest, NameAndNullHandles) {
  EXPECT_STREQ(tcpcomm_NAME(nullptr), "TCP");
  EXPECT_EQ(tcpcomm_CLOSE(nullptr), 1);
  EXPECT_EQ(tcpcomm_SENDCMD(nullptr, 1, nullptr, 0, nullptr), -1);
}

TEST(TcpInit, RefusedConnectionGivesNull) {
  int port = 0;
  {
    TcpPeer closed;  // take a free port, then release it
    port = closed.port();
  }
  ST_COMM_PARAMS params = ovx::test::linkParams(5120, 500);
  EXPECT_EQ(tcpcomm_INIT(&params, "127.0.0.1", static_cast<uint16_t>(port), 0), nullptr);
  params.PackageSize = -5;
  // A live peer this time, so the null result comes from the negative PackageSize and not from a
  // refused connection.
  TcpPeer peer;
  EXPECT_EQ(tcpcomm_INIT(&params, "127.0.0.1", peer.port(), 0), nullptr);
}

}  // namespace
