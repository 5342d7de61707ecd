// Bulk reads over UDP while the terminal's network drops some of the
// datagrams of its block streams (seeded, so every run drops the same
// ones): the lost blocks, announcements and closing packets are fetched
// again and the data set arrives whole.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_sim.h"
#include "standalone/engine/cmd_codes.h"

namespace ovx::test {
namespace {

constexpr uint16_t kReadFile = 1702;
const char kName[] = "set.bin";

TEST(UdpLossTest, ReadWithDroppedDatagramsCompletes) {
  struct Case {
    const char* name;
    bool compressible;
    int percent;
    uint32_t seed;
    bool direct;  // the whole set as one stream (direct method), not in ranges
  };
  const Case cases[] = {
      {"plain, 5%", false, 5, 11, false},
      {"compressed, 10%", true, 10, 12, false},
      {"plain, 20%", false, 20, 13, false},
      {"direct, 5%", false, 5, 14, true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    SimTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    terminal->setBlockSize(16000);
    terminal->setCompressThreshold(tc.compressible ? 1 : (1u << 30));
    // Compressed: a bigger set, so that its copy still takes many blocks.
    const size_t size = tc.compressible ? (6u << 20) + 777 : (3u << 19) + 777;
    const Bytes set = patternBytes(size, tc.seed, tc.compressible);
    terminal->setFile(kName, set);
    // 64 KiB buffers: blocks of 16000 bytes fit a reply.
    Connection c(openInitEx(terminal, Link::Udp));
    ASSERT_TRUE(c);
    terminal->dropStreamDatagrams(tc.percent, tc.seed);
    Bytes out(set.size() + 64, 0xEE);
    std::memcpy(out.data(), kName, sizeof kName);
    uint16_t code = kReadFile;
    const int n =
        tc.direct ? XEMBPRO_READDATA1(c.get(), &code, out.data(), static_cast<int>(set.size()),
                                      sizeof kName, 1, 30000)
                  : XEMBPRO_READDATA2(c.get(), &code, out.data(), static_cast<int>(set.size()),
                                      sizeof kName, 128 << 10, 2000);
    EXPECT_EQ(n, static_cast<int>(set.size()));
    EXPECT_EQ(code, CMD_ACK_OK);
    EXPECT_TRUE(std::equal(set.begin(), set.end(), out.begin()));
    EXPECT_EQ(out[set.size()], 0xEE);
    EXPECT_GT(terminal->droppedDatagrams(), 0);
    // The connection still answers its next command with its own reply.
    terminal->dropStreamDatagrams(0, 0);
    terminal->setPinWidth(7);
    code = CMD_GET_PINWIDTH;
    unsigned char width[8] = {};
    XEMBPRO_SENDCMD(c.get(), &code, width, sizeof width, 0, 1000);
    EXPECT_EQ(code, CMD_ACK_OK);
    EXPECT_EQ(width[0], 7);
  }
}

}  // namespace
}  // namespace ovx::test
