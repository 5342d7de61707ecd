// Buffered bulk reads against the simulated terminal: plain and compressed
// copies fetched in ranges, hashes that do not match, the fallback to the
// direct method, block sizes, progress reports, shrinking ranges and
// copies too large for the caller.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "engine_sim.h"
#include "standalone/engine/cmd_codes.h"
#include "transport/wire_bytes.h"

namespace ovx::test {
namespace {

// The two bytes 0xA6 0x06 in the expected query are this number, little-endian: 0x06A6 = 1702.
constexpr uint16_t kReadFile = 1702;
const char kName[] = "set.bin";  // fits the 8 parameter bytes of a buffered copy

// Taken by noteProgress for each append. The tests themselves read and clear the list without it,
// outside the running read.
std::mutex gProgressMutex;
std::vector<std::pair<int, int>> gProgress;
void noteProgress(int phase, int value) {
  std::lock_guard<std::mutex> lock(gProgressMutex);
  gProgress.emplace_back(phase, value);
}

// Each test gets a new fixture and so a new terminal with no leftover settings or packets. Only
// the progress list is global, which is why SetUp empties it.
class BufferedReadTest : public ::testing::TestWithParam<Link> {
 protected:
  void SetUp() override {
    h = openInit(terminal, GetParam());
    ASSERT_NE(h, nullptr);
    gProgress.clear();
  }
  // Runs before the members are destroyed, so the connection closes while the simulated terminal
  // is still there.
  void TearDown() override { XEMBPRO_CLOSE(h); }

  // The buffer works both ways: the file name goes in at its start as the command's parameter, 8
  // bytes with the closing zero, and the data set comes back over it. The 0xEE filling reaches
  // kGuard bytes past the capacity passed to the engine, so guardIntact can detect a write beyond
  // it.
  int read(const Bytes& set, int capacity, int blockSize, uint16_t* code) {
    terminal->setFile(kName, set);
    out.assign(static_cast<size_t>(capacity) + kGuard, 0xEE);
    std::memcpy(out.data(), kName, sizeof(kName));
    *code = kReadFile;
    return XEMBPRO_READDATA2(h, code, out.data(), capacity, sizeof(kName), blockSize, 600);
  }
  // Compares only the leading bytes, so the tests check the returned length separately. The size
  // test keeps std::equal from running past the buffer.
  bool got(const Bytes& expected) const {
    return out.size() >= expected.size() && std::equal(expected.begin(), expected.end(), out.begin());
  }
  bool guardIntact(int capacity) const {
    for (size_t i = static_cast<size_t>(capacity); i < out.size(); ++i)
      if (out[i] != 0xEE) return false;
    return true;
  }
  // Start and length of every range request.
  std::vector<std::pair<uint32_t, uint32_t>> ranges() {
    // The request carries two little-endian 32-bit numbers. Repeated requests stay in the list,
    // which lets tests count fetches and retries.
    std::vector<std::pair<uint32_t, uint32_t>> r;
    for (const auto& p : terminal.received(CMD_READ_DATA))
      if (p.data.size() >= 8) r.emplace_back(getU32le(p.data.data()), getU32le(p.data.data() + 4));
    return r;
  }

  static constexpr size_t kGuard = 64;
  SimTerminal terminal;
  Bytes out;
  void* h = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Links, BufferedReadTest, ::testing::Values(Link::Tcp, Link::Udp),
                         linkParamName);

TEST_P(BufferedReadTest, PlainCopyArrivesInRangesWithProgress) {
  // A threshold far above the set's size keeps the copy plain, so the ranges add up to the set
  // itself.
  terminal->setCompressThreshold(1u << 30);
  XEMBPRO_SetDownloadProcessCallBack(h, noteProgress);
  const Bytes set = patternBytes(20000, 1, false);
  uint16_t code = 0;
  EXPECT_EQ(read(set, 20000, 8192, &code), 20000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(got(set));
  EXPECT_TRUE(guardIntact(20000));
  using R = std::vector<std::pair<uint32_t, uint32_t>>;
  // Two full blocks and the rest: 20000 - 2 * 8192 = 3616.
  EXPECT_EQ(ranges(), (R{{0, 8192}, {8192, 8192}, {16384, 3616}}));
  using P = std::vector<std::pair<int, int>>;
  // Phase 0 gives the total once; phase 1 gives the bytes so far, not the size of each range.
  EXPECT_EQ(gProgress, (P{{0, 20000}, {1, 8192}, {1, 16384}, {1, 20000}}));
  EXPECT_EQ(terminal.count(CMD_FREE_DATA), 1u);
  const auto query = terminal.received(CMD_QUERY_DATA);
  ASSERT_EQ(query.size(), 1u);
  // A leading 1, the command in two bytes, then the 8 parameter bytes: 11 in all.
  const Bytes expected = {1, 0xA6, 0x06, 's', 'e', 't', '.', 'b', 'i', 'n', 0};
  EXPECT_EQ(query[0].data, expected);
}

TEST_P(BufferedReadTest, CompressedCopyIsExpanded) {
  XEMBPRO_SetDownloadProcessCallBack(h, noteProgress);
  const Bytes set = patternBytes(100000, 2, true);
  uint16_t code = 0;
  EXPECT_EQ(read(set, 100000, 8192, &code), 100000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(got(set));
  EXPECT_TRUE(guardIntact(100000));
  ASSERT_FALSE(gProgress.empty());
  // The announced total is the expanded size, although fewer bytes are fetched.
  EXPECT_EQ(gProgress.front(), std::make_pair(0, 100000));
  const auto r = ranges();
  ASSERT_FALSE(r.empty());
  EXPECT_LT(r.back().first + r.back().second, 100000u);  // fewer bytes travelled
}

TEST_P(BufferedReadTest, HashThatNeverMatchesIsFetchedFiveTimes) {
  terminal->wrongHash(100);
  terminal->setCompressThreshold(1u << 30);
  const Bytes set = patternBytes(5000, 3, false);
  uint16_t code = 0;
  EXPECT_EQ(read(set, 5000, 8192, &code), 0);
  EXPECT_EQ(code, CMD_ACK_ERROR_DATA);  // not an empty data set
  size_t fetches = 0;
  // A fetch begins at offset 0, so counting those requests counts whole fetches however many
  // ranges each one takes.
  for (const auto& r : ranges()) fetches += r.first == 0 ? 1 : 0;
  EXPECT_EQ(fetches, 5u);
  // Five fetches share one prepared copy, which is released once even though the read failed.
  EXPECT_EQ(terminal.count(CMD_FREE_DATA), 1u);
}

TEST_P(BufferedReadTest, WrongHashSpoilsOnlyItsOwnCopy) {
  terminal->wrongHash(1);  // the announcement carries a wrong hash...
  const Bytes set = patternBytes(5000, 4, false);
  terminal->setCompressThreshold(1u << 30);
  uint16_t code = 0;
  // ...which never matches: the hash is announced once per copy.
  EXPECT_EQ(read(set, 5000, 8192, &code), 0);
  // Drops the five failed fetches, so the last check sees only the second read: 5000 bytes fit one
  // block of 8192.
  terminal.sim().clearPackets();
  EXPECT_EQ(read(set, 5000, 8192, &code), 5000);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_TRUE(got(set));
  EXPECT_EQ(ranges().size(), 1u);
}

// Copies of a megabyte and more are hashed while their ranges land. Over
// TCP only: megabyte bursts overflow a loopback UDP socket's buffer, ranges
// are then retried after long block time-outs and fetches can't be counted.
class LargeBufferedReadTest : public BufferedReadTest {};
INSTANTIATE_TEST_SUITE_P(Links, LargeBufferedReadTest, ::testing::Values(Link::Tcp), linkParamName);

TEST_P(LargeBufferedReadTest, CopiesAreHashedWhileTheyLand) {
  // 1572864 + 123 bytes: in blocks of 256 KiB, six whole ones and a short rest when plain.
  const int size = (3 << 19) + 123;
  for (const bool compressible : {false, true}) {
    SCOPED_TRACE(compressible ? "compressed" : "plain");
    terminal->setCompressThreshold(compressible ? 1 : (1u << 30));
    const Bytes set = patternBytes(static_cast<size_t>(size), 7, compressible);
    uint16_t code = 0;
    EXPECT_EQ(read(set, size, 256 << 10, &code), size);
    EXPECT_EQ(code, CMD_ACK_OK);
    EXPECT_TRUE(got(set));
    EXPECT_TRUE(guardIntact(size));
    // The same copy announced with a wrong hash: five whole fetches, then 0.
    terminal.sim().clearPackets();
    // One wrong announcement is enough to fail all five fetches, since they are checked against
    // the same hash.
    terminal->wrongHash(1);
    const Bytes other = patternBytes(static_cast<size_t>(size), 8, compressible);
    EXPECT_EQ(read(other, size, 256 << 10, &code), 0);
    EXPECT_EQ(code, CMD_ACK_ERROR_DATA);
    EXPECT_TRUE(guardIntact(size));
    size_t fetches = 0;
    for (const auto& r : ranges()) fetches += r.first == 0 ? 1 : 0;
    EXPECT_EQ(fetches, 5u);
    terminal.sim().clearPackets();
  }
}

TEST_P(BufferedReadTest, PlainCopyLargerThanTheBufferIsRefused) {
  terminal->setCompressThreshold(1u << 30);
  const Bytes set = patternBytes(30000, 5, false);
  uint16_t code = 0;
  // One byte short is enough. The refusal comes before any range is requested, yet the prepared
  // copy is still released.
  EXPECT_EQ(read(set, 29999, 8192, &code), -5);
  EXPECT_EQ(code, CMD_ACK_ERROR_DATA);
  EXPECT_TRUE(guardIntact(29999));
  EXPECT_TRUE(ranges().empty());
  EXPECT_EQ(terminal.count(CMD_FREE_DATA), 1u);
}

TEST_P(BufferedReadTest, CompressedCopyLargerThanTheBufferIsRefused) {
  const Bytes set = patternBytes(30000, 6, true);
  uint16_t code = 0;
  EXPECT_EQ(read(set, 20000, 8192, &code), -5);
  EXPECT_TRUE(guardIntact(20000));
  EXPECT_TRUE(ranges().empty());
}

// The refused query costs one packet; the command is then sent once by itself, and the caller sees
// an ordinary success.
TEST_P(BufferedReadTest, UnknownQueryFallsBackToTheDirectMethod) {
  terminal->setBuffered(false);
  for (int i = 0; i < 300; ++i)
    terminal->addAttLog({static_cast<uint16_t>(i + 1), static_cast<uint32_t>(600000000 + i), 1, 0, 0});
  Bytes buffer(100000, 0);
  uint16_t code = CMD_ATTLOG_RRQ;
  const int n = XEMBPRO_READDATA(h, &code, buffer.data(), 100000, 0, 8192, 600);
  EXPECT_GT(n, 0);
  EXPECT_EQ(code, CMD_ACK_OK);
  EXPECT_EQ(terminal.count(CMD_QUERY_DATA), 1u);
  EXPECT_EQ(terminal.count(CMD_ATTLOG_RRQ), 1u);
}

TEST_P(BufferedReadTest, SmallBlockSizeBecomes8192) {
  terminal->setCompressThreshold(1u << 30);
  for (int i = 0; i < 3000; ++i)
    terminal->addAttLog({static_cast<uint16_t>(i % 500 + 1), static_cast<uint32_t>(600000000 + i), 1, 0, 0});
  Bytes buffer(200000, 0);
  uint16_t code = CMD_ATTLOG_RRQ;
  const int n = XEMBPRO_READDATA(h, &code, buffer.data(), 200000, 0, 400, 600);
  // The set must exceed one block, or the first range would be cut to the set's size and not show
  // the block size in use.
  ASSERT_GT(n, 8192);
  EXPECT_EQ(code, CMD_ACK_OK);
  const auto r = ranges();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.front(), std::make_pair(0u, 8192u));
  EXPECT_EQ(terminal.count(CMD_ATTLOG_RRQ), 0u);
}

TEST_P(BufferedReadTest, ReadDbAsksForTheTableByTheBufferedMethod) {
  Bytes buffer(100000, 0);
  int length = 100000;
  const int n = XEMBPRO_READDB(h, 5, 8192, buffer.data(), &length);
  EXPECT_GE(n, 0);
  EXPECT_EQ(length, 0);  // answered CMD_ACK_OK
  const auto query = terminal.received(CMD_QUERY_DATA);
  ASSERT_EQ(query.size(), 1u);
  // Same layout as for a file: 1, command 7 in two bytes, then the table number 5 padded with
  // zeros to 8 bytes.
  EXPECT_EQ(query[0].data, (Bytes{1, 7, 0, 5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_P(BufferedReadTest, RangesThatKeepFailingShrinkTo1024ThenGiveUp) {
  // Blocks of 512 bytes split a range of 8192 into 16 and one of 1024 into two, so damage to block
  // 0 spoils just part of a range.
  terminal->setBlockSize(512);
  terminal->setCompressThreshold(1u << 30);
  terminal->setFile(kName, patternBytes(20000, 7, false));
  // Prepare the copy, then fetch ranges whose first block is always damaged.
  unsigned char query[64] = {1, 0xA6, 0x06};
  std::memcpy(query + 3, kName, sizeof(kName));
  uint16_t code = CMD_QUERY_DATA;
  XEMBPRO_SENDCMD(h, &code, query, sizeof(query), 11, 1000);
  ASSERT_EQ(code, CMD_ACK_OK);
  // The count is far above the 66 requests made here, so the damage never runs out.
  terminal->damageBlock(0, 100000);
  Bytes dest(20000, 0);
  EXPECT_EQ(XEMBPRO_READMEMORY(h, CMD_READ_DATA, 0, 20000, 8192, 1, dest.data()), -3);
  const auto r = ranges();
  // Six requests at 8192, then ten rounds of six at 1024, 66 in all, before the call gives up with
  // -3.
  ASSERT_EQ(r.size(), 6u + 10u * 6u);  // six passes per range
  for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].second, i < 6 ? 8192u : 1024u) << i;
}

}  // namespace
}  // namespace ovx::test
