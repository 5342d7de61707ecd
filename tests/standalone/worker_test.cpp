// The connection worker over loopback terminals: start-up, reply delivery,
// reply-id matching, checksum, realtime events, limits and modes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "runtime/thread.h"
#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/commpro_thread.h"
#include "standalone/engine/exchange.h"
#include "support/log_capture.h"
#include "terminal_peer.h"

namespace ovx {
namespace {

using namespace test;

constexpr int kTimeout = 500;

// The reply id is the last 16-bit field of the 8-byte header, at offset 6.
uint16_t replyIdOf(const Bytes& request) { return u16At(request, 6); }

// A terminal that answers every request with `code`, session field 0x1111
// and the request's own reply id.
TerminalPeer::Handler answerWith(uint16_t code, const Bytes& data = {}) {
  // The code and data are captured by value because the handler is run after this function has
  // returned.
  return [code, data](const Bytes& req, size_t) {
    return std::vector<PeerSend>{{envelope(terminalPacket(code, 0x1111, replyIdOf(req), data))}};
  };
}

// Creating a connection does not start its worker; the first waited exchange does. Using
// connection a must leave b's worker untouched, and once both run, they have different thread ids,
// neither of them the test's own.
TEST(Worker, FirstExchangeStartsItAndEachConnectionHasItsOwn) {
  TerminalPeer peerA(Kind::Tcp, answerWith(CMD_ACK_OK));
  TerminalPeer peerB(Kind::Tcp, answerWith(CMD_ACK_OK));
  EngineConnection a(Kind::Tcp, peerA.port());
  EngineConnection b(Kind::Tcp, peerB.port());
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_FALSE(a->worker->isRunning());
  EXPECT_EQ(a->worker->currentState(), kWorkerCreated);

  uint16_t code = CMD_GET_VERSION;
  // A successful exchange returns the session field of the reply, and the code is replaced by the
  // reply's command.
  EXPECT_EQ(SendCmdRetry(a.get(), &code, nullptr, 0, 0, kTimeout, nullptr), 0x1111);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(a->worker->isRunning());
  EXPECT_EQ(a->worker->currentState(), kWorkerIdle);
  EXPECT_FALSE(b->worker->isRunning());

  code = CMD_GET_VERSION;
  EXPECT_EQ(SendCmdRetry(b.get(), &code, nullptr, 0, 0, kTimeout, nullptr), 0x1111);
  EXPECT_TRUE(a->worker->isRunning());
  EXPECT_TRUE(b->worker->isRunning());
  EXPECT_NE(a->worker->getTid(), b->worker->getTid());
  EXPECT_NE(a->worker->getTid(), getTid());
  EXPECT_EQ(peerA.requestCount(), 1u);
  EXPECT_EQ(peerB.requestCount(), 1u);
}

// One buffer serves both directions, so its size, the reply capacity (16) and the parameter length
// (3) are separate numbers. The 20-byte reply is cut to 16 bytes in the buffer.
TEST(Worker, RequestIsByteExactAndReplyDataIsBoundedByCapacity) {
  const Bytes replyData = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  TerminalPeer peer(Kind::Tcp, answerWith(CMD_ACK_OK, replyData));
  EngineConnection c(Kind::Tcp, peer.port());
  ASSERT_TRUE(c.ok());
  // Non-zero values show that both fields reach the packet; it is compared byte for byte further
  // down.
  c->sessionId = 0x4321;
  c->requestCounter = 5;

  // The buffer carries the parameters in and the reply data out.
  uint8_t buffer[32];
  // The fill value marks untouched bytes, so a write past the capacity shows at index 16.
  std::memset(buffer, 0xEE, sizeof buffer);
  std::memcpy(buffer, "abc", 3);
  uint16_t code = CMD_OPTIONS_RRQ;
  EXPECT_EQ(SendCmdRetry(c.get(), &code, buffer, 16, 3, kTimeout, nullptr), 0x1111);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_EQ(c->requestCounter.load(), 6);
  // The full length of the reply is kept, not the 16 bytes copied, so a caller can detect that
  // data was cut off.
  EXPECT_EQ(c->replyLength.load(), 20);
  EXPECT_EQ(Bytes(buffer, buffer + 16), Bytes(replyData.begin(), replyData.begin() + 16));
  EXPECT_EQ(buffer[16], 0xEE) << "written past the capacity";

  ASSERT_EQ(peer.requestCount(), 1u);
  EXPECT_EQ(peer.requests()[0], terminalPacket(CMD_OPTIONS_RRQ, 0x4321, 5, {'a', 'b', 'c'}));

  // A shorter reply clears the rest of the capacity.
  TerminalPeer shortPeer(Kind::Tcp, answerWith(CMD_ACK_ERROR, {0x42}));
  EngineConnection d(Kind::Tcp, shortPeer.port());
  std::memset(buffer, 0xEE, sizeof buffer);
  code = CMD_OPTIONS_RRQ;
  // One byte arrives for a capacity of 8: bytes 1 to 7 are cleared and byte 8 keeps its fill
  // value.
  EXPECT_EQ(SendCmdRetry(d.get(), &code, buffer, 8, 0, kTimeout, nullptr), 0x1111);
  EXPECT_EQ(code, CMD_ACK_ERROR);
  EXPECT_EQ(Bytes(buffer, buffer + 9), (Bytes{0x42, 0, 0, 0, 0, 0, 0, 0, 0xEE}));
}

// With the counter at 10, replies with id 9, 10 and 11 are accepted, while 8, 7 and 0 are logged
// and skipped. Skipping does not end the wait. For the ids 0, 7, 8, 10, three stale lines are
// logged and the fourth reply is taken, so the result is its session field, 4.
TEST(Worker, ReplyIdOneBelowTheCounterIsAcceptedTwoBelowIsSkipped) {
  struct Case {
    std::vector<uint16_t> replyIds;  // sent in order; the session field is the index + 1
    int32_t result;                  // session field of the accepted reply
    int staleLines;
  };
  const Case cases[] = {
      {{9}, 1, 0},
      {{10}, 1, 0},
      {{11}, 1, 0},
      {{8, 9}, 2, 1},
      {{0, 7, 8, 10}, 4, 3},
  };
  for (const Case& tc : cases) {
    // tc may be captured by reference because the peer lives no longer than this pass of the loop.
    TerminalPeer peer(Kind::Tcp, [&tc](const Bytes&, size_t) {
      std::vector<PeerSend> out;
      for (size_t i = 0; i < tc.replyIds.size(); ++i)
        out.push_back({envelope(terminalPacket(CMD_ACK_OK, static_cast<uint16_t>(i + 1),
                                                  tc.replyIds[i]))});
      return out;
    });
    EngineConnection c(Kind::Tcp, peer.port());
    ASSERT_TRUE(c.ok());
    // Must be set before the exchange, as the accepted ids are judged against it.
    c->requestCounter = 10;
    test::LogCapture log;
    uint16_t code = CMD_GET_PINWIDTH;
    EXPECT_EQ(SendCmdRetry(c.get(), &code, nullptr, 0, 0, kTimeout, nullptr), tc.result)
        << tc.replyIds.size();
    EXPECT_EQ(code, CMD_ACK_OK);
    EXPECT_EQ(static_cast<int>(log.matching("->Invalid ReplyID: Expect 9 But ").size()),
              tc.staleLines);
  }
}

// A damaged reply ends the wait without a result: the call returns 0, the code stays the
// request's, the reply length is -1 and the buffer is left alone. It is treated as an answer all
// the same, so the request is not sent again.
TEST(Worker, ReplyWithBadChecksumIsNeverDelivered) {
  TerminalPeer peer(Kind::Tcp, [](const Bytes& req, size_t) {
    Bytes p = terminalPacket(CMD_ACK_OK, 0x1111, replyIdOf(req), {9, 9, 9, 9});
    // Damages the stored checksum and leaves the data intact, so the header still carries a
    // matching reply id.
    p[3] ^= 0x01;
    return std::vector<PeerSend>{{envelope(p)}};
  });
  EngineConnection c(Kind::Tcp, peer.port());
  ASSERT_TRUE(c.ok());
  test::LogCapture log;
  uint8_t buffer[8] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
  uint16_t code = CMD_GET_FREE_SIZES;
  EXPECT_EQ(SendCmdRetry(c.get(), &code, buffer, 8, 0, kTimeout, nullptr), 0);
  EXPECT_EQ(code, CMD_GET_FREE_SIZES);
  EXPECT_EQ(c->replyLength.load(), -1);
  EXPECT_EQ(buffer[0], 0x77);
  EXPECT_TRUE(log.contains("->Bad Checksum!!!"));
  EXPECT_EQ(peer.requestCount(), 1u) << "an answered request is not retried";
}

TEST(Worker, RepeatedEventReachesTheCallbackOnceAndReplyIdZeroAlways) {
  const Bytes eventData = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
  const uint16_t eventIds[] = {4321, 4321, 0, 0, 4322};
  TerminalPeer peer(Kind::Tcp, [&](const Bytes&, size_t index) {
    const uint16_t id = eventIds[index % 5];
    return std::vector<PeerSend>{
        {envelope(terminalPacket(CMD_REG_EVENT, 8, id, eventData))}};
  });
  const int user = 7701;
  test::forgetEvents(user);
  EngineConnection c(Kind::Tcp, peer.port(), user);
  ASSERT_TRUE(c.ok());
  test::LogCapture log;
  for (int i = 0; i < 5; ++i) {
    uint16_t code = CMD_UNLOCK;
    // The event is delivered and the wait goes on; no reply follows, so the
    // call ends with no reply data.
    EXPECT_EQ(SendCmdRetry(c.get(), &code, nullptr, 0, 0, kTimeout, nullptr), 0) << i;
    EXPECT_EQ(code, CMD_UNLOCK);
    if (i == 0) {
      EXPECT_EQ(c->worker->lastEventReplyId().load(), 4321);
    }
  }
  const auto events = test::seenEvents(user);
  ASSERT_EQ(events.size(), 4u);
  for (const auto& e : events) {
    EXPECT_EQ(e.userValue, user);
    EXPECT_EQ(e.eventCode, 8);
    EXPECT_EQ(e.length, 6);
    EXPECT_EQ(e.data, eventData);
  }
  EXPECT_EQ(c->worker->lastEventReplyId().load(), 4322);
  EXPECT_TRUE(c->worker->eventMonitor());
  EXPECT_EQ(log.matching("enable regevent monitor").size(), 5u);
  EXPECT_TRUE(log.contains("ReplyID: 4321-4321, Data=A4A3A2A1"));
}

// An event that comes between a request and its reply reaches the callback,
// and the request still gets its reply.
TEST(Worker, EventBeforeTheReplyIsDeliveredAndTheReplyTaken) {
  const Bytes eventData = {0xE1, 0xE2, 0xE3, 0xE4};
  TerminalPeer peer(Kind::Tcp, [&](const Bytes& request, size_t index) {
    const uint16_t replyId = static_cast<uint16_t>(request[6] | (request[7] << 8));
    return std::vector<PeerSend>{
        {envelope(terminalPacket(CMD_REG_EVENT, 8, static_cast<uint16_t>(600 + index), eventData))},
        {envelope(terminalPacket(CMD_ACK_OK, 1, replyId, {0x09}))}};
  });
  const int user = 7703;
  test::forgetEvents(user);
  EngineConnection c(Kind::Tcp, peer.port(), user);
  ASSERT_TRUE(c.ok());
  for (int i = 0; i < 3; ++i) {
    uint8_t width[4] = {};
    uint16_t code = CMD_GET_PINWIDTH;
    EXPECT_GT(SendCmdRetry(c.get(), &code, width, sizeof width, 0, kTimeout, nullptr), 0) << i;
    EXPECT_EQ(code, CMD_ACK_OK) << i;
    EXPECT_EQ(width[0], 0x09) << i;
  }
  EXPECT_EQ(test::seenEvents(user).size(), 3u);
  EXPECT_EQ(peer.requestCount(), 3u) << "each request answered once, none sent again";
}

TEST(Worker, EventWithoutCallbackIsDroppedQuietly) {
  TerminalPeer peer(Kind::Tcp, [](const Bytes&, size_t) {
    return std::vector<PeerSend>{{envelope(terminalPacket(CMD_REG_EVENT, 3, 5151, {1}))}};
  });
  EngineConnection c(Kind::Tcp, peer.port(), 7702, nullptr);
  ASSERT_TRUE(c.ok());
  const int32_t before = c->worker->lastEventReplyId().load();
  uint16_t code = CMD_UNLOCK;
  EXPECT_EQ(SendCmdRetry(c.get(), &code, nullptr, 0, 0, kTimeout, nullptr), 0);
  EXPECT_EQ(c->worker->lastEventReplyId().load(), before);
  EXPECT_TRUE(c->worker->eventMonitor());
}

// The header counts toward the buffer size: 57 + 8 = 65 bytes do not fit in 64, while 56 + 8 = 64
// fit exactly. The oversized request fails with CMD_ACK_ERROR_CMD before anything is sent.
TEST(Worker, PacketOneByteLargerThanTheSendBufferIsNotSent) {
  TerminalPeer peer(Kind::Tcp, answerWith(CMD_ACK_OK));
  EngineConnection c(Kind::Tcp, peer.port(), 0, test::recordEvent, 64);
  ASSERT_TRUE(c.ok());
  uint8_t data[64] = {};
  test::LogCapture log;
  uint16_t code = CMD_USER_WRQ;
  EXPECT_EQ(SendCmdRetry(c.get(), &code, data, 0, 57, kTimeout, nullptr), 0);
  EXPECT_EQ(code, CMD_ACK_ERROR_CMD);
  EXPECT_TRUE(log.contains("buffer size is small expected[65] allocated[64]"));

  code = CMD_USER_WRQ;
  EXPECT_EQ(SendCmdRetry(c.get(), &code, data, 0, 56, kTimeout, nullptr), 0x1111);
  EXPECT_EQ(code, CMD_ACK_OK);
  ASSERT_TRUE(peer.waitForRequests(1));
  // A single request at the peer proves that the first call put nothing on the link.
  EXPECT_EQ(peer.requestCount(), 1u);
  EXPECT_EQ(peer.requests()[0].size(), 64u);
}

TEST(Worker, LargestPacketsCrossTheTcpLinkBothWays) {
  // 65,536-byte packets: the engine's buffers on TCP, far above the link's
  // package size of 5,120.
  constexpr int kData = 65536 - 8;
  TerminalPeer peer(Kind::Tcp, [](const Bytes& req, size_t) {
    // Walking 65,528 bytes back from the end stops just before the 8-byte header, so the peer
    // returns the data reversed. An unchanged buffer therefore cannot pass as a reply.
    Bytes data(req.rbegin(), req.rbegin() + kData);
    return std::vector<PeerSend>{
        {envelope(terminalPacket(CMD_ACK_DATA, 0x1111, replyIdOf(req), data))}};
  });
  EngineConnection c(Kind::Tcp, peer.port());
  ASSERT_TRUE(c.ok());
  std::vector<uint8_t> buffer(kData);
  // i * 7 alone repeats every 256 bytes. Adding i >> 9 changes the pattern every 512 bytes, so
  // lost or swapped blocks are noticed.
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  // The reply overwrites the buffer, so the sent bytes are kept for both comparisons.
  const Bytes sent = buffer;
  uint16_t code = CMD_DATA;
  EXPECT_EQ(SendCmdRetry(c.get(), &code, buffer.data(), kData, kData, 2000, nullptr), 0x1111);
  EXPECT_EQ(code, CMD_ACK_DATA);
  ASSERT_EQ(peer.requestCount(), 1u);
  EXPECT_EQ(peer.requests()[0], terminalPacket(CMD_DATA, 0, 0, sent));
  EXPECT_EQ(buffer, Bytes(sent.rbegin(), sent.rend()));
}

// Without a worker nobody can receive a reply, so a waited exchange is refused with
// CMD_ACK_ERROR_CMD and the worker is not started. The first packet at the peer is the later
// CMD_FREE_DATA, which shows the refused one was not sent.
TEST(Worker, WithoutWorkerWaitedExchangesFailCleanly) {
  TerminalPeer peer(Kind::Tcp, answerWith(CMD_ACK_OK));
  EngineConnection c(Kind::Tcp, peer.port());
  ASSERT_TRUE(c.ok());
  c->exchangeMode = kExchangeWithoutWorker;
  test::LogCapture log;
  uint16_t code = CMD_GET_VERSION;
  EXPECT_EQ(SendCmdRetry(c.get(), &code, nullptr, 0, 0, kTimeout, nullptr), 0);
  EXPECT_EQ(code, CMD_ACK_ERROR_CMD);
  EXPECT_TRUE(log.contains("dornmode of stdsdk not supported"));
  EXPECT_FALSE(c->worker->isRunning());

  // A send that waits for nothing still goes out.
  code = CMD_FREE_DATA;
  EXPECT_GT(SendCmdNoWait(c.get(), &code, nullptr, 0, kTimeout), 0);
  ASSERT_TRUE(peer.waitForRequests(1));
  EXPECT_EQ(u16At(peer.requests()[0], 0), CMD_FREE_DATA);
}

// No reply is awaited, so the request carries the current counter, 3, and leaves it there. The
// result is a byte count and not a session field.
TEST(Worker, UnwaitedSendReturnsTheBytesSentAndKeepsTheCounter) {
  TerminalPeer peer(Kind::Tcp, answerWith(CMD_ACK_OK));
  EngineConnection c(Kind::Tcp, peer.port());
  ASSERT_TRUE(c.ok());
  c->requestCounter = 3;
  uint8_t data[4] = {1, 2, 3, 4};
  uint16_t code = CMD_DATA;
  // The TCP module reports the envelope head as sent too.
  EXPECT_EQ(SendCmdNoWait(c.get(), &code, data, 4, kTimeout), 8 + 8 + 4);
  EXPECT_EQ(code, CMD_DATA);
  EXPECT_EQ(c->requestCounter.load(), 3);
  ASSERT_TRUE(peer.waitForRequests(1));
  EXPECT_EQ(peer.requests()[0], terminalPacket(CMD_DATA, 0, 3, {1, 2, 3, 4}));
}

// On UDP the datagram marks the packet boundary, so the peer replies without envelope(). The
// counter moves on by one per answered exchange, giving the reply ids 1, 2 and 3.
TEST(Worker, ExchangesOverUdpOnePacketPerDatagram) {
  TerminalPeer peer(Kind::Udp, [](const Bytes& req, size_t) {
    return std::vector<PeerSend>{{terminalPacket(CMD_ACK_OK, 0x2222, replyIdOf(req), {0x33})}};
  });
  EngineConnection c(Kind::Udp, peer.port());
  ASSERT_TRUE(c.ok());
  c->requestCounter = 1;
  for (uint16_t i = 0; i < 3; ++i) {
    uint8_t out[4] = {};
    uint16_t code = CMD_GET_PINWIDTH;
    EXPECT_EQ(SendCmdRetry(c.get(), &code, out, 4, 0, kTimeout, nullptr), 0x2222);
    EXPECT_EQ(code, CMD_ACK_OK);
    EXPECT_EQ(out[0], 0x33);
  }
  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (uint16_t i = 0; i < 3; ++i)
    EXPECT_EQ(requests[i], terminalPacket(CMD_GET_PINWIDTH, 0, static_cast<uint16_t>(1 + i)));
}

// Skipped replies must not hold a caller forever. Id 2 is far below the accepted 99, and the peer
// sends six more replies than the limit, so the limit ends the wait and not a lack of replies.
TEST(Worker, EndlessStaleRepliesAreGivenUp) {
  TerminalPeer peer(Kind::Tcp, [](const Bytes&, size_t) {
    std::vector<PeerSend> out;
    for (int i = 0; i < kMaxStaleReplies + 6; ++i)
      out.push_back({envelope(terminalPacket(CMD_ACK_OK, 1, 2))});
    return out;
  });
  EngineConnection c(Kind::Tcp, peer.port());
  ASSERT_TRUE(c.ok());
  c->requestCounter = 100;
  test::LogCapture log;
  uint16_t code = CMD_GET_PINWIDTH;
  // The longer time-out leaves room to read the replies up to the limit before the wait itself
  // could expire.
  EXPECT_EQ(SendCmdRetry(c.get(), &code, nullptr, 0, 0, 2000, nullptr), 0);
  EXPECT_EQ(code, CMD_GET_PINWIDTH);
  EXPECT_EQ(static_cast<int>(log.matching("->Invalid ReplyID").size()), kMaxStaleReplies);
  EXPECT_TRUE(log.contains("stale replies, request given up"));
}

TEST(Worker, ConcurrentCallersOnOneConnectionEachGetTheirOwnReply) {
  // The terminal echoes the request's data: a reply handed to the wrong
  // caller, or two requests in flight at once, shows as a mismatch.
  TerminalPeer peer(Kind::Tcp, [](const Bytes& req, size_t) {
    // Drops the 8-byte header and keeps the caller's bytes.
    const Bytes data(req.begin() + 8, req.end());
    return std::vector<PeerSend>{
        {envelope(terminalPacket(CMD_ACK_OK, 0x1111, replyIdOf(req), data))}};
  });
  EngineConnection c(Kind::Tcp, peer.port());
  ASSERT_TRUE(c.ok());
  constexpr int kThreads = 4;
  constexpr int kEach = 10;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while the threads run.
    callers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Thread number and round make the data of each call unique, so a swapped reply cannot
        // look right by chance.
        uint8_t buffer[8] = {static_cast<uint8_t>(t), static_cast<uint8_t>(i), 0xC0, 0xDE};
        const Bytes sent(buffer, buffer + 4);
        uint16_t code = CMD_MCU_COMMAND;
        const int32_t r = SendCmdRetry(c.get(), &code, buffer, 8, 4, 2000, nullptr);
        if (r != 0x1111 || code != CMD_ACK_OK || Bytes(buffer, buffer + 4) != sent) ++mismatches;
      }
    });
  }
  for (auto& th : callers) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  // 4 threads with 10 calls each give 40 requests. The exact count rules out hidden retries, and
  // the counter at 40 shows it advanced once per exchange.
  EXPECT_EQ(peer.requestCount(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(c->requestCounter.load(), kThreads * kEach);
}

// The callback below exchanges on the connection it is called for.
_HandleHeader* gReentrant = nullptr;
// Atomic because the callback and the test may run on different threads. The result starts at
// -1000, so a callback that did not run is not mistaken for the expected 0.
std::atomic<int> gReentrantCode{0};
std::atomic<int> gReentrantResult{-1000};

void exchangeFromCallback(int, int, int, intptr_t) {
  // Starts as CMD_ACK_OK so that the change to CMD_ACK_ERROR_CMD is visible.
  uint16_t code = CMD_ACK_OK;
  gReentrantResult = SendCmdRetry(gReentrant, &code, nullptr, 0, 0, 100, nullptr);
  gReentrantCode = code;
}

// The outer call is still waiting when the event callback starts another exchange on the same
// connection. Waiting there would block the worker that has to serve it, so the inner call returns
// 0 at once. One request at the peer confirms that it was not sent.
TEST(Worker, ExchangeFromTheEventCallbackIsRefusedInsteadOfDeadlocking) {
  TerminalPeer peer(Kind::Tcp, [](const Bytes&, size_t) {
    // Reply id 0 is exempt from the repeat check, so an id left in LastRID by another test cannot
    // suppress the callback.
    return std::vector<PeerSend>{{envelope(terminalPacket(CMD_REG_EVENT, 1, 0))}};
  });
  EngineConnection c(Kind::Tcp, peer.port(), 0, exchangeFromCallback);
  ASSERT_TRUE(c.ok());
  // Has to be set before the exchange below, since that is what triggers the callback.
  gReentrant = c.get();
  uint16_t code = CMD_UNLOCK;
  EXPECT_EQ(SendCmdRetry(c.get(), &code, nullptr, 0, 0, kTimeout, nullptr), 0);
  EXPECT_EQ(gReentrantResult.load(), 0);
  EXPECT_EQ(gReentrantCode.load(), CMD_ACK_ERROR_CMD);
  EXPECT_EQ(peer.requestCount(), 1u);
}

TEST(Worker, CloseStopsAnIdleWorkerWithinAPollPeriod) {
  TerminalPeer peer(Kind::Tcp, answerWith(CMD_ACK_OK));
  // Held by pointer so that the destructor can be run and timed at a chosen point.
  auto c = std::make_unique<EngineConnection>(Kind::Tcp, peer.port());
  ASSERT_TRUE(c->ok());
  uint16_t code = CMD_GET_VERSION;
  EXPECT_EQ(SendCmdRetry(c->get(), &code, nullptr, 0, 0, kTimeout, nullptr), 0x1111);
  const auto start = std::chrono::steady_clock::now();
  // Destroys the handle while its worker is idle; the time measured includes stopping the worker.
  c.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

// An in-memory modem link: answers every read with a fixed text and keeps
// the time-out it was given.
struct ModemLink {
  std::string answer;
  // -1 means no read has taken place yet.
  int lastTimeout = -1;
  int lastCapacity = -1;
};
ModemLink gModem;
int modemRead(void*, unsigned char* buffer, int size, int timeout) {
  gModem.lastTimeout = timeout;
  gModem.lastCapacity = size;
  // Copies no more than the capacity offered: of "CONNECT 9600", 9 of the 12 characters are taken.
  // An empty answer returns 0 at once.
  const int n = std::min(size, static_cast<int>(gModem.answer.size()));
  std::memcpy(buffer, gModem.answer.data(), static_cast<size_t>(n));
  return n;
}

// In AT mode the worker reads from the modem instead of waiting for packets. The handle is kept
// across the cases, so the answer count adds up: 1, then 2, and still 2 after the empty answer.
// Command 5000 is read with a time-out of 300 ms and 5001 with 30,000.
TEST(Worker, AtModeCountsModemAnswers) {
  ST_COMM_MODULE module{};
  module.READFROMMODEM = modemRead;
  InMemoryConnection h(module);
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(createWorker(h.get(), true));
  struct Case {
    const char* answer;
    int32_t command;
    int commandLength;
    int wantTimeout;
    int answers;
  };
  const Case cases[] = {{"OK\r\n", 5000, 3, 300, 1}, {"CONNECT 9600", 5001, 9, 30000, 2},
                        {"", 5000, 3, 300, 2}};
  for (const Case& tc : cases) {
    gModem.answer = tc.answer;
    Mutex::Autolock hold(h->worker->lock());
    ASSERT_TRUE(h->worker->ensureRunning());
    // The worker takes the kind and size of the read from these two fields, so they are set before
    // the hand-over.
    h->atCommandCode = tc.command;
    h->atCommandLength = tc.commandLength;
    // The result is false in all three cases, with or without an answer; the count on the handle
    // is what tells them apart.
    EXPECT_FALSE(h->worker->awaitHandOver(300));
    EXPECT_EQ(h->atAnswerCount, tc.answers) << tc.answer;
    EXPECT_EQ(gModem.lastTimeout, tc.wantTimeout);
    // The command length serves as the read capacity.
    EXPECT_EQ(gModem.lastCapacity, tc.commandLength);
  }
}

}  // namespace
}  // namespace ovx
