// The one Dorn frame decoder: its results for whole and damaged frames, and
// the codes the TCP and UDP modules make of them at their boundary.
#include <gtest/gtest.h>

#include <string>

#include "link_fixture.h"
#include "ovx/comm.h"
#include "transport/dorn_frame.h"

namespace {

using ovx::DornFrameStatus;
using ovx::test::Bytes;
using ovx::test::dornFrame;

// The frame with byte `at` set to `value` and its CRC made right again.
Bytes withByte(Bytes f, size_t at, uint8_t value) {
  f[at] = value;
  const uint16_t crc = ovx::test::referenceCrc16(f.data() + 1, f.size() - 4);
  f[f.size() - 3] = static_cast<uint8_t>(crc);
  f[f.size() - 2] = static_cast<uint8_t>(crc >> 8);
  return f;
}

struct Damage {
  const char* what;
  Bytes frame;
  DornFrameStatus status;
  int tcp;  // TCP READCMD result
  int udp;  // UDP READCMD result
};

std::vector<Damage> damages() {
  const Bytes good = dornFrame(200, {1, 2, 3, 4, 5});
  Bytes badCrc = good;
  badCrc[6] ^= 0x10;
  Bytes badTail = good;
  badTail.back() = 0x54;
  Bytes trailing = good;
  trailing.push_back(0x55);
  return {
      {"whole", good, DornFrameStatus::Ok, 13, 13},
      {"bad head", withByte(good, 0, 0x55), DornFrameStatus::BadHead, -117, -1},
      {"bad version", withByte(good, 1, 0x02), DornFrameStatus::BadVersion, -117, -1},
      {"bad crc", badCrc, DornFrameStatus::BadCrc, -9, -1},
      {"bad tail", badTail, DornFrameStatus::BadTail, -117, -1},
      // TCP waits for the missing byte until the time-out: incomplete.
      {"length beyond the bytes", withByte(good, 3, 6), DornFrameStatus::Short, -117, -117},
      // TCP reads by the length field: the extra byte is the next frame's.
      {"bytes beyond the length", trailing, DornFrameStatus::Trailing, 13, -1},
  };
}

TEST(DornFrame, DecoderResults) {
  for (const Damage& d : damages()) {
    SCOPED_TRACE(d.what);
    ovx::DornFrameView view;
    EXPECT_EQ(ovx::decodeDornFrame(d.frame.data(), static_cast<int>(d.frame.size()), &view), d.status);
    if (d.status == DornFrameStatus::Ok) {
      EXPECT_EQ(view.command, 200);
      EXPECT_EQ(view.payloadLength, 5);
      EXPECT_EQ(view.frameLength, 13);
      EXPECT_EQ(Bytes(view.payload, view.payload + 5), (Bytes{1, 2, 3, 4, 5}));
    }
  }
  const Bytes head = {0xAA, 0x01, 7, 0x10, 0x00};
  int expected = 0;
  EXPECT_EQ(ovx::checkDornHead(head.data(), 24, &expected), DornFrameStatus::Ok);
  EXPECT_EQ(expected, 24);
  EXPECT_EQ(ovx::checkDornHead(head.data(), 23, &expected), DornFrameStatus::TooLong);
  EXPECT_EQ(ovx::decodeDornFrame(head.data(), 4, nullptr), DornFrameStatus::Short);
}

TEST(DornFrame, ModuleCodesOverTcpAndUdp) {
  for (const Damage& d : damages()) {
    SCOPED_TRACE(d.what);
    {
      ovx::test::TcpPeer peer;
      ST_COMM_PARAMS params = ovx::test::linkParams(1024, 200);
      void* h = tcpcomm_INIT(&params, "127.0.0.1", peer.port(), 0);
      ASSERT_NE(h, nullptr);
      ASSERT_TRUE(peer.accept());
      ASSERT_TRUE(peer.send(d.frame));
      int cmd = -1;
      uint8_t buf[32];
      int len = sizeof buf;
      const int rc = tcpcomm_READCMD(h, &cmd, buf, &len, 200);
      EXPECT_EQ(rc, d.tcp) << "TCP";
      EXPECT_EQ(cmd, rc > 0 ? 200 : -1) << "TCP";
      tcpcomm_CLOSE(h);
    }
    {
      ovx::test::UdpPeer peer;
      ST_COMM_PARAMS params = ovx::test::linkParams(1024, 200);
      void* h = udpcomm_INIT(&params, "127.0.0.1", peer.port(), 0);
      ASSERT_NE(h, nullptr);
      ASSERT_TRUE(peer.sendTo(ovx::test::linkLocalPort(h), d.frame));
      int cmd = -1;
      uint8_t buf[32];
      int len = sizeof buf;
      const int rc = udpcomm_READCMD(h, &cmd, buf, &len, 500);
      EXPECT_EQ(rc, d.udp) << "UDP";
      EXPECT_EQ(cmd, rc > 0 ? 200 : -1) << "UDP";
      udpcomm_CLOSE(h);
    }
  }
}

}  // namespace
