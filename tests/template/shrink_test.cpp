// Size limiting: a template shrunk to a limit keeps the minutiae nearest the
// print's centre, stays readable, and fails cleanly when no count fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "ovx/template.h"
#include "template/template_codec.h"
#include "template/template_fixture.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bigTemplate(std::mt19937& rng, Features& f) {
  fillField(f, rng, FieldKind::Random, 32, 32);
  Bytes t(tpl::kMaxTemplateSize);
  t.resize(static_cast<size_t>(tpl::writeFormat33(true, f, t.data(), t.size())));
  return t;
}

class ShrinkTo : public testing::TestWithParam<int> {};

TEST_P(ShrinkTo, KeepsTheMinutiaeNearestTheCentre) {
  const int limit = GetParam();
  std::mt19937 rng(static_cast<unsigned>(limit));
  auto f = randomFeatures(rng, 250, 4);
  Bytes t = bigTemplate(rng, *f);
  ASSERT_GT(t.size(), 2000u);
  std::vector<int64_t> dist;
  for (int i = 0; i < 250; ++i) dist.push_back(centreDistance(*f, i));

  Bytes buf(tpl::kMaxTemplateSize, 0xEE);
  std::memcpy(buf.data(), t.data(), t.size());
  const int n = SetRidgelTemplateLen(buf.data(), limit);
  ASSERT_GT(n, 0);
  EXPECT_LE(n, limit);
  EXPECT_GT(n, limit - 5);  // dropped no more minutiae than needed
  // Nothing written past the limit: the old template's tail is still there.
  EXPECT_EQ(0, std::memcmp(buf.data() + limit, t.data() + limit, t.size() - static_cast<size_t>(limit)));
  EXPECT_EQ(buf[t.size()], 0xEE);

  auto back = emptyFeatures();
  ASSERT_EQ(tpl::readTemplate(buf.data(), static_cast<size_t>(n), *back), n);
  EXPECT_FALSE(buf[3] & 0x80);  // the field went first
  EXPECT_EQ(back->SingularCount, 4);
  const int kept = back->MinutiaCount;
  EXPECT_EQ(n, 5 + kept * 5 + 4 * 4);
  // Match each kept minutia to its original and check no dropped one is nearer.
  std::vector<bool> isKept(250, false);
  for (int k = 0; k < kept; ++k) {
    int found = -1;
    for (int i = 0; i < 250 && found < 0; ++i)
      if (!isKept[static_cast<size_t>(i)] && f->X[i] == back->X[k] && f->Y[i] == back->Y[k] &&
          f->D[i] == back->D[k] && f->C[i] == back->C[k] && f->T[i] == back->T[k])
        found = i;
    ASSERT_GE(found, 0) << "kept minutia " << k << " not in the original";
    isKept[static_cast<size_t>(found)] = true;
  }
  int64_t farthestKept = 0, nearestDropped = INT64_MAX;
  for (int i = 0; i < 250; ++i) {
    if (isKept[static_cast<size_t>(i)]) farthestKept = std::max(farthestKept, dist[static_cast<size_t>(i)]);
    else nearestDropped = std::min(nearestDropped, dist[static_cast<size_t>(i)]);
  }
  EXPECT_LE(farthestKept, nearestDropped);
}

INSTANTIATE_TEST_SUITE_P(Limits, ShrinkTo, testing::Values(1011, 598));

TEST(Shrink, KeepsTheFieldWhenItFits) {
  std::mt19937 rng(21);
  auto f = randomFeatures(rng, 30, 2);
  fillField(*f, rng, FieldKind::Background, 20, 20);
  Bytes t(tpl::kMaxTemplateSize);
  t.resize(static_cast<size_t>(tpl::writeFormat33(true, *f, t.data(), t.size())));
  Bytes buf(tpl::kMaxTemplateSize);
  std::memcpy(buf.data(), t.data(), t.size());
  EXPECT_EQ(SetRidgelTemplateLen(buf.data(), 1011), static_cast<int>(t.size()));
  EXPECT_EQ(0, std::memcmp(buf.data(), t.data(), t.size()));
}

TEST(Shrink, FailsWhenEvenNoMinutiaeWouldNotFit) {
  std::mt19937 rng(22);
  auto f = randomFeatures(rng, 10, 3);
  Bytes t(tpl::kMaxTemplateSize);
  t.resize(static_cast<size_t>(tpl::writeFormat33(false, *f, t.data(), t.size())));
  Bytes buf = t;
  EXPECT_EQ(SetRidgelTemplateLen(buf.data(), 20), 0);  // 17 bytes without minutiae; drop 7 of 10
  EXPECT_GT(SetRidgelTemplateLen(buf.data(), 22), 0);  // 9 dropped, one kept
  buf = t;
  EXPECT_EQ(SetRidgelTemplateLen(buf.data(), 16), 0);
  EXPECT_EQ(buf, t);  // untouched on failure
  EXPECT_EQ(SetRidgelTemplateLen(buf.data(), 0), 0);
  EXPECT_EQ(SetRidgelTemplateLen(buf.data(), -100), 0);
  Bytes junk(64, 0x11);
  EXPECT_EQ(SetRidgelTemplateLen(junk.data(), 1011), 0);
}

TEST(DelFeature, DropsAfterBubblePassesAndKeepsThatOrder) {
  auto f = emptyFeatures();
  f->MinutiaCount = 4;
  const int xs[] = {0, 10, 100, 5};
  for (int i = 0; i < 4; ++i) {
    f->X[i] = xs[i];
    f->D[i] = 100 + i;
  }
  // Centre x = ((0 + 100) / 2 + 115 / 4) / 2 = 39; distances 1521, 841, 3721, 1156.
  // One pass orders them 1, 0, 3, 2; the first three stay in that order.
  EXPECT_EQ(DelFeature(f.get(), 1), 3);
  EXPECT_EQ(f->X[0], 10);
  EXPECT_EQ(f->X[1], 0);
  EXPECT_EQ(f->X[2], 5);
  EXPECT_EQ(f->D[0], 101);
  EXPECT_EQ(f->D[2], 103);
  EXPECT_EQ(DelFeature(f.get(), 0), 3);
  EXPECT_EQ(DelFeature(f.get(), -2), 3);
  EXPECT_EQ(DelFeature(f.get(), 3), 0);
  EXPECT_EQ(f->MinutiaCount, 3);  // left as it was
  EXPECT_EQ(DelFeature(nullptr, 1), 0);
}

}  // namespace
}  // namespace ovx::test
