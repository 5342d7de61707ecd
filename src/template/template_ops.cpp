// Operations over whole templates: reading any format, rewriting, size
// limiting and dropping outlying minutiae.
#include <cstdint>
#include <cstring>

#include "template/template_codec.h"

namespace ovx::tpl {

// Dispatches on the little-endian header. Version 33 is stored as A1 CA, or 0xCAA1: its low seven
// bits are 33, above 32, and shifting right by six gives 0x32A. Version 32 gives 0xCAA0, whose low
// bits are 32, and takes the other branch.
int readTemplate(const uint8_t* in, size_t len, Features& f, size_t* consumed) {
  if (in == nullptr || len < 2) return 0;
  const uint32_t h = static_cast<uint32_t>(in[0] | (in[1] << 8));
  int n;
  if (h == 0x432A) {
    size_t used = 0;
    n = readOldFormat(in, len, f, &used);
    // The old reader returns 1, so the true size comes through used. On failure consumed is left
    // unwritten.
    if (n && consumed) *consumed = used;
    return n;
  }
  if (in[1] != 0xCA) return 0;
  if ((h & 0x7F) > 32) {
    if ((h >> 6) != 0x32A) return 0;
    n = readFormat33(in, len, f);
  } else {
    n = readFormat32(in, len, f, 2);
  }
  if (n && consumed) *consumed = static_cast<size_t>(n);
  return n;
}

int writeTemplate(int version, bool withField, Features& f, uint8_t* out, size_t cap) {
  if (version == kVersion32) return writeFormat32(2, withField, f, out, cap);
  if (version == kVersion33) return writeFormat33(withField, f, out, cap);
  return 0;
}

int testTemplate41(const uint8_t* in, size_t len, uint8_t* out, size_t cap) {
  Features f;
  if (readTemplate(in, len, f) == 0) return 0;
  return writeFormat33(true, f, out, cap);
}

int testTemplate(const uint8_t* in, size_t len, uint8_t* out, size_t cap) {
  Features f;
  if (readTemplate(in, len, f) == 0) return 0;
  return writeFormat32(1, true, f, out, cap);
}

// Tries format 33 with the field, then without it, then with outlying minutiae dropped. All
// encoding goes to work, so buf keeps its old contents on every failure.
int setTemplateLength(uint8_t* buf, size_t len, size_t cap, int maxLength) {
  Features f;
  if (readTemplate(buf, len, f) == 0) return 0;
  uint8_t work[kMaxTemplateSize];
  int n = writeFormat33(true, f, work, sizeof work);
  if (n > maxLength) n = writeFormat33(false, f, work, sizeof work);
  if (n > maxLength) {
    // Rounds up at five bytes per minutia: 12 bytes too many give (12 + 4) / 5 = 3 drops. The
    // range check comes before the narrowing to int.
    const int64_t drop = (static_cast<int64_t>(n) - maxLength + 4) / 5;
    if (drop > kMaxMinutiae || delFeature(f, static_cast<int>(drop)) == 0) return 0;
    n = writeFormat33(false, f, work, sizeof work);
  }
  if (n <= 0 || static_cast<size_t>(n) > cap) return 0;
  std::memcpy(buf, work, static_cast<size_t>(n));
  return n;
}

// Returns the count left. Asking to drop all minutiae or more returns 0 and changes nothing.
int delFeature(Features& f, int n) {
  const int count = minutiaCount(f);
  if (n <= 0) return count;
  if (n >= count) return 0;
  int64_t minX = f.X[0], maxX = f.X[0], minY = f.Y[0], maxY = f.Y[0], sumX = 0, sumY = 0;
  for (int i = 0; i < count; ++i) {
    minX = f.X[i] < minX ? f.X[i] : minX;
    maxX = f.X[i] > maxX ? f.X[i] : maxX;
    minY = f.Y[i] < minY ? f.Y[i] : minY;
    maxY = f.Y[i] > maxY ? f.Y[i] : maxY;
    sumX += f.X[i];
    sumY += f.Y[i];
  }
  // The centre averages the bounding-box midpoint and the mean: X values 0, 10, 20 and 90 give (45
  // + 30) / 2 = 37. At least two minutiae exist here, so count is not zero.
  const int64_t cx = ((minX + maxX) / 2 + sumX / count) / 2;
  const int64_t cy = ((minY + maxY) / 2 + sumY / count) / 2;
  int64_t dist[kMaxMinutiae];
  int order[kMaxMinutiae];
  for (int i = 0; i < count; ++i) {
    const int64_t dx = f.X[i] - cx, dy = f.Y[i] - cy;
    dist[i] = dx * dx + dy * dy;
    order[i] = i;
  }
  // n bubble passes carry the n farthest minutiae to the end of the order.
  for (int pass = 0; pass < n; ++pass) {
    for (int j = 0; j + 1 < count - pass; ++j) {
      // Distances 9, 1, 4 with n = 1 end as order 1, 2, 0, so survivors may change places.
      if (dist[order[j + 1]] < dist[order[j]]) {
        int t = order[j];
        order[j] = order[j + 1];
        order[j + 1] = t;
      }
    }
  }
  const int kept = count - n;
  // These parallel arrays must be permuted alike, or a minutia would mix fields of others. The
  // copy is needed because order may point at slots already overwritten.
  int32_t* arrays[] = {f.X, f.Y, f.D, f.T, f.C};
  int32_t copy[kMaxMinutiae];
  for (int32_t* a : arrays) {
    for (int i = 0; i < kept; ++i) copy[i] = a[order[i]];
    std::memcpy(a, copy, sizeof(int32_t) * static_cast<size_t>(kept));
  }
  f.MinutiaCount = kept;
  return kept;
}

}  // namespace ovx::tpl
