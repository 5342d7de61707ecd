// With the dump flag set, frames and packets that carry the communication
// password or the key made from it never reach the log; others are dumped.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <algorithm>
#include <cctype>
#include <thread>

#include "link_fixture.h"
#include "ovx/comm.h"
#include "support/log_capture.h"

namespace {

using ovx::test::Bytes;
using ovx::test::LogCapture;

// Eight characters, so the sends below pass length 8, and a terminal packet around it is 8 header
// bytes plus 8, 16 in all.
const Bytes kSecret = ovx::test::bytesOf("S3cr3tPw");

// Any fragment of the secret that a dump line could show.
bool showsSecret(const LogCapture& log) {
  // The secret is searched for as text and as spaced hex. The pieces are shorter than the whole,
  // so a dump that breaks it across two rows can still be caught. None of its bytes has a letter
  // in its hex form (53 33 63 72 33 74 50 77), so the case of the hex digits does not matter.
  for (const char* frag : {"S3cr", "r3tP", "3tPw", "53 33 63 72", "72 33 74", "74 50 77"})
    if (log.contains(frag)) return true;
  return false;
}

// Counts the log lines that begin with six hex digits, a colon and a space, such as "000010: ".
// Other log text is ignored, so a step may log messages and still count as not dumped.
int dumpLines(const LogCapture& log) {
  int n = 0;
  for (const auto& l : log.lines()) {
    const std::string& t = l.text;
    // The size test comes first because it keeps the reads of t[6] and t[7] in range.
    bool offset = t.size() > 8 && t[6] == ':' && t[7] == ' ';
    for (int i = 0; offset && i < 6; ++i) offset = std::isxdigit(static_cast<unsigned char>(t[i]));
    if (offset) ++n;
  }
  return n;
}

// The command goes in low byte first: 1102 is 0x044E, so p[0] is 0x4E and p[1] is 0x04. The data
// starts at byte 8, right after the header.
Bytes terminalPacket(uint16_t command, const Bytes& data) {
  Bytes p(8 + data.size(), 0);
  p[0] = static_cast<uint8_t>(command);
  p[1] = static_cast<uint8_t>(command >> 8);
  p[4] = 7;
  p[6] = 1;
  std::copy(data.begin(), data.end(), p.begin() + 8);
  return p;
}

class CredentialDumpTest : public ::testing::Test {
 protected:
  void openTcp() {
    ST_COMM_PARAMS params = ovx::test::linkParams(5120, 1000, COMM_FLAG_DUMP);
    tcp_ = tcpcomm_INIT(&params, "127.0.0.1", tcpPeer_.port(), 0);
    ASSERT_NE(tcp_, nullptr);
    if (withPolicy_) ovx::test::applyEnginePolicy(tcp_);
    ASSERT_TRUE(tcpPeer_.accept());
  }
  void openUdp() {
    ST_COMM_PARAMS params = ovx::test::linkParams(5120, 1000, COMM_FLAG_DUMP);
    udp_ = udpcomm_INIT(&params, "127.0.0.1", udpPeer_.port(), 0);
    ASSERT_NE(udp_, nullptr);
    if (withPolicy_) ovx::test::applyEnginePolicy(udp_);
    udpLocal_ = ovx::test::linkLocalPort(udp_);
  }
  void TearDown() override {
    tcpcomm_CLOSE(tcp_);
    udpcomm_CLOSE(udp_);
  }
  // Runs `step` under a fresh capture; expects it hidden or dumped.
  void expectHidden(const char* what, const std::function<void()>& step, bool hidden,
                    bool anyDumpAllowed = false) {
    LogCapture log;
    step();
    if (hidden) {
      EXPECT_FALSE(showsSecret(log)) << what;
      if (!anyDumpAllowed) {
        EXPECT_EQ(dumpLines(log), 0) << what;
      }
    } else {
      EXPECT_TRUE(showsSecret(log)) << what << ": the control case must be dumped";
      EXPECT_GT(dumpLines(log), 0) << what;
    }
  }

  bool withPolicy_ = true;  // the engines set one on every link they open
  ovx::test::TcpPeer tcpPeer_;
  ovx::test::UdpPeer udpPeer_;
  void* tcp_ = nullptr;
  void* udp_ = nullptr;
  uint16_t udpLocal_ = 0;
};

TEST_F(CredentialDumpTest, TcpDornFrames) {
  openTcp();
  _SessionHdr_ hdr{3, 4};
  // Commands 1 and 118 must stay hidden; 2 is the control.
  for (int cmd : {1, 118, 2}) {
    expectHidden(
        "tcp SENDCMD", [&] { tcpcomm_SENDCMD(tcp_, cmd, kSecret.data(), 8, &hdr); }, cmd != 2);
    // A frame with 8 payload bytes is 5 + 8 + 3 = 16 bytes; the session header brings it to 20.
    // The UDP test passes no header and expects 16.
    EXPECT_EQ(tcpPeer_.receive(20).size(), 20u);
  }
  for (uint8_t cmd : {1, 118, 200}) {
    ASSERT_TRUE(tcpPeer_.send(ovx::test::dornFrame(cmd, kSecret)));
    expectHidden(
        "tcp READCMD",
        [&] {
          int c = 0;
          uint8_t buf[16];
          int len = sizeof buf;
          // The result is the length of the whole frame, 16, not that of the 8-byte payload.
          EXPECT_EQ(tcpcomm_READCMD(tcp_, &c, buf, &len, 1000), 16);
        },
        cmd != 200);
  }
}

TEST_F(CredentialDumpTest, TcpTerminalPackets) {
  openTcp();
  for (uint16_t cmd : {1102, 1000}) {
    const Bytes packet = terminalPacket(cmd, kSecret);
    expectHidden("tcp SEND", [&] { tcpcomm_SEND(tcp_, packet.data(), 16); }, cmd == 1102);
    // The 16-byte packet travels in an envelope with an 8-byte head, hence 24.
    EXPECT_EQ(tcpPeer_.receive(24).size(), 24u);
  }
  for (uint16_t cmd : {1102, 2000}) {
    // The body's first segment is a single byte: the command is not known
    // until the second byte arrives.
    const Bytes e = ovx::test::envelope(terminalPacket(cmd, kSecret));
    std::thread sender([&] {
      // Nine bytes are the 8-byte envelope head and the low byte of the command, 0x4E for 1102.
      tcpPeer_.send(Bytes(e.begin(), e.begin() + 9));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      tcpPeer_.send(Bytes(e.begin() + 9, e.end()));
    });
    expectHidden(
        "tcp READ",
        [&] {
          uint8_t buf[64];
          EXPECT_EQ(tcpcomm_READ(tcp_, buf, sizeof buf, 1000), 16);
        },
        cmd == 1102, /*anyDumpAllowed=*/true);
    // The thread uses e by reference, so it must end before this pass of the loop does.
    sender.join();
  }
}

TEST_F(CredentialDumpTest, UdpFramesAndPackets) {
  openUdp();
  for (int cmd : {1, 118, 2}) {
    expectHidden(
        "udp SENDCMD", [&] { udpcomm_SENDCMD(udp_, cmd, kSecret.data(), 8, nullptr); }, cmd != 2);
    EXPECT_EQ(udpPeer_.receive().size(), 16u);
  }
  for (uint16_t cmd : {1102, 1000}) {
    const Bytes packet = terminalPacket(cmd, kSecret);
    expectHidden("udp SEND", [&] { udpcomm_SEND(udp_, packet.data(), 16); }, cmd == 1102);
    // UDP adds no envelope: the datagram is the 16-byte packet itself, where TCP sent 24 bytes.
    EXPECT_EQ(udpPeer_.receive().size(), 16u);
  }
  for (uint8_t cmd : {118, 200}) {
    ASSERT_TRUE(udpPeer_.sendTo(udpLocal_, ovx::test::dornFrame(cmd, kSecret)));
    expectHidden(
        "udp READCMD",
        [&] {
          int c = 0;
          uint8_t buf[16];
          int len = sizeof buf;
          EXPECT_EQ(udpcomm_READCMD(udp_, &c, buf, &len, 1000), 16);
        },
        cmd != 200);
  }
  for (uint16_t cmd : {1102, 2000}) {
    ASSERT_TRUE(udpPeer_.sendTo(udpLocal_, terminalPacket(cmd, kSecret)));
    expectHidden(
        "udp READ",
        [&] {
          uint8_t buf[64];
          EXPECT_EQ(udpcomm_READ(udp_, buf, sizeof buf, 1000), 16);
        },
        cmd == 1102);
  }
}

// A link that was given no policy cannot tell a credential from other
// bytes: with the dump flag set it still dumps nothing.
TEST_F(CredentialDumpTest, WithoutAPolicyNothingIsDumped) {
  withPolicy_ = false;
  openTcp();
  openUdp();
  for (int cmd : {1, 2}) {
    expectHidden("tcp SENDCMD", [&] { tcpcomm_SENDCMD(tcp_, cmd, kSecret.data(), 8, nullptr); }, true);
    EXPECT_EQ(tcpPeer_.receive(16).size(), 16u);
    expectHidden("udp SENDCMD", [&] { udpcomm_SENDCMD(udp_, cmd, kSecret.data(), 8, nullptr); }, true);
    EXPECT_EQ(udpPeer_.receive().size(), 16u);
  }
  const Bytes packet = terminalPacket(1102, kSecret);
  expectHidden("tcp SEND", [&] { tcpcomm_SEND(tcp_, packet.data(), 16); }, true);
  EXPECT_EQ(tcpPeer_.receive(24).size(), 24u);
}

}  // namespace
