// Opening, single commands and closing against the simulated terminal over
// TCP and UDP: connect payloads, authentication, open statuses, the
// version and storage-counter caches, repeat rules and CMD_EXIT.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine_sim.h"
#include "runtime/platform.h"
#include "standalone/engine/cmd_codes.h"
#include "support/log_capture.h"

namespace ovx::test {
namespace {

class SessionTest : public ::testing::TestWithParam<Link> {
 protected:
  // A member of the fixture, so each test gets its own simulator with no packets recorded and no
  // answers scripted by an earlier test.
  SimTerminal terminal;
};

INSTANTIATE_TEST_SUITE_P(Links, SessionTest, ::testing::Values(Link::Tcp, Link::Udp),
                         linkParamName);

TEST_P(SessionTest, InitSendsTheClientTextAndTakesTheSessionId) {
  Connection c(openInit(terminal, GetParam()));
  ASSERT_TRUE(c);
  EXPECT_EQ(XEMBPRO_LASTERROR(), 0);
  const auto connects = terminal.received(CMD_CONNECT);
  ASSERT_EQ(connects.size(), 1u);
  // Twelve characters and the closing zero: the terminator is part of the payload, 13 bytes in
  // all.
  const Bytes expected = {'c', 'l', 'i', 'e', 'n', 't', '=', 'p', 'h', 'o', 'n', 'e', 0};
  EXPECT_EQ(connects[0].data, expected);
  // No session exists yet, so the connect goes out with session id 0 and reply id 0.
  EXPECT_EQ(connects[0].sessionId, 0);
  EXPECT_EQ(connects[0].replyId, 0);
  const auto replies = terminal->sentPackets();
  ASSERT_FALSE(replies.empty());
  // The first packet the terminal sends is the answer to the connect. Its session id is the one
  // that later requests have to carry, which the version request below confirms.
  const uint16_t session = replies[0].sessionId;

  uint16_t code = CMD_GET_VERSION;
  unsigned char version[64] = {};
  XEMBPRO_SENDCMD(c.get(), &code, version, sizeof(version), 0, 1000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_STREQ(reinterpret_cast<char*>(version), "Ver 6.60 Apr 28 2015");
  const auto requests = terminal.received(CMD_GET_VERSION);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].sessionId, session);
  EXPECT_EQ(requests[0].replyId, 1);  // the counter after the accepted connect
}

TEST_P(SessionTest, InitExSendsNoConnectData) {
  Connection c(openInitEx(terminal, GetParam()));
  ASSERT_TRUE(c);
  EXPECT_EQ(XEMBPRO_LASTERROR(), 0);
  const auto connects = terminal.received(CMD_CONNECT);
  ASSERT_EQ(connects.size(), 1u);
  // The plain open sends the client text here; the extended open sends a bare connect.
  EXPECT_TRUE(connects[0].data.empty());
}

TEST_P(SessionTest, AuthenticationWithTheRightPasswordIsAccepted) {
  terminal->setCommKey(20241221);
  // Capturing starts before the open so that lines logged during authentication are searched as
  // well.
  LogCapture log;
  const uint32_t before = pd_get_ticks();
  Connection c(openInit(terminal, GetParam(), 20241221));
  const uint32_t after = pd_get_ticks();
  ASSERT_TRUE(c);
  EXPECT_EQ(XEMBPRO_LASTERROR(), 0);
  const auto auths = terminal.received(CMD_AUTH);
  ASSERT_EQ(auths.size(), 1u);
  ASSERT_EQ(auths[0].data.size(), 4u);
  // The third byte is the low byte of the tick counter while opening.
  ASSERT_LT(after - before, 200u);
  // The cast keeps the difference modulo 256, so a low byte that wraps between the two readings
  // still compares: 0xFE before and 0x01 in the key give 3. The 200 tick limit above matters here,
  // because with 255 or more ticks elapsed any byte would pass.
  EXPECT_LE(static_cast<uint8_t>(auths[0].data[2] - (before & 0xFF)), after - before);
  // The key does not reach the log, not even as a dump.
  char hex[16];
  const Bytes& k = auths[0].data;
  std::snprintf(hex, sizeof(hex), "%02x %02x %02x %02x", k[0], k[1], k[2], k[3]);
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(hex), std::string::npos) << line.text;
  // The session continues under the id the terminal gave.
  uint16_t code = CMD_GET_PINWIDTH;
  unsigned char reply[16] = {};
  XEMBPRO_SENDCMD(c.get(), &code, reply, sizeof(reply), 0, 1000);
  EXPECT_EQ(code, CMD_ACK_OK);
}

TEST_P(SessionTest, RefusedAuthenticationGivesMinus6OrMinus5) {
  terminal->setCommKey(1111);
  EXPECT_EQ(openInit(terminal, GetParam(), 2222), nullptr);
  // The same refusal has two codes: -6 from the plain open and -5 from the extended one. Callers
  // tell them apart by the entry point they used.
  EXPECT_EQ(XEMBPRO_LASTERROR(), -6);
  EXPECT_EQ(openInitEx(terminal, GetParam(), 2222), nullptr);
  EXPECT_EQ(XEMBPRO_LASTERROR(), -5);
  // One authentication for each open: a refused key is not tried a second time.
  EXPECT_EQ(terminal.count(CMD_AUTH), 2u);
}

TEST_P(SessionTest, ConnectNotAcceptedGivesMinus5) {
  // When the connect itself is turned down, both entry points agree on -5, unlike the refused
  // password above.
  terminal->ackUnknown(CMD_CONNECT);
  EXPECT_EQ(openInit(terminal, GetParam()), nullptr);
  EXPECT_EQ(XEMBPRO_LASTERROR(), -5);
  EXPECT_EQ(openInitEx(terminal, GetParam()), nullptr);
  EXPECT_EQ(XEMBPRO_LASTERROR(), -5);
}

TEST_P(SessionTest, StorageCountersAndVersionAreServedFromTheCache) {
  Connection c(openInit(terminal, GetParam()));
  ASSERT_TRUE(c);
  unsigned char first[200] = {}, second[200] = {};
  uint16_t code = CMD_GET_FREE_SIZES;
  XEMBPRO_SENDCMD(c.get(), &code, first, sizeof(first), 0, 1000);
  ASSERT_EQ(code, CMD_ACK_OK);
  code = CMD_GET_FREE_SIZES;
  EXPECT_EQ(XEMBPRO_SENDCMD(c.get(), &code, second, sizeof(second), 0, 1000), 0);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_EQ(0, std::memcmp(first, second, sizeof(first)));
  // Still one request at the terminal, so the second call was answered without any traffic, with
  // the same 200 bytes and a return value of 0.
  EXPECT_EQ(terminal.count(CMD_GET_FREE_SIZES), 1u);
  // Not back to back: asked again.
  code = CMD_GET_PINWIDTH;
  // Any command in between is enough to end the reuse of the counters. The version behaves
  // differently and is kept for the session.
  XEMBPRO_SENDCMD(c.get(), &code, second, sizeof(second), 0, 1000);
  code = CMD_GET_FREE_SIZES;
  XEMBPRO_SENDCMD(c.get(), &code, second, sizeof(second), 0, 1000);
  EXPECT_EQ(terminal.count(CMD_GET_FREE_SIZES), 2u);

  char v1[64] = {}, v2[8] = {};
  code = CMD_GET_VERSION;
  XEMBPRO_SENDCMD(c.get(), &code, reinterpret_cast<unsigned char*>(v1), sizeof(v1), 0, 1000);
  ASSERT_EQ(code, CMD_ACK_OK);
  // A fresh request would now return Ver 9.99, so getting the old text back shows that the reply
  // came from the cache. The 8 byte buffer takes seven characters and the closing zero.
  terminal->setFirmwareVersion("Ver 9.99");
  code = CMD_GET_VERSION;
  XEMBPRO_SENDCMD(c.get(), &code, reinterpret_cast<unsigned char*>(v2), sizeof(v2), 0, 1000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_STREQ(v2, "Ver 6.6");  // the cached text, cut to the capacity
  EXPECT_EQ(terminal.count(CMD_GET_VERSION), 1u);
}

// A request naming one counter by its position is never answered from the
// cached table, nor does its one-word reply become the cache.
TEST_P(SessionTest, StorageCounterRequestWithAPositionIsAlwaysSent) {
  Connection c(openInit(terminal, GetParam()));
  ASSERT_TRUE(c);
  terminal->setStorageCounter(4, 111);
  terminal->setStorageCounter(6, 222);
  unsigned char buf[200] = {};
  uint16_t code = CMD_GET_FREE_SIZES;
  XEMBPRO_SENDCMD(c.get(), &code, buf, sizeof(buf), 0, 1000);
  ASSERT_EQ(code, CMD_ACK_OK);
  for (uint32_t position : {4u, 6u}) {
    SCOPED_TRACE(position);
    std::memset(buf, 0, sizeof buf);
    buf[0] = static_cast<unsigned char>(position);
    code = CMD_GET_FREE_SIZES;
    XEMBPRO_SENDCMD(c.get(), &code, buf, sizeof(buf), 4, 1000);
    ASSERT_EQ(code, CMD_ACK_OK);
    EXPECT_EQ(buf[0] | (buf[1] << 8), position == 4 ? 111 : 222);
  }
  code = CMD_GET_FREE_SIZES;
  XEMBPRO_SENDCMD(c.get(), &code, buf, sizeof(buf), 0, 1000);
  EXPECT_EQ(terminal.count(CMD_GET_FREE_SIZES), 4u);
}

TEST_P(SessionTest, FailedStorageCounterRequestIsNotServedFromTheCache) {
  Connection c(openInit(terminal, GetParam()));
  ASSERT_TRUE(c);
  terminal->ackRetry(CMD_GET_FREE_SIZES, 1);  // busy once: no counters
  unsigned char counters[200] = {};
  uint16_t code = CMD_GET_FREE_SIZES;
  XEMBPRO_SENDCMD(c.get(), &code, counters, sizeof(counters), 0, 1000);
  EXPECT_NE(code, CMD_ACK_OK);
  code = CMD_GET_FREE_SIZES;
  XEMBPRO_SENDCMD(c.get(), &code, counters, sizeof(counters), 0, 1000);
  EXPECT_EQ(code, CMD_ACK_OK);
  // Both requests reached the terminal. Had the busy answer been remembered, the second call would
  // have returned it and the count would be 1.
  EXPECT_EQ(terminal.count(CMD_GET_FREE_SIZES), 2u);
}

TEST_P(SessionTest, RepeatIsDoneWithoutBufferAndAskedAgainWithOne) {
  Connection c(openInit(terminal, GetParam()));
  ASSERT_TRUE(c);
  terminal->ackRepeat(CMD_UNLOCK, 1);
  unsigned char door[4] = {3, 0, 0, 0};
  uint16_t code = CMD_UNLOCK;
  // The buffer carries the 4 request bytes, but the reply capacity is 0. With no data expected, a
  // repeat answer means the command was carried out, and sending it again would unlock twice.
  XEMBPRO_SENDCMD(c.get(), &code, door, 0, 4, 1000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_EQ(terminal.count(CMD_UNLOCK), 1u);

  terminal->ackRepeat(CMD_GET_PINWIDTH, 1);
  unsigned char width[8] = {};
  code = CMD_GET_PINWIDTH;
  // Here a reply capacity is given, and the repeat answer brings no width. The engine has to ask
  // again, or the caller would see success with an empty buffer.
  XEMBPRO_SENDCMD(c.get(), &code, width, sizeof(width), 0, 1000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_EQ(terminal.count(CMD_GET_PINWIDTH), 2u);  // repeated for its data
}

TEST_P(SessionTest, ExitIsReportedDoneOnASilentTerminal) {
  Connection c(openInit(terminal, GetParam()));
  ASSERT_TRUE(c);
  // The terminal receives the exit but its one answer is dropped, so the call ends by its timeout
  // of 300 and still reports success.
  terminal->dropReplies(1, CMD_EXIT);
  uint16_t code = CMD_EXIT;
  XEMBPRO_SENDCMD(c.get(), &code, nullptr, 0, 0, 300);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_EQ(terminal.count(CMD_EXIT), 1u);  // never repeated
}

TEST(SessionOpen, UnknownLibraryGivesMinus1) {
  LogCapture log;
  EXPECT_EQ(XEMBPRO_INIT("nosuchport.qdl", "127.0.0.1", 4370, 0, ignoreEvent, 0, 0), nullptr);
  EXPECT_EQ(XEMBPRO_LASTERROR(), -1);
  EXPECT_TRUE(log.contains("OVX loading library[nosuchport.qdl] error["));
  // A null library name fails in the same way as an unknown one, with the same code from both
  // entry points.
  EXPECT_EQ(XEMBPRO_INITEX(nullptr, "127.0.0.1", 4370, 0, ignoreEvent, 0, 0, nullptr), nullptr);
  EXPECT_EQ(XEMBPRO_LASTERROR(), -1);
}

TEST(SessionOpen, InitWithoutCallbackIsRefusedBeforeAnyTraffic) {
  SimTerminal terminal;
  LogCapture log;
  EXPECT_EQ(XEMBPRO_INIT("tcpcomm.qdl", "127.0.0.1", terminal.tcpPort(), 0, nullptr, 0, 0),
            nullptr);
  EXPECT_EQ(XEMBPRO_LASTERROR(), -1);
  EXPECT_TRUE(log.contains("dornmode of stdsdk not supported"));
  // The refusal comes before the link is used: the terminal saw no connect at all.
  EXPECT_EQ(terminal.count(CMD_CONNECT), 0u);
  // The extended open keeps its worker and works without a callback.
  Connection c(XEMBPRO_INITEX("tcpcomm.qdl", "127.0.0.1", terminal.tcpPort(), 0, nullptr, 0, 0,
                              ""));
  EXPECT_TRUE(c);
}

TEST(SessionOpen, LinkThatDoesNotOpenGivesMinus2OrMinus1) {
  uint16_t closedPort = 0;
  {
    // The inner scope ends the simulator, which leaves a port number that was valid a moment ago
    // and has no listener now.
    SimTerminal gone;
    closedPort = gone.tcpPort();
  }
  EXPECT_EQ(XEMBPRO_INIT("tcpcomm.qdl", "127.0.0.1", closedPort, 0, ignoreEvent, 0, 0), nullptr);
  // A link that does not open gives -2 from the plain open and -1 from the extended one, which is
  // also the code for an unknown library.
  EXPECT_EQ(XEMBPRO_LASTERROR(), -2);
  EXPECT_EQ(XEMBPRO_INITEX("tcpcomm.qdl", "127.0.0.1", closedPort, 0, ignoreEvent, 0, 0, nullptr),
            nullptr);
  EXPECT_EQ(XEMBPRO_LASTERROR(), -1);
}

TEST(SessionOpen, ModemLinkWithoutModemEntriesFailsTheDialUp) {
  SimTerminal terminal;
  // The phone number asks for a dial-up, which the TCP module cannot do. The open fails before any
  // connect is sent, although the terminal is reachable.
  EXPECT_EQ(openInitEx(terminal, Link::Tcp, 0, "5551234"), nullptr);
  EXPECT_EQ(XEMBPRO_LASTERROR(), -5);
  EXPECT_EQ(terminal.count(CMD_CONNECT), 0u);
  EXPECT_EQ(openInitEx(terminal, Link::Tcp, 0, "12345678901234567"), nullptr);  // 17 digits
  EXPECT_EQ(XEMBPRO_LASTERROR(), -5);
}

TEST(SessionOpen, CloseSendsExitAndNullIsIgnored) {
  SimTerminal terminal;
  // Held as a plain pointer because the test closes the handle itself and then counts the exit
  // command.
  void* h = openInit(terminal, Link::Tcp);
  ASSERT_NE(h, nullptr);
  XEMBPRO_CLOSE(h);
  EXPECT_EQ(terminal.count(CMD_EXIT), 1u);
  XEMBPRO_CLOSE(nullptr);
}

}  // namespace
}  // namespace ovx::test
