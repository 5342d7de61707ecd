/*
 * Packs and unpacks the small codes that the template formats share, moving values between a byte
 * stream and one index of the feature arrays. The put and get functions are pairs and must agree
 * on bit positions. The put side caps large values in the caller's features before packing, so
 * those features can change during a write. Row reading follows visitRow's centre-out order, and
 * the count helpers keep loops inside the fixed arrays.
 */
#include "template/feature_codes.h"

#include <cstddef>

namespace ovx::tpl {
namespace {
// Limits only from above; negative values pass through.
int32_t capAt(int32_t v, int32_t max) { return v > max ? max : v; }
}  // namespace

void setFlagAndVersion(uint8_t* out, int version) {
  // Version 32 gives 0xCAA0, stored as A0 CA; readFormat32 checks for that second byte.
  uint32_t word = (static_cast<uint32_t>(version) | 0xCA80u) & 0xFFFFu;
  out[0] = static_cast<uint8_t>(word & 0xFF);
  out[1] = static_cast<uint8_t>(word >> 8);
}

void putMinutia(ByteWriter& w, Features& f, int i) {
  f.X[i] = capAt(f.X[i], 511);
  f.Y[i] = capAt(f.Y[i], 511);
  const uint32_t x = static_cast<uint32_t>(f.X[i]), y = static_cast<uint32_t>(f.Y[i]);
  // X takes nine bits and Y is split, seven bits here and two atop the next byte. X = 100, Y =
  // 201, T = 1 give the word 0x3232 and then 0x42. T is stored plus one, so -1 becomes 0.
  w.u16(((x << 7) | (y >> 2)) & 0xFFFF);
  w.u8((static_cast<uint32_t>(f.T[i]) + 1 + y * 64) & 0xFF);
  w.u16(((static_cast<uint32_t>(f.D[i]) << 8) | static_cast<uint32_t>(f.C[i])) & 0xFFFF);
}

bool getMinutia(ByteReader& r, Features& f, int i) {
  if (!r.has(5)) return false;
  const uint8_t b0 = r.u8(), b1 = r.u8(), b2 = r.u8(), b3 = r.u8(), b4 = r.u8();
  const int word = b0 | (b1 << 8);
  f.X[i] = word >> 7;
  f.Y[i] = ((b0 & 0x7F) << 2) | (b2 >> 6);
  f.T[i] = (b2 & 0x3F) - 1;
  f.C[i] = b3;
  f.D[i] = b4;
  return true;
}

void putSingular(ByteWriter& w, Features& f, int i) {
  f.SD[i] = capAt(f.SD[i], 359);
  f.SY[i] = capAt(f.SY[i], 511);
  f.SX[i] = capAt(f.SX[i], 511);
  // Widened to 64 bits so that adding one cannot overflow. Stored types stop at 7, which
  // getSingular reads back as 6.
  const int64_t type1 = static_cast<int64_t>(f.ST[i]) + 1;
  const uint32_t type = static_cast<uint32_t>(type1 > 7 ? 7 : type1);
  uint32_t v = (static_cast<uint32_t>(f.SD[i]) & 0x1FF) | ((type & 7) << 9) |
               ((static_cast<uint32_t>(f.SY[i]) & 0x1FF) << 12) |
               ((static_cast<uint32_t>(f.SX[i]) & 0x1FF) << 21);
  w.u32(v);
}

bool getSingular(ByteReader& r, Features& f, int i) {
  if (!r.has(4)) return false;
  const uint32_t v = r.u32();
  f.SX[i] = static_cast<int32_t>(v >> 21);
  f.SY[i] = static_cast<int32_t>((v >> 12) & 0x1FF);
  f.SD[i] = static_cast<int32_t>(v & 0x1FF);
  f.ST[i] = static_cast<int32_t>((v >> 9) & 7) - 1;
  return true;
}

// Maps 360 degrees onto 240 steps, running the other way from an origin at 120: 0 gives 120, 90
// gives 60, 180 gives 0 and 270 gives 180.
int directionFromDegrees(int degrees) {
  int x = degrees * 120 / 180;
  int d = 120 - x;
  return d < 0 ? 360 - x : d;
}

bool readRows(ByteReader& r, Features& f, int fieldSize, int rowsStored) {
  int stored = 0;
  // For a field size of 4 the visits are rows 2, 3, 1, 4 and 0, the last being skipped. Skipped
  // visits use up no input.
  for (int visit = 0; visit <= fieldSize && stored < rowsStored; ++visit) {
    int row = visitRow(fieldSize, visit);
    if (row < 1 || row > fieldSize) continue;
    const int first = r.u8(), last = r.u8();
    // Bounding `last` by the field size keeps the copy inside the row.
    if (!r.ok() || first > last || last >= fieldSize) return false;
    if (!r.bytes(&f.BO.Field[row - 1][first], static_cast<size_t>(last - first + 1))) return false;
    ++stored;
  }
  return true;
}

int minutiaCount(const Features& f) {
  int n = f.MinutiaCount;
  return n < 0 ? 0 : (n > kMaxMinutiae ? kMaxMinutiae : n);
}

int singularCount(const Features& f) {
  int n = f.SingularCount;
  return n < 0 ? 0 : (n > kMaxSingular ? kMaxSingular : n);
}

}  // namespace ovx::tpl

// These stop the build if a change to the structure moves its fields.
static_assert(sizeof(_FEATURES) == 27668, "feature set layout");
static_assert(offsetof(_FEATURES, SingularCount) == 10248, "feature set layout");
static_assert(offsetof(_FEATURES, BO) == 11276, "feature set layout");
