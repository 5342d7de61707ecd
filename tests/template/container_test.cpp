// Multi-template containers: scrambling, merge, split, and refusal of
// containers whose lengths do not hold together.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ovx/template.h"
#include "support/log_capture.h"
#include "template/container.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A plain container as this library builds them, with sub-templates of the
// given lengths (each including its own header) filled with noise.
Bytes plainContainer(const std::vector<size_t>& subs, uint16_t kind0 = 0x0102,
                     uint16_t kind1 = 0x0304, unsigned seed = 1) {
  // A fixed seed repeats the same noise on every run; different seeds give containers whose
  // contents can be told apart.
  std::mt19937 rng(seed);
  size_t total = 24;
  for (size_t n : subs) total += n;
  Bytes c(24, 0);
  std::memcpy(c.data(), "TLKV58", 6);
  // The length is stored high byte first and includes the 24-byte header: sub-templates of 300 and
  // 200 give 524, stored as 02 0C.
  c[8] = static_cast<uint8_t>(total >> 8);
  c[9] = static_cast<uint8_t>(total & 0xFF);
  c[10] = static_cast<uint8_t>(subs.size());
  c[16] = c[18] = 0xC5;
  // The kinds are stored low byte first, unlike the length: 0x0102 becomes 02 01.
  c[20] = static_cast<uint8_t>(kind0 & 0xFF);
  c[21] = static_cast<uint8_t>(kind0 >> 8);
  c[22] = static_cast<uint8_t>(kind1 & 0xFF);
  c[23] = static_cast<uint8_t>(kind1 >> 8);
  for (size_t i = 0; i < subs.size(); ++i) {
    Bytes s(subs[i]);
    for (auto& b : s) b = static_cast<uint8_t>(rng());
    // The index and a 12-bit length replace some of the noise. A length of 300 (0x12C) puts 1 in
    // the low half of byte 3, whose upper half stays noise, and 2C in byte 4. Each length must
    // therefore be at least 5, for these writes to fit, and at most 4095.
    s[2] = static_cast<uint8_t>(i);
    s[3] = static_cast<uint8_t>((s[3] & 0xF0) | ((subs[i] >> 8) & 0x0F));
    s[4] = static_cast<uint8_t>(subs[i] & 0xFF);
    c.insert(c.end(), s.begin(), s.end());
  }
  return c;
}

// Scrambling works in place, so the container is taken by value and the caller keeps its plain
// bytes for comparison.
Bytes scrambled(Bytes c) {
  EXPECT_EQ(tpl::encodeContainer(c.data(), c.size()), 1);
  return c;
}

Bytes plain(Bytes c) {
  EXPECT_EQ(tpl::decodeContainer(c.data(), c.size()), 1);
  return c;
}

TEST(Scrambler, RoundTripsAndKeepsTheLengthReadable) {
  Bytes p = plainContainer({300, 200});
  Bytes s = scrambled(p);
  EXPECT_NE(s, p);
  EXPECT_FALSE(tpl::hasContainerMagic(s.data(), s.size()));
  // The merge and split entry points are handed no input sizes, so the length must stay readable
  // while the rest is scrambled.
  EXPECT_EQ(s[8], p[8]);
  EXPECT_EQ(s[9], p[9]);
  EXPECT_EQ(plain(s), p);
  // Scrambling refuses what is not plain, or longer than its limit.
  Bytes again = s;
  EXPECT_EQ(tpl::encodeContainer(again.data(), again.size()), 0);
  EXPECT_EQ(again, s);
  // With the header this comes to 2024 bytes, the same size that a merge further down leaves
  // plain.
  Bytes big = plainContainer({1000, 1000});
  EXPECT_EQ(tpl::encodeContainer(big.data(), big.size()), 0);
}

TEST(Scrambler, DecoderRefusesForeignDataUnchanged) {
  Bytes junk(100, 0x33);
  // Bytes 8 and 9 state 100, the true size, so the refusal has to come from the content and not
  // from the length.
  junk[8] = 0;
  junk[9] = 100;
  Bytes before = junk;
  EXPECT_EQ(tpl::decodeContainer(junk.data(), junk.size()), 0);
  EXPECT_EQ(junk, before);
  junk[9] = 49;  // below the smallest scrambled container
  EXPECT_EQ(tpl::decodeContainer(junk.data(), junk.size()), 0);
}

TEST(Merge, OneContainerComesBackUnchanged) {
  Bytes in = scrambled(plainContainer({476}));
  Bytes original = in;
  unsigned char* list[] = {in.data()};
  Bytes out(OVX_CONTAINER_MAX_SIZE);
  EXPECT_EQ(RIDGEL_MERGE_TEMPLATE(list, 1, out.data()), 500);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 500), original);
  EXPECT_EQ(in, original);
}

TEST(Merge, TwoContainersGiveOneWithRunningIndexes) {
  Bytes a = scrambled(plainContainer({476}, 0x0102, 0x0304, 1));
  Bytes b = scrambled(plainContainer({576}, 0x0102, 0x0304, 2));
  const Bytes a0 = a, b0 = b;
  unsigned char* list[] = {a.data(), b.data()};
  Bytes out(OVX_CONTAINER_MAX_SIZE);
  // The result has one header instead of two: 500 + 600 - 24 = 1076.
  ASSERT_EQ(RIDGEL_MERGE_TEMPLATE(list, 2, out.data()), 1076);
  EXPECT_EQ(a, a0);
  EXPECT_EQ(b, b0);
  out.resize(1076);
  Bytes m = plain(out);
  EXPECT_EQ(m[10], 2);
  EXPECT_EQ(m[16], 0xC5);
  EXPECT_EQ(m[18], 0xC5);
  EXPECT_EQ(m[24 + 2], 0);
  // This sub-template came in with index 0 and must now carry 1. It starts right behind the first
  // one, at 24 + 476 = 500.
  EXPECT_EQ(m[24 + 476 + 2], 1);
  Bytes pa = plain(a0), pb = plain(b0);
  // The comparison starts at byte 3, just past the index that merging rewrites.
  EXPECT_EQ(0, std::memcmp(m.data() + 24 + 3, pa.data() + 24 + 3, 476 - 3));
  EXPECT_EQ(0, std::memcmp(m.data() + 24 + 476 + 3, pb.data() + 24 + 3, 576 - 3));
}

TEST(Merge, DifferentKindsAreRefusedAndInputsStayScrambled) {
  Bytes a = scrambled(plainContainer({100}, 0x0102, 0x0304));
  // Only the second kind differs, 0x0305 against 0x0304, and that alone must stop the merge.
  Bytes b = scrambled(plainContainer({100}, 0x0102, 0x0305));
  const Bytes a0 = a, b0 = b;
  unsigned char* list[] = {a.data(), b.data()};
  Bytes out(OVX_CONTAINER_MAX_SIZE);
  EXPECT_EQ(RIDGEL_MERGE_TEMPLATE(list, 2, out.data()), 0);
  EXPECT_EQ(a, a0);
  EXPECT_EQ(b, b0);
}

TEST(Merge, PlainInputIsAcceptedWithANote) {
  Bytes a = plainContainer({100}, 0x0102, 0x0304, 1);
  Bytes b = scrambled(plainContainer({120}, 0x0102, 0x0304, 2));
  const Bytes a0 = a;
  unsigned char* list[] = {a.data(), b.data()};
  Bytes out(OVX_CONTAINER_MAX_SIZE);
  LogCapture log;
  EXPECT_EQ(RIDGEL_MERGE_TEMPLATE(list, 2, out.data()), 24 + 100 + 120);
  EXPECT_TRUE(log.contains("no need decode,[38][0][0][0]"));
  EXPECT_EQ(a, scrambled(a0));  // handed back scrambled like every input
}

TEST(Merge, ResultsOverTheScramblerLimitStayPlain) {
  Bytes a = scrambled(plainContainer({1000}, 1, 2, 1));
  Bytes b = scrambled(plainContainer({1000}, 1, 2, 2));
  unsigned char* list[] = {a.data(), b.data()};
  Bytes out(OVX_CONTAINER_MAX_SIZE);
  // Going over the limit is still a success with the full length returned, so a caller cannot
  // assume that merged output is scrambled.
  EXPECT_EQ(RIDGEL_MERGE_TEMPLATE(list, 2, out.data()), 2024);
  EXPECT_TRUE(tpl::hasContainerMagic(out.data(), out.size()));
}

TEST(Merge, RefusesWhatTheWorkAreaCannotHold) {
  // Plain containers may be long; together these exceed the merge area.
  Bytes a = plainContainer({4000, 4000, 4000}, 1, 2, 1);
  // The inputs hold 12000 and 5000 bytes of sub-templates, so one merged container would need
  // 17024 bytes with its header.
  Bytes b = plainContainer({4000, 1000}, 1, 2, 2);
  unsigned char* list[] = {a.data(), b.data()};
  // The 64 extra bytes carry a marker value. The first of them is checked after the call, to show
  // that nothing was written just past the allowed size.
  Bytes out(OVX_CONTAINER_MAX_SIZE + 64, 0xEE);
  EXPECT_EQ(RIDGEL_MERGE_TEMPLATE(list, 2, out.data()), 0);
  EXPECT_EQ(out[OVX_CONTAINER_MAX_SIZE], 0xEE);
  EXPECT_EQ(RIDGEL_MERGE_TEMPLATE(nullptr, 2, out.data()), 0);
  EXPECT_EQ(RIDGEL_MERGE_TEMPLATE(list, 0, out.data()), 0);
  EXPECT_EQ(RIDGEL_MERGE_TEMPLATE(list, 2, nullptr), 0);
}

TEST(Split, ThreeSubTemplatesGiveThreeContainers) {
  Bytes c = scrambled(plainContainer({200, 300, 250}));
  const Bytes c0 = c;
  // The split call gets no buffer sizes, so each output is made as large as the whole input, which
  // is more than a single part needs.
  std::vector<Bytes> bufs(3, Bytes(c.size(), 0));
  unsigned char* outs[] = {bufs[0].data(), bufs[1].data(), bufs[2].data()};
  int count = -1, lengths[3] = {};
  ASSERT_EQ(RIDGEL_SPLIT_TEMPLATE(c.data(), outs, &count, lengths), 3);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(c, c0);
  const size_t subs[] = {200, 300, 250};
  for (int i = 0; i < 3; ++i) {
    // Each part gets a header of its own, so 200, 300 and 250 become 224, 324 and 274.
    EXPECT_EQ(lengths[i], static_cast<int>(subs[i] + 24));
    Bytes p = plain(Bytes(bufs[static_cast<size_t>(i)].begin(),
                          bufs[static_cast<size_t>(i)].begin() + lengths[i]));
    EXPECT_EQ(p[10], 1);
    // Indexes start again at 0, also for the parts that were 1 and 2 in the source.
    EXPECT_EQ(p[24 + 2], 0);
    // The new header must state the part's own length and not the source's 774; 324, for example,
    // reads as 01 44.
    EXPECT_EQ((p[8] << 8) | p[9], lengths[i]);
  }
}

TEST(Split, ASingleSubTemplateIsCopiedAsItIs) {
  Bytes c = scrambled(plainContainer({150}));
  Bytes buf(c.size());
  unsigned char* outs[] = {buf.data()};
  int count = 0, length = 0;
  EXPECT_EQ(RIDGEL_SPLIT_TEMPLATE(c.data(), outs, &count, &length), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(length, 174);
  EXPECT_EQ(buf, c);
  Bytes empty = plainContainer({});  // 24 bytes: too short to travel scrambled
  EXPECT_EQ(tpl::encodeContainer(empty.data(), empty.size()), 0);
  EXPECT_EQ(RIDGEL_SPLIT_TEMPLATE(empty.data(), outs, &count, &length), 0);
}

TEST(MergeSplit, SplittingAMergeGivesBackTheOriginals) {
  std::vector<Bytes> singles;
  // The lengths come out as 100, 137, 174 and 211 and the seeds as 10 to 13, so swapped or
  // mixed-up parts would show.
  for (unsigned i = 0; i < 4; ++i)
    singles.push_back(scrambled(plainContainer({100 + 37 * i}, 7, 9, i + 10)));
  std::vector<unsigned char*> list;
  for (auto& s : singles) list.push_back(s.data());
  Bytes merged(OVX_CONTAINER_MAX_SIZE);
  const int n = RIDGEL_MERGE_TEMPLATE(list.data(), 4, merged.data());
  // A failure has to end the test here, because n is used as a size just below.
  ASSERT_GT(n, 0);
  merged.resize(static_cast<size_t>(n));
  std::vector<Bytes> bufs(4, Bytes(merged.size(), 0));
  unsigned char* outs[4];
  for (int i = 0; i < 4; ++i) outs[i] = bufs[static_cast<size_t>(i)].data();
  int count = 0, lengths[4] = {};
  ASSERT_EQ(RIDGEL_SPLIT_TEMPLATE(merged.data(), outs, &count, lengths), 4);
  for (size_t i = 0; i < 4; ++i) {
    // This check must stop the test on a mismatch, because lengths[i] bounds the range read next.
    ASSERT_EQ(static_cast<size_t>(lengths[i]), singles[i].size());
    // The scrambled bytes can match because each original had index 0, which the split restores,
    // and because scrambling the same plain bytes gives the same result again.
    EXPECT_EQ(Bytes(bufs[i].begin(), bufs[i].begin() + lengths[i]), singles[i]) << i;
  }
}

// Containers whose stated sizes do not hold together are refused, untouched.
TEST(Containers, LyingLengthsAreRefused) {
  // Each damage function edits a plain container of 24 + 100 + 120 = 244 bytes. The first raises a
  // sub-template length from 0x064 to 0xF64, which is 3940; the second lowers it to 3, less than
  // the five bytes that reach up to the length field. The others claim 9 sub-templates where 2
  // exist, a total of 20 that is below the 24-byte header, and a total of 0x4001, which is 16385.
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
  } cases[] = {
      {"sub-template longer than the container", [](Bytes& p) { p[24 + 3] = (p[24 + 3] & 0xF0) | 0x0F; }},
      {"sub-template shorter than its header", [](Bytes& p) { p[24 + 3] &= 0xF0; p[24 + 4] = 3; }},
      {"count beyond the data", [](Bytes& p) { p[10] = 9; }},
      {"container length below its header", [](Bytes& p) { p[8] = 0; p[9] = 20; }},
      {"container length beyond the buffer", [](Bytes& p) { p[8] = 0x40; p[9] = 1; }},
  };
  for (const auto& c : cases) {
    Bytes p = plainContainer({100, 120});
    Bytes other = scrambled(plainContainer({80}));
    c.damage(p);
    Bytes before = p;
    // Nine outputs match the highest count claimed above, so that case cannot be refused merely
    // for a lack of outputs.
    std::vector<Bytes> bufs(9, Bytes(300, 0));
    unsigned char* outs[9];
    for (int i = 0; i < 9; ++i) outs[i] = bufs[static_cast<size_t>(i)].data();
    int count = -1, lengths[9] = {};
    EXPECT_EQ(tpl::splitContainer({p.data(), p.size()}, outs, 9, 300, &count, lengths), 0) << c.what;
    // The -1 must survive, which shows that a refused split leaves the count alone.
    EXPECT_EQ(count, -1) << c.what;
    // The intact container comes first, so the refusal has to come from the damaged second one.
    tpl::ContainerRef refs[] = {{other.data(), other.size()}, {p.data(), p.size()}};
    Bytes out(tpl::kMergeArea);
    EXPECT_EQ(tpl::mergeContainers(refs, 2, out.data(), out.size()), 0) << c.what;
    // The merge may hand p back scrambled, so a copy is decoded before it is compared; the
    // decoder's result is ignored because p may also still be plain. The case that states 16385
    // bytes is over this bound and skips the comparison.
    if ((before[8] << 8 | before[9]) <= 1664) {
      Bytes plainAgain = p;
      tpl::decodeContainer(plainAgain.data(), plainAgain.size());
      EXPECT_EQ(plainAgain, before) << c.what;
    }
  }
}

TEST(Split, RefusesMoreSubTemplatesThanOutputs) {
  Bytes c = scrambled(plainContainer({60, 60, 60}));
  std::vector<Bytes> bufs(2, Bytes(300, 0));
  unsigned char* outs[] = {bufs[0].data(), bufs[1].data()};
  int count = 0, lengths[2];
  // A part needs 24 + 60 = 84 bytes and would fit in 300, so this refusal comes from having three
  // sub-templates and two outputs. The next call also lowers the capacity to 50, too small for
  // even one part.
  EXPECT_EQ(tpl::splitContainer({c.data(), c.size()}, outs, 2, 300, &count, lengths), 0);
  EXPECT_EQ(tpl::splitContainer({c.data(), c.size()}, outs, 2, 50, &count, lengths), 0);
}

}  // namespace
}  // namespace ovx::test
