// Single faults the terminal campaigns found, each on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "faults_fixture.h"
#include "ovx/xembpro.h"
#include "runtime/log.h"
#include "standalone/engine/cmd_codes.h"
#include "terminal/terminal_sim.h"

namespace ovx::test {
namespace {

constexpr uint16_t kReadFile = 1702;
const char kName[] = "set.bin";

void ignoreEvent(int, int, int, intptr_t) {}

class TerminalRegression : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::TerminalSimOptions options;
    options.tcpPort = 0;
    std::string error;
    ASSERT_TRUE(terminal.start(options, &error)) << error;
    h = XEMBPRO_INIT("tcpcomm.qdl", "127.0.0.1", terminal.tcpPort(), 0, ignoreEvent, 7, 0);
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override {
    XEMBPRO_CLOSE(h);
    terminal.stop();
  }
  // The pin-width command's reply: "2000 width" (the terminal's is 9).
  std::string pinWidth() {
    uint16_t code = CMD_GET_PINWIDTH;
    unsigned char width[8] = {};
    XEMBPRO_SENDCMD(h, &code, width, sizeof width, 0, 300);
    return std::to_string(code) + " " + std::to_string(width[0]);
  }

  sim::TerminalSim terminal;
  void* h = nullptr;
};

// A block missing from the first pass is fetched by the second, which ends
// as soon as every block is in: the rest of that pass's stream (36 blocks
// and its closing reply here) stays on the link. The worker skips 30 of
// them as stale, then gives the command up and the caller takes the last
// stale block's code (1501) for the reply. The direct read now drains the
// pass it leaves early.
TEST_F(TerminalRegression, CommandAfterADirectReadWithAMissingBlockGetsItsReply) {
  std::mt19937 rng(5);
  const Bytes data = randomBytes(rng, 25296, false);
  terminal.setFile(kName, data);
  terminal.setBlockSize(512);
  terminal.skipBlock(13, 1);
  Bytes out(32768, 0);
  std::memcpy(out.data(), kName, sizeof kName);
  uint16_t code = kReadFile;
  const int rc = XEMBPRO_READDATA1(h, &code, out.data(), 32768, sizeof kName, 1, 300);
  EXPECT_EQ(rc, 25296);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_EQ(pinWidth(), "2000 9");
}

// Blocks sent last first with block 2 damaged: the first pass fails at
// once, the second completes the map at block 2 and six of the seven
// packets behind it are discarded. The seventh, that pass's closing reply,
// is taken for the next command's reply: the worker accepts a reply id of
// the request counter minus 1, i.e. the previous request's
// (commpro_thread.cpp, readPendingReply), and the command's own reply is
// left for the one after it.
TEST_F(TerminalRegression, CommandAfterAReorderedDamagedDirectReadGetsItsReply) {
  std::mt19937 rng(7);
  const Bytes data = randomBytes(rng, 4358, false);
  terminal.setFile(kName, data);
  terminal.setBlockSize(512);
  terminal.damageBlock(2, 1);
  terminal.blocksOutOfOrder(1);
  Bytes out(32768, 0);
  std::memcpy(out.data(), kName, sizeof kName);
  uint16_t code = kReadFile;
  const int rc = XEMBPRO_READDATA1(h, &code, out.data(), 32768, sizeof kName, 1, 300);
  EXPECT_TRUE((rc == 4358 && code == CMD_ACK_OK) || rc <= 0) << rc << " code " << code;
  EXPECT_EQ(pinWidth(), "2000 9");
}

// A reply that comes after its command timed out must not be taken for the
// next command's reply. It was: the worker accepts a reply id from the
// request counter minus 1 on, and the late reply (or the second reply to a
// command sent again after a time-out, which keeps its counter) carries the
// previous request's id. The worker now skips a reply whose id is that of
// the request it last read for, once a later request is pending.
TEST_F(TerminalRegression, LateReplyIsNotTheNextCommandsReply) {
  terminal.setPinWidth(9);
  terminal.clearPackets();
  terminal.setReplyDelay(450);  // past the command's 300 ms
  std::thread clear([this] {
    terminal.waitForPackets(1, 2000);
    terminal.setReplyDelay(0);
  });
  const std::string first = pinWidth();
  clear.join();
  EXPECT_TRUE(first == "2000 9" || first == "69 0") << first;  // its reply, or none
  terminal.setPinWidth(5);
  EXPECT_EQ(pinWidth(), "2000 5");
}

}  // namespace
}  // namespace ovx::test
