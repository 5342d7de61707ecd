// Template formats 32, 33 and old: round trips of built feature sets, header
// layouts, conversion between formats and refusal of damaged templates.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ovx/template.h"
#include "support/log_capture.h"
#include "template/template_codec.h"
#include "template/template_fixture.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes into a buffer of the largest template size and trims it to the length returned, so size()
// is the encoded length and a refused write gives an empty vector. The feature is a non-const
// reference because the writer also caps out-of-range values in it.
Bytes write33(Features& f, bool withField) {
  Bytes out(tpl::kMaxTemplateSize);
  int n = tpl::writeFormat33(withField, f, out.data(), out.size());
  out.resize(static_cast<size_t>(n));
  return out;
}

// The mode ends up in the low two bits of byte 2, below the field size.
Bytes write32(Features& f, int mode, bool withRows) {
  Bytes out(tpl::kMaxFormat32Size);
  int n = tpl::writeFormat32(mode, withRows, f, out.data(), out.size());
  out.resize(static_cast<size_t>(n));
  return out;
}

// Compares count points of b with those of a from firstOfA on, so a result can be matched with a
// slice from the middle of its source. The count is asserted first because the loop indexes both
// sets with it. A failed ASSERT leaves only this helper; the calling test goes on.
void expectSamePoints(const Features& a, const Features& b, int firstOfA, int count) {
  ASSERT_EQ(b.MinutiaCount, count);
  for (int i = 0; i < count; ++i) {
    const int j = firstOfA + i;
    EXPECT_EQ(b.X[i], a.X[j]) << i;
    EXPECT_EQ(b.Y[i], a.Y[j]) << i;
    EXPECT_EQ(b.T[i], a.T[j]) << i;
    EXPECT_EQ(b.D[i], a.D[j]) << i;
    EXPECT_EQ(b.C[i], a.C[j]) << i;
  }
}

// Surplus singular points are dropped from the end, unlike minutiae in format 32, so both sets are
// compared from index 0.
void expectSameSingular(const Features& a, const Features& b, int count) {
  ASSERT_EQ(b.SingularCount, count);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(b.SX[i], a.SX[i]);
    EXPECT_EQ(b.SY[i], a.SY[i]);
    EXPECT_EQ(b.SD[i], a.SD[i]);
    EXPECT_EQ(b.ST[i], a.ST[i]);
  }
}

TEST(Format33, RoundTripsMinutiaeSingularPointsAndField) {
  std::mt19937 rng(1);
  // 0 and 250 are the ends of the range of counts that the reader accepts.
  for (int minutiae : {0, 1, 40, 250}) {
    for (FieldKind kind : {FieldKind::Random, FieldKind::Background, FieldKind::Smooth}) {
      auto f = randomFeatures(rng, minutiae, 5);
      fillField(*f, rng, kind, 30, 26);
      Bytes t = write33(*f, true);
      ASSERT_GT(t.size(), 5u);
      EXPECT_EQ(t[0], 0xA1);
      EXPECT_EQ(t[1], 0xCA);
      EXPECT_TRUE(t[3] & 0x80);
      auto back = emptyFeatures();
      ASSERT_EQ(tpl::readTemplate(t.data(), t.size(), *back), static_cast<int>(t.size()));
      EXPECT_EQ(back->G, f->G);
      expectSamePoints(*f, *back, 0, minutiae);
      expectSameSingular(*f, *back, 5);
      ASSERT_EQ(back->BO.Width, 30);
      ASSERT_EQ(back->BO.Height, 26);
      for (int r = 0; r < 26; ++r)
        for (int c = 0; c < 30; ++c) {
          uint8_t v = f->BO.Field[r][c];
          // Directions 0 to 119, the value 120 and the empty mark 255 come back unchanged, but 121
          // to 254 share one code: a cell of 200 reads back as 127.
          ASSERT_EQ(back->BO.Field[r][c], v < 120 || v == 255 ? v : (v == 120 ? 120 : 127));
        }
    }
  }
}

TEST(Format33, HeaderCarriesCountsAndFieldFlag) {
  std::mt19937 rng(2);
  auto f = randomFeatures(rng, 300, 40);
  fillField(*f, rng, FieldKind::Random, 33, 20);
  Bytes t = write33(*f, true);
  EXPECT_EQ(t[2], 300 & 0xFF);
  // 300 is 0x12C: 0x2C goes into byte 2, and bit 8 moves down to bit 5 of byte 3, which gives 0x20
  // | 7 = 0x27. Bit 7, the field flag, stays clear because a width of 33 is over the limit of 32
  // cells.
  EXPECT_EQ(t[3], 7 | ((300 >> 3) & 0x60));  // singular count capped at 7, no field
  // 5 header bytes, 1500 for the minutiae and 28 for the singular points make 1533, with nothing
  // added for a field.
  EXPECT_EQ(t.size(), 5u + 300 * 5 + 7 * 4);
  // More than 250 minutiae cannot be read back.
  auto back = emptyFeatures();
  EXPECT_EQ(tpl::readTemplate(t.data(), t.size(), *back), 0);
}

TEST(Format33, MoreThanSevenSingularPointsStillReadBack) {
  std::mt19937 rng(16);
  auto f = randomFeatures(rng, 12, 20);
  fillField(*f, rng, FieldKind::Background, 16, 16);
  Bytes t = write33(*f, true);
  auto back = emptyFeatures();
  ASSERT_EQ(tpl::readTemplate(t.data(), t.size(), *back), static_cast<int>(t.size()));
  // Twenty points went in, but the count has three bits and so seven are stored. The field follows
  // them, so it is found only if the writer stored as many points as the header says.
  expectSameSingular(*f, *back, 7);
  EXPECT_EQ(back->BO.Width, 16);
}

TEST(Format33, WithoutFieldTheReaderLeavesTheFieldZero) {
  std::mt19937 rng(3);
  auto f = randomFeatures(rng, 20, 2);
  fillField(*f, rng, FieldKind::Random, 16, 16);
  Bytes t = write33(*f, false);
  EXPECT_FALSE(t[3] & 0x80);
  auto back = emptyFeatures();
  ASSERT_EQ(tpl::readTemplate(t.data(), t.size(), *back), static_cast<int>(t.size()));
  EXPECT_EQ(back->BO.Width, 0);
  // emptyFeatures fills the field with 255, so a 0 here shows that the reader cleared the cells
  // and did not just leave them alone.
  EXPECT_EQ(back->BO.Field[5][5], 0);
}

TEST(Format33, CountAbove250IsRefused) {
  std::mt19937 rng(4);
  auto f = randomFeatures(rng, 251, 0);
  Bytes t = write33(*f, false);
  // Puts the ten-bit count together from byte 2 and bits 5 and 6 of byte 3. It shows that the
  // writer did store 251, so the refusal below is the reader's decision.
  ASSERT_EQ(t[2] | ((t[3] >> 5 & 3) << 8), 251);
  EXPECT_EQ(RidgelTemplateLength(t.data()), 0);
  f->MinutiaCount = 250;
  t = write33(*f, false);
  EXPECT_EQ(RidgelTemplateLength(t.data()), static_cast<int>(t.size()));
}

// Capping reaches the caller's feature as well as the bytes, so code that goes on using the
// feature sees the values that were stored. Positions have nine bits, hence 511, and singular
// directions are degrees, hence 359.
TEST(Format33, OutOfRangeValuesAreCappedInTheFeatureToo) {
  auto f = emptyFeatures();
  f->MinutiaCount = 1;
  f->X[0] = 700;
  f->Y[0] = 900;
  f->T[0] = 2;
  f->SingularCount = 1;
  f->SX[0] = 600;
  f->SY[0] = 1000;
  f->SD[0] = 400;
  f->ST[0] = 9;
  Bytes t = write33(*f, false);
  EXPECT_EQ(f->X[0], 511);
  EXPECT_EQ(f->Y[0], 511);
  EXPECT_EQ(f->SX[0], 511);
  EXPECT_EQ(f->SY[0], 511);
  EXPECT_EQ(f->SD[0], 359);
  auto back = emptyFeatures();
  ASSERT_GT(tpl::readTemplate(t.data(), t.size(), *back), 0);
  EXPECT_EQ(back->X[0], 511);
  EXPECT_EQ(back->Y[0], 511);
  EXPECT_EQ(back->SD[0], 359);
  EXPECT_EQ(back->ST[0], 6);  // type + 1 capped at 7
}

// Since a write may change its feature, the second write has to find values that capping leaves as
// they are.
TEST(Format33, WritingTwiceGivesTheSameBytes) {
  std::mt19937 rng(5);
  auto f = randomFeatures(rng, 60, 3);
  fillField(*f, rng, FieldKind::Background, 32, 32);
  EXPECT_EQ(write33(*f, true), write33(*f, true));
  EXPECT_EQ(write32(*f, 1, true), write32(*f, 1, true));
}

TEST(Format32, RoundTripsWithRows) {
  std::mt19937 rng(6);
  for (int size : {1, 2, 7, 20}) {
    SCOPED_TRACE(size);
    auto f = randomFeatures(rng, 50, 3);
    fillField(*f, rng, FieldKind::Background, size, size);
    // A background field may have nothing but empty cells in its last row, and then a lost row
    // would go unnoticed.
    f->BO.Field[size - 1][size / 2] = 77;  // the last row is stored too
    Bytes t = write32(*f, 1, true);
    EXPECT_EQ(t[0], 0xA0);
    EXPECT_EQ(t[1], 0xCA);
    // Two bits of mode and six of field size: for size 20 this is 1 | 80 = 81.
    EXPECT_EQ(t[2], 1 | (size << 2));
    // Two bits for singular points and six for minutiae limit this format to 3 and 63. Here the
    // byte is 3 | 200 = 203.
    EXPECT_EQ(t[5], 3 | (50 << 2));
    // Bytes 3 and 4 form a little-endian word with the number of rows in the low six bits and the
    // total length in the ten above.
    const int word = t[3] | (t[4] << 8);
    EXPECT_EQ(word & 0x3F, size);
    EXPECT_EQ(word >> 6, static_cast<int>(t.size()));
    auto back = emptyFeatures();
    ASSERT_EQ(tpl::readFormat32(t.data(), t.size(), *back, 1), static_cast<int>(t.size()));
    expectSamePoints(*f, *back, 0, 50);
    expectSameSingular(*f, *back, 3);
    ASSERT_EQ(back->BO.Width, size);
    for (int r = 0; r < size; ++r)
      EXPECT_EQ(0, std::memcmp(back->BO.Field[r], f->BO.Field[r], static_cast<size_t>(size))) << "row " << r;
  }
}

// The template carries mode 1. A reader asking for 1 matches it, one asking for 2 skips the
// comparison, and one asking for 3 is refused.
TEST(Format32, ModeIsCheckedUnlessTheReaderAsksForTwo) {
  std::mt19937 rng(7);
  auto f = randomFeatures(rng, 10, 1);
  Bytes t = write32(*f, 1, false);
  auto back = emptyFeatures();
  EXPECT_EQ(RidgelTemplateToFeature(t.data(), back.get(), 1), static_cast<int>(t.size()));
  EXPECT_EQ(RidgelTemplateToFeature(t.data(), back.get(), 2), static_cast<int>(t.size()));
  EXPECT_EQ(RidgelTemplateToFeature(t.data(), back.get(), 3), 0);
  // Asking for 2 waives the mode check but not the header: the second byte must still be 0xCA.
  t[1] = 0xCB;
  EXPECT_EQ(RidgelTemplateToFeature(t.data(), back.get(), 2), 0);
}

TEST(Format32, KeepsTheMiddle63Minutiae) {
  std::mt19937 rng(8);
  auto f = randomFeatures(rng, 70, 5);
  Bytes t = write32(*f, 2, false);
  auto back = emptyFeatures();
  ASSERT_GT(tpl::readTemplate(t.data(), t.size(), *back), 0);
  // Seven of the 70 are too many: 7 / 2 = 3 go from the front and the other 4 from the back.
  expectSamePoints(*f, *back, 3, 63);  // minutiae 3 to 65
  expectSameSingular(*f, *back, 3);
}

TEST(Format32, RowsStopAtTheFormatsSize) {
  std::mt19937 rng(9);
  auto f = randomFeatures(rng, 63, 3);
  fillField(*f, rng, FieldKind::Random, 63, 63);
  // No cell is 255, so no row can be trimmed at its ends. Each costs 63 cells plus two column
  // bytes, and all 63 rows would need 4095 bytes.
  for (int r = 0; r < 63; ++r)
    for (int c = 0; c < 63; ++c) f->BO.Field[r][c] = static_cast<uint8_t>((r + c) % 120);
  Bytes t = write32(*f, 1, true);
  // The rows fill the template exactly to its limit; those that do not fit are left out and the
  // write still succeeds.
  EXPECT_EQ(t.size(), 1024u);
  auto back = emptyFeatures();
  ASSERT_EQ(tpl::readTemplate(t.data(), t.size(), *back), 1024);
  // The centre row (32) travels first and whole.
  EXPECT_EQ(0, std::memcmp(back->BO.Field[31], f->BO.Field[31], 63));
  // The field size above what the header's six bits hold is capped at 63.
  f->BO.Width = f->BO.Height = 100;
  t = write32(*f, 1, false);
  EXPECT_EQ(t[2] >> 2, 63);
}

TEST(Format32, VersionsOtherThan32And33AreRefused) {
  std::mt19937 rng(10);
  auto f = randomFeatures(rng, 10, 1);
  Bytes out(tpl::kMaxTemplateSize);
  // RidgelFeatureToTemplate takes version 32 and refuses 33, while the 41 variant below takes
  // both.
  EXPECT_EQ(RidgelFeatureToTemplate(1, 1, 33, f.get(), out.data()), 0);
  EXPECT_GT(RidgelFeatureToTemplate(1, 1, 32, f.get(), out.data()), 0);
  EXPECT_EQ(RidgelFeatureToTemplate41(1, 34, f.get(), out.data()), 0);
  // This 0xA0 is left over from the successful call above; the refused call wrote no header over
  // it.
  EXPECT_EQ(out[0], 0xA0);
  // In ASCII a space is 32 and an exclamation mark is 33, so these characters are the version
  // numbers themselves.
  EXPECT_GT(RidgelFeatureToTemplate41(1, ' ', f.get(), out.data()), 0);
  EXPECT_EQ(out[0], 0xA0);
  // The mode written on this path is 2 although the first argument is 1.
  EXPECT_EQ(out[2] & 3, 2);
  EXPECT_GT(RidgelFeatureToTemplate41(1, '!', f.get(), out.data()), 0);
  EXPECT_EQ(out[0], 0xA1);
}

// Takes one feature set through three formats: the fixture builds the old bytes, TestTemplate
// turns them into format 32 and TestTemplate41 turns those into format 33. Points at the end are
// compared with what was read from the old bytes, not with f, because that first reading already
// changes directions and types.
TEST(OldFormat, ConvertsToFormat32AndThenTo33) {
  std::mt19937 rng(11);
  auto f = randomFeatures(rng, 30, 2);
  std::vector<int> degrees;
  for (int i = 0; i < 30; ++i) degrees.push_back(std::uniform_int_distribution<int>(0, 359)(rng));
  degrees[0] = 90;
  degrees[1] = 300;
  // Cumulative Y: sorted, with small steps except two long ones.
  int y = 5;
  for (int i = 0; i < 30; ++i) {
    // The old format stores Y as the step from the point before, with seven bits in place. A step
    // of 300 is over 127 and has to go through the header's list of long steps. Two of them also
    // bring Y to at least 605 from point 20 on, which the capping check at the end relies on.
    y += (i == 7 || i == 20) ? 300 : std::uniform_int_distribution<int>(0, 10)(rng);
    f->Y[i] = y;
    f->C[i] = f->C[i] & 0x7F;
    // There are two singular points, so the loop keeps setting the same two: 90 degrees in the
    // first, 300 in the second.
    f->SD[i % 2] = i % 2 ? 300 : 90;
  }
  fillField(*f, rng, FieldKind::Background, 24, 24);
  // Degrees are passed separately because the old format stores 0 to 359, while D runs from 0 to
  // 239.
  Bytes old = writeOldTemplate(*f, degrees, 24, 24);

  auto got = emptyFeatures();
  EXPECT_EQ(OldRidgelTemplateToFeature(old.data(), got.get()), 1);
  // For an old template this function answers 1 and not a byte count, so the result cannot serve
  // as a size.
  EXPECT_EQ(RidgelTemplateLength(old.data()), 1);
  ASSERT_EQ(got->MinutiaCount, 30);
  EXPECT_EQ(got->D[0], 60);
  // 90 degrees becomes 60, a factor of 2/3, but 300 becomes 160 and not 200: the reader does not
  // apply one factor to the whole circle.
  EXPECT_EQ(got->D[1], 160);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(got->X[i], f->X[i]);
    EXPECT_EQ(got->Y[i], f->Y[i]);
    // The old minutia has no bits for a type, so each type reads as 0 whatever f held.
    EXPECT_EQ(got->T[i], 0);
    EXPECT_EQ(got->C[i], f->C[i]);
  }
  EXPECT_EQ(got->SD[0], 60);
  EXPECT_EQ(got->SD[1], 160);
  ASSERT_EQ(got->BO.Width, 24);
  for (int r = 0; r < 24; ++r) EXPECT_EQ(0, std::memcmp(got->BO.Field[r], f->BO.Field[r], 24));

  Bytes t32(tpl::kMaxFormat32Size);
  int n32 = TestTemplate(old.data(), t32.data());
  ASSERT_GT(n32, 0);
  t32.resize(static_cast<size_t>(n32));
  EXPECT_EQ(t32[2] & 3, 1);
  Bytes t33(tpl::kMaxTemplateSize);
  int n33 = TestTemplate41(t32.data(), t33.data());
  ASSERT_GT(n33, 0);
  t33.resize(static_cast<size_t>(n33));
  auto last = emptyFeatures();
  ASSERT_EQ(tpl::readTemplate(t33.data(), t33.size(), *last), n33);
  ASSERT_EQ(last->MinutiaCount, 30);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(last->X[i], got->X[i]);
    // Format 33 has nine bits for Y, so a value such as 605, which the old reader returned in
    // full, ends as 511.
    EXPECT_EQ(last->Y[i], got->Y[i] > 511 ? 511 : got->Y[i]);
    EXPECT_EQ(last->D[i], got->D[i]);
  }
  ASSERT_EQ(last->BO.Width, 24);
  for (int r = 0; r < 24; ++r) EXPECT_EQ(0, std::memcmp(last->BO.Field[r], f->BO.Field[r], 24));
}

// Every proper prefix of a valid template is refused, never read past.
TEST(Readers, RefuseEveryTruncation) {
  std::mt19937 rng(12);
  auto f = randomFeatures(rng, 40, 3);
  fillField(*f, rng, FieldKind::Background, 20, 20);
  std::vector<int> degrees(40, 45);
  // Rising Y in steps of 10 keeps each difference positive and under 128, as writeOldTemplate
  // needs for a plain point.
  for (int i = 0; i < 40; ++i) f->Y[i] = 10 * i;
  std::vector<Bytes> templates = {write33(*f, true), write32(*f, 1, true),
                                  writeOldTemplate(*f, degrees, 20, 20)};
  for (const Bytes& full : templates) {
    auto back = emptyFeatures();
    ASSERT_GT(tpl::readTemplate(full.data(), full.size(), *back), 0);
    for (size_t len = 0; len < full.size(); ++len) {
      // With no spare bytes behind the data, a memory checker can catch a read past the end. At
      // length 0 the data pointer may even be null.
      Bytes cut(full.begin(), full.begin() + static_cast<long>(len));  // exact-size heap copy
      EXPECT_EQ(tpl::readTemplate(cut.data(), cut.size(), *back), 0)
          << "header " << int(full[0]) << " cut at " << len;
    }
  }
}

TEST(Readers, RefuseRowsOutsideTheField) {
  std::mt19937 rng(13);
  auto f = randomFeatures(rng, 2, 0);
  fillField(*f, rng, FieldKind::Uniform, 4, 4);
  Bytes t = write32(*f, 1, true);
  // Seven header bytes and two minutiae of five bytes put the first row at offset 17. A row begins
  // with its first and last column.
  const size_t firstRow = 7 + 2 * 5;
  auto back = emptyFeatures();
  ASSERT_GT(tpl::readTemplate(t.data(), t.size(), *back), 0);
  Bytes bad = t;
  bad[firstRow + 1] = 4;  // last column 4 of a 4-wide field
  EXPECT_EQ(tpl::readTemplate(bad.data(), bad.size(), *back), 0);
  bad = t;
  // Both columns lie inside the field, so it is their order alone that has to be refused.
  bad[firstRow] = 3;
  bad[firstRow + 1] = 2;  // first after last
  EXPECT_EQ(tpl::readTemplate(bad.data(), bad.size(), *back), 0);
}

TEST(Readers, UnknownHeadersAreNotTemplates) {
  auto back = emptyFeatures();
  // These are near misses of the valid pairs A0 CA, A1 CA and 2A 43: one byte differs in each, and
  // the last one ends before its second byte.
  for (Bytes t : {Bytes{0xA1, 0xCB, 0, 0, 0}, Bytes{0x61, 0xCA, 0, 0, 0}, Bytes{0xE1, 0xCA, 0, 0, 0},
                  Bytes{0x2A, 0x44, 0, 0, 0}, Bytes{0xA1}}) {
    EXPECT_EQ(tpl::readTemplate(t.data(), t.size(), *back), 0);
  }
  EXPECT_EQ(RidgelTemplateLength(nullptr), 0);
}

TEST(Writers, NeverIndexPastTheFeaturesArraysOrTheOutput) {
  std::mt19937 rng(14);
  // Fills 512 minutiae and 64 singular points, then claims far more, so the writer has to limit
  // the counts itself before it indexes anything.
  auto f = randomFeatures(rng, 512, 64);
  f->MinutiaCount = 100000;
  f->SingularCount = 5000;
  f->BO.Width = 1000;
  f->BO.Height = -7;
  // A 5 is not the empty mark, so in format 32 rows are stored at full width and reach the 1024
  // limit.
  std::memset(f->BO.Field, 5, sizeof f->BO.Field);
  Bytes out(tpl::kMaxTemplateSize);
  int n = tpl::writeFormat33(true, *f, out.data(), out.size());
  EXPECT_EQ(n, 5 + 512 * 5 + 7 * 4);  // no field: width out of range
  // One byte too few gives 0 rather than a shortened template.
  EXPECT_EQ(tpl::writeFormat33(true, *f, out.data(), static_cast<size_t>(n - 1)), 0);
  n = tpl::writeFormat32(1, true, *f, out.data(), tpl::kMaxFormat32Size);
  EXPECT_EQ(n, 1024);
  // Rows are dropped to stay within 1024 bytes, but not to suit a smaller buffer, so 1000 bytes
  // are refused.
  EXPECT_EQ(tpl::writeFormat32(1, true, *f, out.data(), 1000), 0);
}

TEST(Dump, WritesTheFeatureAndReportsUnreadableTemplates) {
  std::mt19937 rng(15);
  auto f = randomFeatures(rng, 2, 1);
  fillField(*f, rng, FieldKind::Uniform, 3, 2);
  f->X[0] = 12;
  f->Y[0] = 34;
  f->T[0] = 1;
  f->D[0] = 56;
  f->C[0] = 78;
  // The capture has to exist before the dump calls whose output it checks.
  LogCapture log;
  DumpFeature(f.get());
  EXPECT_TRUE(log.contains("\tMinutiaes, Count=2:\n\t\tIndex   X   Y T   D   C\n"));
  EXPECT_TRUE(log.contains("\t\t    0  12  34 1  56  78\n"));
  EXPECT_TRUE(log.contains("\tSingularPoOVX_S32(s), Count=1:"));
  EXPECT_TRUE(log.contains("\tBlocked (Width,Height)=3, 2\n"));
  // DumpTemplate is given no length, so the junk has some bytes beyond the two of the header.
  Bytes junk{1, 2, 3, 4, 5, 6, 7, 8};
  DumpTemplate(junk.data());
  auto errors = log.lines();
  bool found = false;
  for (const auto& l : errors)
    found |= l.level == LogLevel::Error && l.text.find("Error to decode template") != std::string::npos;
  EXPECT_TRUE(found);
  EXPECT_EQ(ReversFeature(f.get()), 1);
}

}  // namespace
}  // namespace ovx::test
