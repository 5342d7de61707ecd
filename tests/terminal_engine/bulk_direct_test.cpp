// Direct bulk reads against the simulated terminal: blocks in and out of
// order, missing and damaged blocks over several passes, a buffer too
// small for the announced size, and transfers of thousands of blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_sim.h"
#include "standalone/engine/cmd_codes.h"
#include "support/log_capture.h"

namespace ovx::test {
namespace {

constexpr uint16_t kReadFile = 1702;
const char kName[] = "set.bin";

class DirectReadTest : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    data = patternBytes(40000, 9, false);
    terminal->setFile(kName, data);
    h = openInit(terminal, GetParam());
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override { XEMBPRO_CLOSE(h); }

  // READDATA1 of the file into a buffer of `capacity` (plus guard bytes).
  int read(int capacity, int strict, uint16_t* code, int timeout = 600) {
    out.assign(static_cast<size_t>(capacity) + kGuard, 0xEE);
    std::memcpy(out.data(), kName, sizeof(kName));
    *code = kReadFile;
    return XEMBPRO_READDATA1(h, code, out.data(), capacity, sizeof(kName), strict, timeout);
  }
  bool guardIntact(int capacity) const {
    for (size_t i = static_cast<size_t>(capacity); i < out.size(); ++i)
      if (out[i] != 0xEE) return false;
    return true;
  }
  bool got(const Bytes& expected) const {
    return out.size() >= expected.size() && std::equal(expected.begin(), expected.end(), out.begin());
  }

  static constexpr size_t kGuard = 64;
  SimTerminal terminal;
  Bytes data, out;
  void* h = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Links, DirectReadTest, ::testing::Values(Link::Tcp, Link::Udp),
                         linkParamName);

TEST_P(DirectReadTest, BlocksInOrder) {
  uint16_t code = 0;
  EXPECT_EQ(read(50000, 1, &code), 40000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(got(data));
  EXPECT_EQ(terminal.count(kReadFile), 1u);
  // The link is clean: the next command gets its own reply.
  uint16_t next = CMD_GET_PINWIDTH;
  unsigned char width[8] = {};
  XEMBPRO_SENDCMD(h, &next, width, sizeof(width), 0, 1000);
  EXPECT_EQ(next, CMD_ACK_OK);
  EXPECT_EQ(width[0], 9);
}

TEST_P(DirectReadTest, BlocksOutOfOrderArePlacedByIndex) {
  terminal->blocksOutOfOrder(1);
  uint16_t code = 0;
  EXPECT_EQ(read(40000, 1, &code), 40000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(got(data));
  EXPECT_EQ(terminal.count(kReadFile), 1u);
}

TEST_P(DirectReadTest, MissingBlockIsCompletedByTheNextPass) {
  terminal->skipBlock(7, 1);
  uint16_t code = 0;
  EXPECT_EQ(read(40000, 1, &code), 40000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(got(data));
  EXPECT_EQ(terminal.count(kReadFile), 2u);
}

TEST_P(DirectReadTest, PassCompleteBeforeItsStreamEndsLeavesNothingBehind) {
  // Pass 1 misses block 13 (of 50); pass 2 has everything once block 13
  // arrives, with 36 blocks and the closing reply of its stream to come.
  terminal->setBlockSize(512);
  data = patternBytes(25296, 12, false);
  terminal->setFile(kName, data);
  terminal->skipBlock(13, 1);
  uint16_t code = 0;
  EXPECT_EQ(read(32768, 1, &code), 25296);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(got(data));
  for (int i = 0; i < 3; ++i) {
    uint16_t next = CMD_GET_PINWIDTH;
    unsigned char width[8] = {};
    XEMBPRO_SENDCMD(h, &next, width, sizeof(width), 0, 300);
    EXPECT_EQ(next, CMD_ACK_OK) << i;
    EXPECT_EQ(width[0], 9) << i;
  }
}

TEST_P(DirectReadTest, DamagedBlockIsReadAgain) {
  terminal->damageBlock(4, 1);
  LogCapture log;
  uint16_t code = 0;
  EXPECT_EQ(read(40000, 1, &code), 40000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(got(data));
  EXPECT_TRUE(log.contains("Invalid data"));
  EXPECT_EQ(terminal.count(kReadFile), 2u);
}

TEST_P(DirectReadTest, BlockDamagedInEveryPassFails) {
  terminal->damageBlock(4, 100);
  uint16_t code = 0;
  EXPECT_EQ(read(40000, 1, &code), -2);
  EXPECT_EQ(code, CMD_ACK_ERROR_DATA);
  EXPECT_EQ(terminal.count(kReadFile), 6u);
  // Damaged data never counts, even in a single-pass read.
  terminal->damageBlock(4, 1);
  EXPECT_EQ(read(40000, 0, &code), -2);
  EXPECT_EQ(code, CMD_ACK_ERROR_DATA);
}

TEST_P(DirectReadTest, SinglePassReadWithAMissingBlockIsIncomplete) {
  terminal->skipBlock(2, 1);
  uint16_t code = 0;
  EXPECT_EQ(read(40000, 0, &code), -4);
  EXPECT_EQ(code, CMD_ACK_ERROR_DATA);
  EXPECT_EQ(terminal.count(kReadFile), 1u);
}

TEST_P(DirectReadTest, BufferTooSmallFailsAfterDrainingTheLink) {
  LogCapture log;
  uint16_t code = 0;
  EXPECT_EQ(read(39999, 1, &code), -5);
  EXPECT_EQ(code, CMD_ACK_ERROR_DATA);
  EXPECT_TRUE(guardIntact(39999));
  EXPECT_TRUE(log.contains("Buffer size(39999) too small, expect 40000"));
  uint16_t next = CMD_GET_PINWIDTH;
  unsigned char width[8] = {};
  XEMBPRO_SENDCMD(h, &next, width, sizeof(width), 0, 1000);
  EXPECT_EQ(next, CMD_ACK_OK);
  EXPECT_EQ(width[0], 9);
}

TEST_P(DirectReadTest, RefusedReadReturnsZeroAtOnce) {
  uint16_t code = kReadFile;
  out.assign(100, 0);
  std::memcpy(out.data(), "none", 5);
  EXPECT_EQ(XEMBPRO_READDATA1(h, &code, out.data(), 100, 5, 1, 600), 0);
  EXPECT_EQ(code, CMD_ACK_ERROR);
  EXPECT_EQ(terminal.count(kReadFile), 1u);
}

// Over TCP: a burst of thousands of tiny datagrams overflows a UDP
// receive buffer, which is the link's business, not the reader's.
using DirectReadTcpTest = DirectReadTest;
INSTANTIATE_TEST_SUITE_P(Tcp, DirectReadTcpTest, ::testing::Values(Link::Tcp), linkParamName);

TEST_P(DirectReadTcpTest, ThousandsOfBlocksAreReadWhole) {
  terminal->setBlockSize(16);
  const Bytes many = patternBytes(3000 * 16 - 3, 11, false);
  terminal->setFile(kName, many);
  terminal->blocksOutOfOrder(1);
  uint16_t code = 0;
  EXPECT_EQ(read(static_cast<int>(many.size()), 1, &code, 3000), static_cast<int>(many.size()));
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(got(many));
  EXPECT_TRUE(guardIntact(static_cast<int>(many.size())));
}

TEST_P(DirectReadTest, ReadDataUsesTheDirectMethodForOtherCommands) {
  uint16_t code = kReadFile;
  out.assign(40000, 0);
  std::memcpy(out.data(), kName, sizeof(kName));
  EXPECT_EQ(XEMBPRO_READDATA(h, &code, out.data(), 40000, sizeof(kName), 8192, 600), 40000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(got(data));
  EXPECT_EQ(terminal.count(CMD_QUERY_DATA), 0u);
}

}  // namespace
}  // namespace ovx::test
