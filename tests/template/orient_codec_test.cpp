// Orientation field compression: exact codes for known rows, equality with the
// exhaustive search, round trips of typical fields, refusal of bad data.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "ovx/template.h"
#include "template/orient_codec.h"
#include "template/template_fixture.h"

namespace ovx::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Codes one row by itself. One byte per cell is the most a row can need, as each cell can be a
// literal. A previous value of 120 or more, such as 126, means that no direction precedes the row,
// so it cannot open with a repeat or a step run.
Bytes encodeLine(int previous, const Bytes& v) {
  Bytes out(v.size() + 1, 0xEE);
  int n = tpl::compressBOLine(previous, v.data(), static_cast<int>(v.size()), out.data());
  out.resize(static_cast<size_t>(n));
  return out;
}

// A single row field: the row alone is coded after the two size bytes.
Bytes encodeRow(const Bytes& row) {
  // The row must have 1 to 32 cells: for other widths compressBO returns 0 and there would be no
  // size bytes to strip at the end.
  auto f = emptyFeatures();
  f->BO.Width = static_cast<int>(row.size());
  f->BO.Height = 1;
  std::memcpy(f->BO.Field[0], row.data(), row.size());
  Bytes out(2 + 32 * 32);
  size_t n = tpl::compressBO(f->BO, out.data(), out.size());
  out.resize(n);
  return Bytes(out.begin() + 2, out.end());
}

// Byte ranges seen here: below 0x80 a literal, 0x80 + n - 1 for n repeats, 0xA0 + k - 1 for k
// bytes of paired steps, 0xC0 + n - 1 for n empty cells. Twenty cells of 50 are thus 0x32 and 0x80
// + 18 = 0x92. In a step byte each nibble is the step plus 8, so +2, +2 is 0xAA. Four rising cells
// stay literals, since three steps do not make the two pairs a run needs. A single empty cell is
// 0x7E, and 121 to 254 become 0x7F.
TEST(OrientRow, KnownRowsGetTheirShortestCodes) {
  struct Case {
    Bytes row;
    Bytes codes;
  } cases[] = {
      {Bytes(20, 50), {0x32, 0x92}},
      {{10, 12, 14, 16, 18}, {0x0A, 0xA1, 0xAA, 0xAA}},
      {{10, 12, 14, 16}, {0x0A, 0x0C, 0x0E, 0x10}},
      {{10, 10, 10, 12}, {0x0A, 0x81, 0x0C}},
      // Directions wrap: 118 -> 2 is a step of +4.
      {{116, 118, 2, 6, 10}, {0x74, 0xA1, 0xAC, 0xCC}},
      {{255, 255, 255, 40}, {0xC2, 0x28}},
      {{255, 40, 255, 255}, {0x7E, 0x28, 0xE0}},
      {{120, 121, 200, 7}, {0x78, 0x7F, 0x7F, 0x07}},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeRow(c.row), c.codes);
}

// Equal length is not enough: where several codings are equally short, the encoder must choose the
// one that referenceLine meets first.
TEST(OrientRow, MatchesTheExhaustiveSearchByteForByte) {
  std::mt19937 rng(7);
  for (int iter = 0; iter < 3000; ++iter) {
    // The reference search grows exponentially on smooth rows, so those stop at 14 cells. With a
    // spread of 119 few runs are possible, and 32 cells remain affordable.
    int len = std::uniform_int_distribution<int>(1, iter % 3 == 0 ? 32 : 14)(rng);
    int spread = iter % 3 == 0 ? 119 : std::uniform_int_distribution<int>(0, 9)(rng);
    Bytes v(static_cast<size_t>(len));
    int cur = std::uniform_int_distribution<int>(0, 119)(rng);
    for (auto& x : v) {
      // Adding 120 keeps the sum positive even for 0 - 119, so the remainder is a direction from 0
      // to 119. The reference handles no empty cells.
      cur = (cur + std::uniform_int_distribution<int>(-spread, spread)(rng) + 120) % 120;
      x = static_cast<uint8_t>(cur);
    }
    // Odd rounds start with no direction before the row; even ones start with a previous value
    // equal to the first cell, so that an opening repeat is tried too.
    int previous = iter % 2 ? 126 : v[0];
    ASSERT_EQ(encodeLine(previous, v), referenceLine(previous, v.data(), len))
        << "iteration " << iter << " length " << len;
  }
}

TEST(OrientRow, SmoothFullRowsStayCheap) {
  // A literal search of this row takes some 10^8 calls; the encoder must be
  // immediate and still pick a step run coding.
  Bytes v(32);
  for (int i = 0; i < 32; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>((60 + i / 3) % 120);
  Bytes codes = encodeLine(126, v);
  // A literal and 31 cells at best two per byte plus run codes.
  EXPECT_EQ(codes.size(), 18u);
  auto f = emptyFeatures();
  f->BO.Width = 32;
  f->BO.Height = 1;
  std::memcpy(f->BO.Field[0], v.data(), 32);
  Bytes out(2 + 1024);
  out.resize(tpl::compressBO(f->BO, out.data(), out.size()));
  auto back = emptyFeatures();
  ASSERT_EQ(tpl::decompressBO(out.data(), out.size(), back->BO), out.size());
  EXPECT_EQ(0, std::memcmp(back->BO.Field[0], v.data(), 32));
}

// Checks the size bound, the byte count that the decoder reports and each cell. The bound is two
// size bytes plus one literal per cell, so coding never makes a field larger than that.
void expectRoundTrip(const tpl::BlockedOrients& in) {
  Bytes out(2 + 1024, 0);
  size_t n = tpl::compressBO(in, out.data(), out.size());
  ASSERT_GT(n, 2u);
  EXPECT_LE(n, 2u + static_cast<size_t>(in.Width * in.Height));
  auto back = emptyFeatures();
  ASSERT_EQ(tpl::decompressBO(out.data(), n, back->BO), n);
  ASSERT_EQ(back->BO.Width, in.Width);
  ASSERT_EQ(back->BO.Height, in.Height);
  for (int r = 0; r < in.Height; ++r) {
    for (int c = 0; c < in.Width; ++c) {
      uint8_t v = in.Field[r][c];
      // 121 to 254 share the code 0x7F and so return as 127.
      uint8_t want = v < 120 || v == 255 ? v : (v == 120 ? 120 : 127);
      ASSERT_EQ(back->BO.Field[r][c], want) << "row " << r << " col " << c;
    }
  }
}

TEST(OrientField, RoundTripsUniformSmoothRandomAndBackgroundFields) {
  std::mt19937 rng(11);
  for (FieldKind kind : {FieldKind::Uniform, FieldKind::Smooth, FieldKind::Random,
                         FieldKind::Background}) {
    // Sizes 1 and 32 are the limits of the format. Size 7 gets a height of 30, so that swapped
    // width and height would show.
    for (int size : {1, 2, 7, 20, 31, 32}) {
      auto f = emptyFeatures();
      fillField(*f, rng, kind, size, size == 7 ? 30 : size);
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << " size " << size);
      expectRoundTrip(f->BO);
    }
  }
}

TEST(OrientField, EmptyRowsAreSkippedInOneCode) {
  // emptyFeatures leaves the whole field at 255, so these two cells are the only directions in it.
  auto f = emptyFeatures();
  f->BO.Width = 8;
  f->BO.Height = 8;
  f->BO.Field[0][3] = 30;
  f->BO.Field[4][0] = 31;
  Bytes out(100);
  out.resize(tpl::compressBO(f->BO, out.data(), out.size()));
  // Row 0: C2 (3 empty) 1E, then the rest empty with rows 1..3 skipped (E3);
  // row 4: 1F, then nothing more anywhere (E0).
  EXPECT_EQ(out, (Bytes{7, 7, 0xC2, 0x1E, 0xE3, 0x1F, 0xE0}));
  expectRoundTrip(f->BO);
}

TEST(OrientField, AnAllEmptyFieldIsOneEndCode) {
  auto f = emptyFeatures();
  f->BO.Width = 32;
  f->BO.Height = 32;
  Bytes out(100);
  out.resize(tpl::compressBO(f->BO, out.data(), out.size()));
  // 0xE0 closes the field however many rows are left, here all 32.
  EXPECT_EQ(out, (Bytes{31, 31, 0xE0}));
  expectRoundTrip(f->BO);
}

TEST(OrientField, RefusesSizesTheFormatCannotHold) {
  auto f = emptyFeatures();
  Bytes out(2000);
  for (auto wh : {std::pair{0, 5}, {5, 0}, {33, 5}, {5, 33}, {-1, 4}, {1000, 1000}}) {
    f->BO.Width = wh.first;
    f->BO.Height = wh.second;
    EXPECT_EQ(tpl::compressBO(f->BO, out.data(), out.size()), 0u);
  }
  f->BO.Width = f->BO.Height = 32;
  std::memset(f->BO.Field, 5, sizeof f->BO.Field);
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c) f->BO.Field[r][c] = static_cast<uint8_t>((r * 37 + c * 53) % 120);
  size_t need = tpl::compressBO(f->BO, out.data(), out.size());
  ASSERT_GT(need, 2u);
  // A buffer one byte short must give 0, not a field that is cut off.
  EXPECT_EQ(tpl::compressBO(f->BO, out.data(), need - 1), 0u);
}

// The size bytes are one less than the size, so 32 would mean 33 cells. In the repeat case the row
// has 4 cells: one literal and 0x83 for four repeats make 5. 0xA1 announces two step bytes, that
// is four cells after the literal in a row of 3. 0xA2 announces three step bytes, but one follows.
// Data that contradicts the sizes is Invalid; data that stops early is Truncated.
TEST(OrientField, DecoderRefusesInvalidData) {
  tpl::FieldStatus st;
  struct Case {
    const char* what;
    Bytes data;
    tpl::FieldStatus status;
  } cases[] = {
      {"width byte 32", {32, 0, 0xE0}, tpl::FieldStatus::Invalid},
      {"height byte 40", {0, 40, 0xE0}, tpl::FieldStatus::Invalid},
      {"repeat past the row", {3, 0, 0x05, 0x83}, tpl::FieldStatus::Invalid},
      {"steps past the row", {2, 0, 0x05, 0xA1, 0x88, 0x88}, tpl::FieldStatus::Invalid},
      {"empty run past the row", {1, 0, 0xC2}, tpl::FieldStatus::Invalid},
      {"row skip past the height", {0, 1, 0xE2}, tpl::FieldStatus::Invalid},
      {"ends inside a row", {3, 3, 0x05, 0x05}, tpl::FieldStatus::Truncated},
      {"ends inside a step run", {7, 0, 0x05, 0xA2, 0x88}, tpl::FieldStatus::Truncated},
      {"no size bytes", {3}, tpl::FieldStatus::Truncated},
  };
  for (const auto& c : cases) {
    auto f = emptyFeatures();
    // A width other than 0 beforehand lets the checks below see that a refusal resets the size.
    f->BO.Width = 9;
    EXPECT_EQ(tpl::decompressBO(c.data.data(), c.data.size(), f->BO, &st), 0u) << c.what;
    EXPECT_EQ(st, c.status) << c.what;
    EXPECT_EQ(f->BO.Width, 0) << c.what;
    EXPECT_EQ(f->BO.Height, 0) << c.what;
  }
}

TEST(OrientField, ExportedPointersMarkTheBytesUsed) {
  std::mt19937 rng(3);
  auto f = emptyFeatures();
  fillField(*f, rng, FieldKind::Background, 24, 24);
  Bytes out(2 + 1024 + 16, 0xEE);
  // The exported functions report success as a pointer just past the last byte used, and failure
  // as the start pointer they were given.
  unsigned char* end = CompressBO(&f->BO, out.data());
  ASSERT_GT(end, out.data() + 2);
  auto back = emptyFeatures();
  EXPECT_EQ(DecompressBO(out.data(), &back->BO), end);
  EXPECT_EQ(back->BO.Width, 24);
  Bytes bad{40, 1};
  EXPECT_EQ(DecompressBO(bad.data(), &back->BO), bad.data());
  f->BO.Width = 0;
  EXPECT_EQ(CompressBO(&f->BO, out.data()), out.data());
}

}  // namespace
}  // namespace ovx::test
