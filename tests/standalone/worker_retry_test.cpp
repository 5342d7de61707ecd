// Retries when the caller's waits expire, and the busy reply.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "standalone/engine/cmd_codes.h"
#include "standalone/engine/commpro_thread.h"
#include "standalone/engine/exchange.h"
#include "support/log_capture.h"
#include "terminal_peer.h"

namespace ovx {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

// Milliseconds. The handler below replies after half of this, 60, so its bytes arrive while the
// caller is still waiting.
constexpr int kTimeout = 120;

// Answers every request, half a time-out late, with an envelope head whose
// body never comes: the worker's read outlasts the caller's wait.
TerminalPeer::Handler lateAndIncomplete() {
  return [](const Bytes&, size_t) {
    // Magic, then a little-endian length of 16. The reader now expects 16 more bytes, which the
    // peer does not send.
    return std::vector<PeerSend>{{{0x50, 0x50, 0x82, 0x7D, 16, 0, 0, 0}, kTimeout / 2}};
  };
}

// Runs the full retry loop against a peer that leaves each request incomplete. When the tries run
// out, the caller gets kExchangeNoReply and the code becomes CMD_ACK_NO. The expired waits are
// counted three ways: by the counter, by the log lines and by the requests at the peer.
TEST(WorkerRetry, EveryExpiredWaitIsRetriedUpToTheTryCount) {
  struct Case {
    uint16_t command;
    int capacity;
    size_t tries;
  };
  const Case cases[] = {
      {CMD_GET_VERSION, 0, 2},
      {CMD_GET_VERSION, 200, 4},
      {CMD_CONNECT, 200, 1},
      {3004, 200, 2},
  };
  for (const Case& tc : cases) {
    TerminalPeer peer(Kind::Tcp, lateAndIncomplete());
    EngineConnection c(Kind::Tcp, peer.port());
    ASSERT_TRUE(c.ok());
    // A start value other than 0 makes it visible that repeated requests carry the same reply id.
    c->requestCounter = 42;
    test::LogCapture log;
    uint8_t buffer[200] = {};
    uint16_t code = tc.command;
    int timeouts = 0;
    EXPECT_EQ(SendCmdRetry(c.get(), &code, buffer, tc.capacity, 0, kTimeout, &timeouts),
              kExchangeNoReply);
    EXPECT_EQ(code, CMD_ACK_NO) << tc.command;
    EXPECT_EQ(static_cast<size_t>(timeouts), tc.tries);
    EXPECT_TRUE(log.contains("retry times exhausted"));
    EXPECT_EQ(log.matching("wait_worker_state timeout").size(), tc.tries);

    ASSERT_TRUE(peer.waitForRequests(tc.tries));
    // Gives a surplus request time to arrive; without the pause, one try too many could go
    // unnoticed by the size check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto requests = peer.requests();
    EXPECT_EQ(requests.size(), tc.tries) << tc.command << "/" << tc.capacity;
    // A request sent again carries the same counter and the same command.
    for (const Bytes& r : requests) EXPECT_EQ(r, terminalPacket(tc.command, 0, 42));
    // No reply was accepted, so the counter must not move on.
    EXPECT_EQ(c->requestCounter.load(), 42);
  }
}

// One level below the retry loop, an expired wait has its own result and leaves the code as it
// was, so a caller can send the same command again. The worker must be back in its idle state and
// still running, ready for the next request.
TEST(WorkerRetry, SingleExpiredWaitReportsTimedOut) {
  TerminalPeer peer(Kind::Tcp, lateAndIncomplete());
  EngineConnection c(Kind::Tcp, peer.port());
  ASSERT_TRUE(c.ok());
  uint16_t code = CMD_GET_VERSION;
  int timeouts = 0;
  CCommproThread* const worker = c->worker;
  // SendPacket is called directly here, so the test holds the worker's lock around it itself.
  Mutex::Autolock hold(worker->lock());
  EXPECT_EQ(SendPacket(c.get(), &code, nullptr, 0, 0, 1, kTimeout, &timeouts), kExchangeTimedOut);
  EXPECT_EQ(code, CMD_GET_VERSION);
  EXPECT_EQ(timeouts, 1);
  EXPECT_EQ(worker->currentState(), kWorkerIdle);
  EXPECT_TRUE(worker->isRunning());
}

// A busy reply counts as an answer: its session field is returned, its data is copied and no
// second request goes out. Unlike other replies, it does not replace the caller's code, and the
// call returns only after the extra delay.
TEST(WorkerRetry, BusyReplyDelaysTheCallerAndLeavesTheCode) {
  TerminalPeer peer(Kind::Tcp, [](const Bytes& req, size_t) {
    return std::vector<PeerSend>{
        {envelope(terminalPacket(CMD_ACK_RETRY, 0x0777, u16At(req, 6), {5, 6}))}};
  });
  EngineConnection c(Kind::Tcp, peer.port());
  ASSERT_TRUE(c.ok());
  uint8_t out[4] = {};
  uint16_t code = CMD_ENABLEDEVICE;
  const auto start = Clock::now();
  EXPECT_EQ(SendCmdRetry(c.get(), &code, out, 4, 0, 1000, nullptr), 0x0777);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kRetryReplyDelayMs));
  EXPECT_EQ(code, CMD_ENABLEDEVICE);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(peer.requestCount(), 1u);
}

// An in-memory link whose first sends fail; it keeps the command of every
// packet it was handed.
std::vector<uint16_t> gSentCommands;
// Number of sends still to fail. A plain int is enough because the test using it runs without a
// worker.
int gFailingSends = 0;
int flakySend(void*, const unsigned char* data, int length) {
  // Recorded before the failure is decided, so failed tries are in the list too.
  gSentCommands.push_back(static_cast<uint16_t>(data[0] | (data[1] << 8)));
  if (gFailingSends > 0) {
    --gFailingSends;
    return -104;
  }
  return length;
}

TEST(WorkerRetry, FailedSendIsRetriedWithTheOriginalCommand) {
  ST_COMM_MODULE module{};
  module.SEND = flakySend;
  InMemoryConnection h(module);
  ASSERT_TRUE(h.ok());
  h->exchangeMode = kExchangeWithoutWorker;

  gSentCommands.clear();
  // Two failures and one success make three sends, within the four tries CMD_DATA has when a
  // time-out is given.
  gFailingSends = 2;
  uint16_t code = CMD_DATA;
  // A failed try leaves CMD_ACK_ERROR_CMD in the code, as the last case shows, so the loop must
  // restore CMD_DATA before it sends again. The result 8 is the bare header, as flakySend returns
  // the length it was given.
  EXPECT_EQ(SendCmdNoWait(h.get(), &code, nullptr, 0, 100), 8);
  EXPECT_EQ(code, CMD_DATA);
  EXPECT_EQ(gSentCommands, (std::vector<uint16_t>{CMD_DATA, CMD_DATA, CMD_DATA}));

  // CMD_EXIT is tried once; the failure becomes CMD_ACK_NO.
  gSentCommands.clear();
  gFailingSends = 1;
  code = CMD_EXIT;
  EXPECT_EQ(SendCmdNoWait(h.get(), &code, nullptr, 0, 100), kExchangeNoReply);
  EXPECT_EQ(code, CMD_ACK_NO);
  EXPECT_EQ(gSentCommands.size(), 1u);

  // Without a time-out a single try; its failure is the module's result.
  gSentCommands.clear();
  gFailingSends = 1;
  code = CMD_DATA;
  // SendPacket without the retry loop passes the module's -104 straight through, where
  // SendCmdNoWait above turned the failure into kExchangeNoReply.
  EXPECT_EQ(SendPacket(h.get(), &code, nullptr, 0, 0, 0, 0, nullptr), -104);
  EXPECT_EQ(code, CMD_ACK_ERROR_CMD);
}

}  // namespace
}  // namespace ovx
