// Format 33: minutiae, singular points and the compressed orientation field.
#include <cstring>

#include "template/feature_codes.h"
#include "template/orient_codec.h"

namespace ovx::tpl {
namespace {
// The header has five bits for the singular count but readers take three:
// more than seven points would be misread as part of the field, so seven is
// the most written.
constexpr int kMax33Minutiae = 1023, kMax33Singular = 7;
constexpr uint8_t kFieldFollows = 0x80;

bool isFormat33Header(const uint8_t* in) {
  const uint32_t h = static_cast<uint32_t>(in[0] | (in[1] << 8));
  return (h & 0x7F) > 32 && (h >> 6) == 0x32A;
}
}  // namespace

int readFormat33(const uint8_t* in, size_t len, Features& f) {
  if (in == nullptr || len < 5 || !isFormat33Header(in)) return 0;
  const int count = in[2] | (((in[3] >> 5) & 3) << 8);
  if (count > kFormat33MaxReadMinutiae) return 0;
  std::memset(&f, 0, sizeof f);
  f.G = in[4];
  f.MinutiaCount = count;
  f.SingularCount = in[3] & 7;
  ByteReader r(in, len);
  r.skip(5);
  for (int i = 0; i < f.MinutiaCount; ++i)
    if (!getMinutia(r, f, i)) return 0;
  for (int i = 0; i < f.SingularCount; ++i)
    if (!getSingular(r, f, i)) return 0;
  size_t used = r.pos();
  if (in[3] & kFieldFollows) {
    FieldStatus status;
    size_t fieldBytes = decompressBO(r.here(), r.remaining(), f.BO, &status);
    if (status == FieldStatus::Truncated) return 0;  // the template ends inside its field
    used += fieldBytes;  // an invalid field adds nothing
  }
  return static_cast<int>(used);
}

int writeFormat33(bool withField, Features& f, uint8_t* out, size_t cap) {
  if (out == nullptr || cap < 5) return 0;
  const int count = minutiaCount(f), singular = singularCount(f);
  const int b = count < kMax33Minutiae ? count : kMax33Minutiae;
  const int d = singular < kMax33Singular ? singular : kMax33Singular;
  const bool field = withField && f.BO.Width > 0 && f.BO.Width <= 32 && f.BO.Height > 0 &&
                     f.BO.Height <= 32;
  const int start = count > b ? ((count - b) / 2) & 0xFF : 0;

  ByteWriter w(out, cap);
  w.advance(2);
  setFlagAndVersion(out, kVersion33);
  w.u8(static_cast<uint32_t>(b & 0xFF));
  w.u8(static_cast<uint32_t>(d | ((b >> 3) & 0x60) | (field ? kFieldFollows : 0)));
  w.u8(f.G);
  for (int i = start; i < start + b; ++i) putMinutia(w, f, i);
  for (int i = 0; i < d; ++i) putSingular(w, f, i);
  if (!w.ok()) return 0;
  if (field) {
    size_t n = compressBO(f.BO, w.here(), w.room());
    if (n == 0) return 0;
    w.advance(n);
  }
  return w.ok() ? static_cast<int>(w.pos()) : 0;
}

}  // namespace ovx::tpl
