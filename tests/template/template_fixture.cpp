/*
 * Builds the inputs and the independent reference results that the template tests compare the
 * library with. Feature sets start from emptyFeatures, get random points from randomFeatures and
 * an orientation field from fillField; writeOldTemplate then lays such a set out as old-format
 * bytes. Random content comes from the caller's generator, so one seed and one order of calls give
 * the same data in every run with the same standard library. referenceLine and centreDistance work
 * out by plain means what the row encoder and the shrinking code should arrive at.
 */
#include "template/template_fixture.h"

#include <algorithm>
#include <cstring>

namespace ovx::test {

std::unique_ptr<Features> emptyFeatures() {
  auto f = std::make_unique<Features>();
  // The field is set to 255 after this, as the zeroing covers it too and 0 is a valid direction,
  // not an empty cell.
  std::memset(f.get(), 0, sizeof(Features));
  std::memset(f->BO.Field, 255, sizeof f->BO.Field);
  return f;
}

// The counts are not checked, so they must fit the arrays. Values stay within what format 33 can
// store, so a round trip changes none of them; ST starts at -1 because types are stored plus one.
std::unique_ptr<Features> randomFeatures(std::mt19937& rng, int minutiae, int singular) {
  auto f = emptyFeatures();
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  f->G = static_cast<uint8_t>(in(0, 255));
  f->MinutiaCount = minutiae;
  for (int i = 0; i < minutiae; ++i) {
    f->X[i] = in(0, 511);
    f->Y[i] = in(0, 511);
    f->T[i] = in(0, 5);
    f->D[i] = in(0, 239);
    f->C[i] = in(0, 100);
  }
  f->SingularCount = singular;
  for (int i = 0; i < singular; ++i) {
    f->SX[i] = in(0, 511);
    f->SY[i] = in(0, 511);
    f->SD[i] = in(0, 359);
    f->ST[i] = in(-1, 6);
  }
  return f;
}

// Width and height must fit the field array. Cells outside them are reset to 255, so nothing of an
// earlier fill remains.
void fillField(Features& f, std::mt19937& rng, FieldKind kind, int width, int height) {
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::memset(f.BO.Field, 255, sizeof f.BO.Field);
  f.BO.Width = width;
  f.BO.Height = height;
  int base = in(0, 119);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      uint8_t v = 255;
      switch (kind) {
        case FieldKind::Uniform: v = static_cast<uint8_t>(base); break;
        case FieldKind::Smooth: v = static_cast<uint8_t>((base + r + c / 2 + 120) % 120); break;
        case FieldKind::Random: {
          int p = in(0, 99);
          // About 5 % empty cells, 3 % values from 120 to 254 and the rest directions.
          v = p < 5 ? 255 : (p < 8 ? static_cast<uint8_t>(in(120, 254)) : static_cast<uint8_t>(in(0, 119)));
          break;
        }
        case FieldKind::Background: {
          // An elliptic print area in a mostly empty field, smooth inside.
          int dx = 2 * c - width, dy = 2 * r - height;
          // For a 24 by 24 field the limit is 576, which leaves columns 7 to 17 in row 12 and rows
          // 9 to 15 in column 12.
          bool inside = dx * dx * 4 + dy * dy * 9 < width * height;
          v = inside ? static_cast<uint8_t>((base + (r * 3 + c) / 4) % 120) : 255;
          break;
        }
      }
      f.BO.Field[r][c] = v;
    }
  }
}

// Y must not decrease, at most four steps may exceed 127, and none may exceed 511. fieldSize has
// six bits, so it ends at 63.
std::vector<uint8_t> writeOldTemplate(const Features& f, const std::vector<int>& degrees,
                                      int fieldSize, int rows) {
  const int count = std::min(f.MinutiaCount, 63);
  const int singular = std::min(f.SingularCount, 3);
  std::vector<uint8_t> t(10, 0);
  t[0] = 0x2A;
  t[1] = 0x43;
  t[2] = static_cast<uint8_t>(fieldSize << 2);
  t[3] = static_cast<uint8_t>(singular | (count << 2));
  t[4] = f.G;
  int listed = 0, prevY = 0;
  for (int i = 0; i < count; ++i) {
    int step = f.Y[i] - prevY;
    prevY = f.Y[i];
    if (step > 127) {
      // Bytes 5 to 8 name the points with long steps, counted from 1, and byte 9 holds two high
      // bits for each. A step of 300 is 2 * 128 + 44: 2 goes here, 44 stays with the point.
      t[5 + listed] = static_cast<uint8_t>(i + 1);
      t[9] = static_cast<uint8_t>(t[9] | (((step >> 7) & 3) << (2 * listed)));
      ++listed;
    }
    uint16_t w = static_cast<uint16_t>((f.X[i] << 7) | (step & 0x7F));
    uint16_t v = static_cast<uint16_t>((degrees[static_cast<size_t>(i)] << 7) | (f.C[i] & 0x7F));
    t.push_back(static_cast<uint8_t>(w & 0xFF));
    t.push_back(static_cast<uint8_t>(w >> 8));
    t.push_back(static_cast<uint8_t>(v & 0xFF));
    t.push_back(static_cast<uint8_t>(v >> 8));
  }
  for (int i = 0; i < singular; ++i) {
    uint32_t v = static_cast<uint32_t>(f.SD[i]) | (static_cast<uint32_t>(f.ST[i] + 1) << 9) |
                 (static_cast<uint32_t>(f.SY[i]) << 12) | (static_cast<uint32_t>(f.SX[i]) << 21);
    for (int b = 0; b < 4; ++b) t.push_back(static_cast<uint8_t>(v >> (8 * b)));
  }
  if (fieldSize > 0) {
    t.push_back(static_cast<uint8_t>(rows));
    const int centre = fieldSize / 2;
    int stored = 0;
    // Rows go outwards from the centre: 2, 3, 1, 4 for size 4. For size 5 the visit equal to
    // fieldSize is the one that reaches row 5.
    for (int visit = 0; visit <= fieldSize && stored < rows; ++visit) {
      int k = (visit + 1) / 2;
      int row = visit % 2 ? centre + k : centre - k;
      if (row < 1 || row > fieldSize) continue;
      const uint8_t* cells = f.BO.Field[row - 1];
      int first = 0, last = fieldSize - 1;
      while (first < fieldSize && cells[first] == 255) ++first;
      if (first == fieldSize) {
        // An empty row is still stored, as one cell of 255.
        first = last = 0;
      } else {
        while (cells[last] == 255) --last;
      }
      t.push_back(static_cast<uint8_t>(first));
      t.push_back(static_cast<uint8_t>(last));
      for (int c = first; c <= last; ++c) t.push_back(cells[c]);
      ++stored;
    }
  }
  return t;
}

namespace {
// Takes the shorter way round the 120 directions, giving -60 to 59: 118 to 2 is -116 + 120 = 4.
int stepOf(int from, int to) {
  int s = to - from;
  if (s >= 60) s -= 120;
  else if (s <= -61) s += 120;
  return s;
}
}  // namespace

// Tries each possible first code and solves the rest by recursion. Only a strictly shorter
// candidate wins, so ties go to the earlier one: repeats, then step runs, then the literal.
std::vector<uint8_t> referenceLine(int n, const uint8_t* v, int len) {
  if (len == 0) return {};
  std::vector<uint8_t> best;
  bool have = false;
  auto consider = [&](std::vector<uint8_t> cand) {
    if (!have || cand.size() < best.size()) {
      best = std::move(cand);
      have = true;
    }
  };
  if (n < 120 && v[0] == n) {
    int i = 1;
    while (i < len && v[i] == n) ++i;
    if (i > 1 && len <= 32 && i == len) return {static_cast<uint8_t>(0x80 + len - 1)};
    // At most 32, since 0x80 + 31 = 0x9F is the last repeat code.
    for (int r = 2; r <= std::min(i, 32); ++r) {
      std::vector<uint8_t> c{static_cast<uint8_t>(0x80 + r - 1)};
      auto rest = referenceLine(n, v + r, len - r);
      c.insert(c.end(), rest.begin(), rest.end());
      consider(std::move(c));
    }
  }
  if (n < 120) {
    std::vector<int> steps;
    int prev = n;
    for (int j = 0; j < len; ++j) {
      int s = stepOf(prev, v[j]);
      if (s + 8 < 0 || s + 8 > 15) break;
      steps.push_back(s);
      prev = v[j];
    }
    int pairs = std::min(static_cast<int>(steps.size()) / 2, 32);
    for (int k = 2; k <= pairs; ++k) {
      std::vector<uint8_t> c{static_cast<uint8_t>(0xA0 + k - 1)};
      for (int j = 0; j < k; ++j)
        c.push_back(static_cast<uint8_t>(((steps[2 * j] + 8) << 4) | (steps[2 * j + 1] + 8)));
      // The last cell of the run is the previous value for the rest.
      auto rest = referenceLine(v[2 * k - 1], v + 2 * k, len - 2 * k);
      c.insert(c.end(), rest.begin(), rest.end());
      consider(std::move(c));
    }
  }
  std::vector<uint8_t> c{v[0]};
  auto rest = referenceLine(v[0], v + 1, len - 1);
  c.insert(c.end(), rest.begin(), rest.end());
  consider(std::move(c));
  return best;
}

// The centre is the mean of the bounding box's middle and the average point, in whole numbers: X
// of 10, 20 and 60 gives (35 + 30) / 2 = 32. There must be at least one minutia, and the set must
// still be complete, as dropping points moves the centre.
int64_t centreDistance(const Features& f, int i) {
  const int n = f.MinutiaCount;
  int64_t minX = f.X[0], maxX = f.X[0], minY = f.Y[0], maxY = f.Y[0], sx = 0, sy = 0;
  for (int j = 0; j < n; ++j) {
    minX = std::min<int64_t>(minX, f.X[j]);
    maxX = std::max<int64_t>(maxX, f.X[j]);
    minY = std::min<int64_t>(minY, f.Y[j]);
    maxY = std::max<int64_t>(maxY, f.Y[j]);
    sx += f.X[j];
    sy += f.Y[j];
  }
  int64_t cx = ((minX + maxX) / 2 + sx / n) / 2, cy = ((minY + maxY) / 2 + sy / n) / 2;
  return (f.X[i] - cx) * (f.X[i] - cx) + (f.Y[i] - cy) * (f.Y[i] - cy);
}

}  // namespace ovx::test
