// Pieces of the terminal engine that need no terminal: the communication
// key, the data hash, block maps and the assembly of direct transfers, and
// the buffered copy's announcement and expansion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ovx/xembpro.h"
#include "runtime/lzo_buffer.h"
#include "standalone/engine/bulk_copy.h"
#include "standalone/engine/bulk_hash.h"
#include "standalone/engine/bulk_map.h"
#include "standalone/engine/comm_key.h"
#include "standalone/engine/packet.h"
#include "standalone/engine/session.h"

namespace ovx {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(CommKey, BytesFollowReversedPasswordPlusSessionId) {
  // Password 123456 reversed is 0x02478000; + 0x3A21 = 0x0247BA21.
  EXPECT_EQ(reverseBits32(123456u), 0x02478000u);
  // The lowest bit moves to the highest place.
  EXPECT_EQ(reverseBits32(1u), 0x80000000u);
  uint8_t key[kCommKeySize];
  makeCommKey(123456u, 0x3A21, 0x9C, key);
  // The key takes its bytes from S out of order: 0x47 for the first, 0x02 for the second and 0xBA
  // for the fourth. The lowest byte, 0x21, is not used at all, which the next test relies on.
  const uint32_t s = 0x0247BA21u;
  const uint8_t t = 0x9C;
  EXPECT_EQ(key[0], static_cast<uint8_t>(((s >> 16) & 0xFF) ^ OVX_TERMINAL_KEY_MASK1 ^ t));
  EXPECT_EQ(key[1], static_cast<uint8_t>(((s >> 24) & 0xFF) ^ OVX_TERMINAL_KEY_MASK2 ^ t));
  EXPECT_EQ(key[2], t);  // the tick byte travels in the clear
  EXPECT_EQ(key[3], static_cast<uint8_t>(((s >> 8) & 0xFF) ^ OVX_TERMINAL_KEY_MASK3 ^ t));
}

TEST(CommKey, SessionIdWrapsAroundAndLowByteIsNotCarried) {
  uint8_t a[4], b[4];
  // Sessions differing only in the low byte of S give the same key.
  makeCommKey(0, 0x1200, 7, a);
  makeCommKey(0, 0x12FF, 7, b);
  EXPECT_EQ(0, std::memcmp(a, b, 4));
  // 0xFFFFFFFF reversed is itself; + 1 wraps to 0.
  makeCommKey(0xFFFFFFFFu, 1, 0, a);
  makeCommKey(0, 0, 0, b);
  EXPECT_EQ(0, std::memcmp(a, b, 4));
}

TEST(DataHash, KnownValues) {
  EXPECT_EQ(dataHash(nullptr, 0), 0u);
  const uint8_t small[] = {1, 2, 3};
  // 291 is 0x123, which is what shifting by four bits and adding gives for the bytes 1, 2, 3:
  // first 1, then 18, then 291.
  EXPECT_EQ(dataHash(small, 3), 291u);
  // Values from an independent model of the folding with sign extension.
  const Bytes ff(8, 0xFF);
  EXPECT_EQ(dataHash(ff.data(), ff.size()), 4335u);
  // Each byte value occurs once, so both the plain half and the half that turns negative under
  // sign extension take part.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  EXPECT_EQ(dataHash(all.data(), all.size()), 12577739u);
  const char text[] = "client=phone";
  // sizeof counts the closing zero, so 13 bytes are hashed, the same bytes that the plain open
  // sends as its connect data.
  EXPECT_EQ(dataHash(reinterpret_cast<const uint8_t*>(text), sizeof(text)), 12488305u);
}

TEST(CheckFullData, Table) {
  const uint8_t full[] = {1, 1, 1};
  const uint8_t hole[] = {1, 0, 1};
  const uint8_t other[] = {0, 1, 0};
  EXPECT_EQ(CheckFullData(nullptr, 3), 1);
  EXPECT_EQ(CheckFullData(full, 3), 1);
  EXPECT_EQ(CheckFullData(hole, 3), 0);
  EXPECT_EQ(CheckFullData(hole, 1), 1);  // only the first count entries count
  // The two maps are not treated alike. A null second map leaves the first to decide alone, while
  // a null first map counts as complete even when the second has a gap.
  EXPECT_EQ(CheckFullData2(hole, nullptr, 3), 0);
  EXPECT_EQ(CheckFullData2(full, nullptr, 3), 1);
  EXPECT_EQ(CheckFullData2(nullptr, hole, 3), 1);
  EXPECT_EQ(CheckFullData2(hole, other, 3), 1);  // each index in one of them
  EXPECT_EQ(CheckFullData2(hole, hole, 3), 0);
}

// Builds one data packet with the block index in its header, where place() finds it. The buffer is
// exactly the header plus the data, and a result of 0 or less from the builder fails the test.
Bytes block(uint16_t index, const Bytes& data, uint16_t replyId = 5) {
  Bytes p(kCmdHdrSize + data.size());
  EXPECT_GT(buildPacket(p.data(), static_cast<int>(p.size()), 1501, index, replyId, data.data(),
                        static_cast<int>(data.size())),
            0);
  return p;
}

// Each byte is 7 more than the one before, modulo 256: seed 3 gives 3, 10, 17. Neighbouring blocks
// of 16 bytes therefore differ by 112 at every position, and a block put one place off shows up.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

TEST(BlockAssembly, MoreThan2048BlocksAssembleInAnyOrder) {
  const int blocks = 3000, size = 16;
  // 47995 bytes, so the block count must round up to 3000 and the last block holds 11 bytes
  // instead of 16.
  const Bytes whole = pattern(blocks * size - 5, 3);
  BlockAssembly a;
  bool dirty = true;
  ASSERT_TRUE(a.announce(static_cast<int32_t>(whole.size()), size, &dirty));
  EXPECT_FALSE(dirty);
  EXPECT_EQ(a.blocks(), blocks);
  Bytes out(whole.size(), 0);
  // Running backwards puts the short block first and block 0 last. Completion may therefore be
  // reported only on the very last step, and no block can depend on an earlier one having arrived.
  for (int i = blocks - 1; i >= 0; --i) {
    const size_t off = static_cast<size_t>(i) * size;
    const Bytes part(whole.begin() + static_cast<long>(off),
                     whole.begin() + static_cast<long>(std::min(off + size, whole.size())));
    const Bytes p = block(static_cast<uint16_t>(i), part);
    ASSERT_EQ(a.place(p.data(), static_cast<int>(p.size()), out.data(), static_cast<int>(out.size())),
              BlockAssembly::Placed::Ok);
    EXPECT_EQ(a.complete(), i == 0);
  }
  EXPECT_EQ(out, whole);
}

TEST(BlockAssembly, RefusesAnnouncementsNoBufferCanHold) {
  BlockAssembly a;
  bool dirty = false;
  EXPECT_FALSE(a.announce(65537, 1, &dirty));  // block indexes are 16 bits
  EXPECT_FALSE(a.announce(-1, 1024, &dirty));
  EXPECT_FALSE(a.announce(100, 0, &dirty));
  // The largest count that fits: blocks 0 to 65535 use up the 16 bit index exactly.
  EXPECT_TRUE(a.announce(65536, 1, &dirty));
  EXPECT_TRUE(a.announce(0, 1024, &dirty));
  EXPECT_TRUE(a.complete());  // nothing to wait for
}

TEST(BlockAssembly, BlocksOutsideTheTotalOrTheBufferAreNeverCopied) {
  BlockAssembly a;
  bool dirty = false;
  ASSERT_TRUE(a.announce(100, 40, &dirty));  // blocks 0..2
  Bytes out(100 + 16, 0xEE);                  // 16 guard bytes past a capacity of 100
  // Blocks start at 0, 40 and 80. Each case breaks one limit, and the last has 80 + 28 = 108,
  // which the total allows with its padding of 8 but a capacity of 100 does not.
  const struct {
    uint16_t index;
    size_t length;
    int capacity;
  } cases[] = {
      {3, 1, 100},    // index past the last block
      {2, 49, 100},   // 80 + 49 > total + 8
      {2, 28, 100},   // within total + 8, but past the caller's capacity
  };
  for (const auto& c : cases) {
    const Bytes p = block(c.index, Bytes(c.length, 0x11));
    EXPECT_EQ(a.place(p.data(), static_cast<int>(p.size()), out.data(), c.capacity),
              BlockAssembly::Placed::OutOfRange)
        << c.index << "/" << c.length;
  }
  // A refused block must leave the whole buffer untouched, not just the guard bytes.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
  // Padding up to total + 8 is taken when the buffer holds it.
  const Bytes pad = block(2, Bytes(28, 0x22));
  // The same block fits once the capacity is 108. Byte 107 is the last one written and byte 108
  // still holds the guard value.
  EXPECT_EQ(a.place(pad.data(), static_cast<int>(pad.size()), out.data(), 108),
            BlockAssembly::Placed::Ok);
  EXPECT_EQ(out[107], 0x22);
  EXPECT_EQ(out[108], 0xEE);
}

TEST(BlockAssembly, DamagedBlockIsRefusedBeforeCopying) {
  BlockAssembly a;
  bool dirty = false;
  ASSERT_TRUE(a.announce(10, 10, &dirty));
  Bytes p = block(0, Bytes(10, 0x33));
  // One bit is flipped after the packet was built, so its checksum no longer matches. The check
  // has to come before the copy, or damaged bytes would reach the caller's buffer.
  p.back() ^= 0x01;
  Bytes out(10, 0);
  EXPECT_EQ(a.place(p.data(), static_cast<int>(p.size()), out.data(), 10),
            BlockAssembly::Placed::Damaged);
  EXPECT_EQ(out, Bytes(10, 0));
  EXPECT_FALSE(a.complete());
  const uint8_t tiny[4] = {};
  // A packet this short is refused as damaged instead of being read as a block.
  EXPECT_EQ(a.place(tiny, 4, out.data(), 10), BlockAssembly::Placed::Damaged);
}

TEST(BlockAssembly, PassesCombineUntilAnotherTransferIsAnnounced) {
  BlockAssembly a;
  bool dirty = false;
  Bytes out(30, 0);
  ASSERT_TRUE(a.announce(30, 10, &dirty));
  // Block 1 is held back, so this pass ends with a gap in the middle.
  for (uint16_t i : {0, 2}) {
    const Bytes p = block(i, Bytes(10, static_cast<uint8_t>(i + 1)));
    a.place(p.data(), static_cast<int>(p.size()), out.data(), 30);
  }
  EXPECT_FALSE(a.complete());
  // Folds the blocks of this pass into the map that lasts across announcements. It now has 0 and
  // 2, which is not enough for mapComplete().
  a.mergePass();
  EXPECT_FALSE(a.mapComplete());
  ASSERT_TRUE(a.announce(30, 10, &dirty));  // the same transfer again
  EXPECT_FALSE(dirty);
  const Bytes p1 = block(1, Bytes(10, 2));
  EXPECT_EQ(a.place(p1.data(), static_cast<int>(p1.size()), out.data(), 30),
            BlockAssembly::Placed::Ok);
  // Only block 1 came in this pass, so complete() has to count the merged blocks too.
  // mapComplete() follows only after the next merge.
  EXPECT_TRUE(a.complete());
  a.mergePass();
  EXPECT_TRUE(a.mapComplete());
  // A different total is new data: what was seen no longer counts.
  ASSERT_TRUE(a.announce(40, 10, &dirty));
  EXPECT_TRUE(dirty);
  EXPECT_FALSE(a.complete());
  EXPECT_FALSE(a.mapComplete());
}

TEST(BufferedCopy, AnnouncementAndRoomNeeded) {
  // Byte 0 is the compression flag, followed by three little-endian 32 bit values: 16 to transfer,
  // 256 when expanded, and the hash. That makes 13 bytes, and a reply of 12 is refused.
  const uint8_t reply[13] = {1, 0x10, 0, 0, 0, 0x00, 0x01, 0, 0, 0x78, 0x56, 0x34, 0x12};
  BufferedCopyInfo info;
  EXPECT_FALSE(parseBufferedCopyInfo(reply, 12, &info));
  ASSERT_TRUE(parseBufferedCopyInfo(reply, 13, &info));
  EXPECT_TRUE(info.compressed);
  EXPECT_EQ(info.transferSize, 16);
  EXPECT_EQ(info.fullSize, 256);
  EXPECT_EQ(info.hash, 0x12345678u);
  // The result is the number of bytes to fetch, 16, while the capacity is checked against the
  // expanded 256.
  EXPECT_EQ(bufferedFetchSize(info, 256), 16);
  EXPECT_EQ(bufferedFetchSize(info, 255), -1);  // the data set would not fit
  info.transferSize = 1000;                      // more than LZO makes of 256 bytes
  EXPECT_EQ(bufferedFetchSize(info, 256), -1);
  info.compressed = false;
  info.transferSize = info.fullSize = 300;
  EXPECT_EQ(bufferedFetchSize(info, 299), -1);  // refused, never written past
  EXPECT_EQ(bufferedFetchSize(info, 300), 300);
  // An announcement of nothing is refused even though it would fit.
  info.transferSize = 0;
  EXPECT_EQ(bufferedFetchSize(info, 300), -1);
}

TEST(BufferedCopy, ExpandsToTheFullSizeOnly) {
  const Bytes plain = pattern(5000, 1);
  // Compression can make data larger, so the buffer starts at the worst case and is cut to the
  // real length afterwards.
  Bytes packed(lzoWorstCase(plain.size()));
  size_t n = 0;
  ASSERT_EQ(lzoCompress(plain.data(), plain.size(), packed.data(), packed.size(), &n), kLzoOk);
  packed.resize(n);
  BufferedCopyInfo info;
  info.compressed = true;
  info.transferSize = static_cast<int32_t>(n);
  info.fullSize = 5000;
  // The hash covers the compressed bytes as they travel, not the expanded ones.
  info.hash = dataHash(packed.data(), packed.size());
  Bytes out(6000, 0);
  EXPECT_EQ(expandBufferedCopy(info, packed.data(), static_cast<int>(n), out.data(), 6000), 5000);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
  // One byte too little room gives 0, as do the wrong size and the unreadable data below. A caller
  // never gets a partial length.
  EXPECT_EQ(expandBufferedCopy(info, packed.data(), static_cast<int>(n), out.data(), 4999), 0);
  info.fullSize = 4000;  // announced size disagrees with the data
  EXPECT_EQ(expandBufferedCopy(info, packed.data(), static_cast<int>(n), out.data(), 6000), 0);
  Bytes junk(64, 0xFF);
  EXPECT_EQ(expandBufferedCopy(info, junk.data(), 64, out.data(), 6000), 0);
}

TEST(ModemEcho, AnswerStartsAfterTheThirdLineBreak) {
  const char reply[] = "AT\r\r\nOK\r\n";
  // Each carriage return and line feed counts separately. The third is at index 4, so the answer
  // starts at 5; with a length of 4 only two are seen and the result is -1.
  EXPECT_EQ(SkipModemEcho(reinterpret_cast<const uint8_t*>(reply), 9), 5);
  EXPECT_EQ(SkipModemEcho(reinterpret_cast<const uint8_t*>(reply), 4), -1);
  EXPECT_EQ(SkipModemEcho(nullptr, 9), -1);
}

}  // namespace
}  // namespace ovx
