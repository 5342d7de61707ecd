// Format 32 (read and write) and the old format (read only).
#include <cstring>

#include "template/feature_codes.h"

namespace ovx::tpl {
namespace {

constexpr int kMaxFieldSize32 = 63;       // six bits in the header
// A row begun at 1021 puts its two bounds at 1021 and 1022, leaving 1023 for one value. A later
// start could leave a row without any.
constexpr size_t kRowStopAt = 1021;       // no new row once the template is longer
constexpr int kMax32Minutiae = 63, kMax32Singular = 3;

// Orientation cells need the empty marker rather than zero, so that cells no stored row covers
// read as empty.
void clearWithEmptyField(Features& f, int fieldSize) {
  std::memset(&f, 0, sizeof f);
  std::memset(f.BO.Field, kEmptyCell, sizeof f.BO.Field);
  f.BO.Width = fieldSize;
  f.BO.Height = fieldSize;
}

}  // namespace

int readFormat32(const uint8_t* in, size_t len, Features& f, int mode) {
  if (in == nullptr || len < 7 || in[1] != 0xCA) return 0;
  // Mode 2 accepts either kind of template; another mode must equal the low two bits of byte 2.
  if (mode != 2 && mode != (in[2] & 3)) return 0;
  const int fieldSize = in[2] >> 2;
  ByteReader r(in, len);
  r.skip(3);
  // The low six bits are the row count. The writer puts the total length in the bits above, which
  // are not used here.
  const int rows = r.u16() & 0x3F;
  const uint8_t counts = r.u8();
  const uint8_t quality = r.u8();
  clearWithEmptyField(f, fieldSize);
  f.G = quality;
  f.MinutiaCount = counts >> 2;
  f.SingularCount = counts & 3;
  for (int i = 0; i < f.MinutiaCount; ++i)
    if (!getMinutia(r, f, i)) return 0;
  for (int i = 0; i < f.SingularCount; ++i)
    if (!getSingular(r, f, i)) return 0;
  if (fieldSize > 0 && !readRows(r, f, fieldSize, rows)) return 0;
  // Returns the number of bytes consumed. On a failure after the features were cleared, they may
  // hold a partial result.
  return r.ok() ? static_cast<int>(r.pos()) : 0;
}

int readOldFormat(const uint8_t* in, size_t len, Features& f, size_t* consumed) {
  if (in == nullptr || len < 10 || in[0] != 0x2A || in[1] != 0x43) return 0;
  const int fieldSize = in[2] >> 2;
  clearWithEmptyField(f, fieldSize);
  f.G = in[4];
  f.MinutiaCount = in[3] >> 2;
  f.SingularCount = in[3] & 3;
  ByteReader r(in, len);
  r.skip(10);
  int previousY = 0;
  for (int i = 0; i < f.MinutiaCount; ++i) {
    const uint16_t w = r.u16(), v = r.u16();
    if (!r.ok()) return 0;
    // Y is stored as the step from the previous minutia, with only seven bits here.
    int yStep = w & 0x7F;
    for (int k = 0; k < 4; ++k) {
      // Up to four minutiae with larger steps are named by 1-based number in bytes 5-8, and byte 9
      // holds two more bits for each. A step of 300 is stored as 44 here and 2 there: 2 * 128 +
      // 44.
      if (in[5 + k] == i + 1) {
        yStep |= ((in[9] >> (2 * k)) & 3) << 7;
        break;
      }
    }
    f.X[i] = w >> 7;
    f.Y[i] = yStep + previousY;
    previousY = f.Y[i];
    f.C[i] = v & 0x7F;
    f.D[i] = directionFromDegrees(v >> 7);
    f.T[i] = 0;
  }
  for (int i = 0; i < f.SingularCount; ++i) {
    if (!getSingular(r, f, i)) return 0;
    // getSingular unpacks the same bit layout, but this format keeps the direction in degrees.
    f.SD[i] = directionFromDegrees(f.SD[i]);
  }
  if (fieldSize > 0) {
    const int rows = r.u8();
    if (!r.ok() || !readRows(r, f, fieldSize, rows)) return 0;
  }
  if (consumed) *consumed = r.pos();
  return 1;
}

namespace {

// One orientation row as [first][last][values], stopping the copy when the
// template reaches the format's 1024 bytes.
void writeRow(ByteWriter& w, const uint8_t* cells, int fieldSize) {
  int first = 0, last = 0;
  while (first < fieldSize && cells[first] == kEmptyCell) ++first;
  // A row with no filled cell is still written, as bounds 0 and 0 with one empty value, because
  // readRows expects at least one value per row.
  if (first == fieldSize) {
    first = 0;
  } else {
    last = fieldSize - 1;
    while (cells[last] == kEmptyCell) --last;
  }
  const size_t lastAt = w.pos() + 1;
  w.u8(static_cast<uint32_t>(first));
  w.u8(static_cast<uint32_t>(last));
  for (int c = first; c <= last; ++c) {
    if (w.pos() >= kMaxFormat32Size) {
      // The bound was written before the row was cut short, so it is set back to the last cell
      // that was stored.
      w.patch(lastAt, static_cast<uint32_t>(c - 1));
      break;
    }
    w.u8(cells[c]);
  }
}

}  // namespace

int writeFormat32(int mode, bool withRows, Features& f, uint8_t* out, size_t cap) {
  if (out == nullptr || cap < 7) return 0;
  // The format has a single size for a square field, so the larger side is used, up to 63.
  int fieldSize = f.BO.Width > f.BO.Height ? f.BO.Width : f.BO.Height;
  if (fieldSize < 0) fieldSize = 0;
  if (fieldSize > kMaxFieldSize32) fieldSize = kMaxFieldSize32;
  const int count = minutiaCount(f), singular = singularCount(f);
  const int e = count < kMax32Minutiae ? count : kMax32Minutiae;
  const int g = singular < kMax32Singular ? singular : kMax32Singular;
  // With too many minutiae the middle of the list is kept: 83 of them give a start of 10 and store
  // indexes 10 to 72.
  const int start = count > kMax32Minutiae ? ((count - kMax32Minutiae) / 2) & 0xFF : 0;

  ByteWriter w(out, cap);
  w.advance(2);
  setFlagAndVersion(out, kVersion32);
  w.u8(static_cast<uint32_t>((mode & 3) | (fieldSize << 2)));
  // Holds the place of the row count and length, which are known only after the rows are written.
  w.u16(0);
  w.u8(static_cast<uint32_t>(g | (e << 2)));
  w.u8(f.G);
  for (int i = start; i < start + e; ++i) putMinutia(w, f, i);
  for (int i = 0; i < g; ++i) putSingular(w, f, i);

  int rowsStored = 0;
  if (withRows) {
    for (int visit = 0; visit <= fieldSize; ++visit) {
      int row = visitRow(fieldSize, visit);
      if (row < 1 || row > fieldSize) continue;
      // Rows go out from the centre, so when space runs out it is the outer ones that are dropped.
      if (w.pos() > kRowStopAt) break;
      writeRow(w, f.BO.Field[row - 1], fieldSize);
      ++rowsStored;
    }
  }
  // The writer remembers an overflow, so this one check covers every write above; the output may
  // already be partly filled.
  if (!w.ok()) return 0;
  // 20 rows and 900 bytes give 20 + 900 * 64 = 57620, stored as 14 E1 in hex.
  const uint32_t word = (static_cast<uint32_t>(rowsStored) | (static_cast<uint32_t>(w.pos()) << 6));
  out[3] = static_cast<uint8_t>(word & 0xFF);
  out[4] = static_cast<uint8_t>((word >> 8) & 0xFF);
  return static_cast<int>(w.pos());
}

}  // namespace ovx::tpl
