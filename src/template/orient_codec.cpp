#include "template/orient_codec.h"

#include <cstring>
#include <vector>

#include "template/byte_io.h"

namespace ovx::tpl {
namespace {

constexpr int kNoDirection = 120;   // values from here up are not directions
constexpr int kEmptyCode = 126;     // one empty cell, and the running value at a row start
constexpr int kMaxRunCells = 32;
constexpr uint8_t kRepeat = 0x80, kSteps = 0xA0, kEmptyRun = 0xC0, kRowSkip = 0xE0;

// Signed step between two directions, taken the short way round the 120-unit circle.
int stepBetween(int from, int to) {
  int s = to - from;
  if (s >= 60) s -= 120;
  else if (s <= -61) s += 120;
  return s;
}
bool usableStep(int s) { return s + 8 >= 0 && s + 8 <= 15; }

enum class Code : uint8_t { Literal, Repeat, Steps };
struct Choice {
  int length = 0;     // bytes of the best encoding of the values from here on
  Code code = Code::Literal;
  int cells = 1;      // cells the first code covers
};

// The search of all encodings, memoised. The running value at a position is
// fully determined by the position (the caller's value at 0, else the value
// just before, since a repeat only repeats it), so the best encoding of a
// suffix is the same on every path that reaches it. Candidates are tried in
// the order repeats (short first), step runs (short first), literal, and a
// later one wins only when strictly shorter; solving the suffixes from the
// right gives the same bytes as the recursion, with at most 32 repeats and
// 32 step runs weighed per position (some 1,500 steps for a 32-cell row).
void solve(int previous, const uint8_t* v, int len, Choice* best) {
  best[len] = Choice{};
  // Runs ahead of each position: values equal to the running value, and
  // usable steps. Both depend on the position only, so they come from the
  // right in one pass alongside the choices.
  int sameAfter = 0, usableAfter = 0;  // the runs at p + 1
  for (int p = len - 1; p >= 0; --p) {
    const int n = p == 0 ? previous : v[p - 1];
    const int rem = len - p;
    int same = 0, usable = 0;
    if (p > 0) {
      same = v[p] == n ? 1 + sameAfter : 0;
      usable = usableStep(stepBetween(n, v[p])) ? 1 + usableAfter : 0;
    } else {
      while (same < rem && v[same] == n) ++same;
      int prev = n;
      while (usable < rem && usableStep(stepBetween(prev, v[usable]))) prev = v[usable++];
    }
    sameAfter = same;
    usableAfter = usable;

    Choice c;
    c.length = -1;
    auto offer = [&](Code code, int cells, int bytes) {
      int total = bytes + best[p + cells].length;
      if (c.length < 0 || total < c.length) c = Choice{total, code, cells};
    };
    if (n < kNoDirection && same > 0) {
      if (same > 1 && rem <= kMaxRunCells && same == rem) {
        best[p] = Choice{1, Code::Repeat, rem};
        continue;
      }
      for (int r = 2; r <= same && r <= kMaxRunCells; ++r) offer(Code::Repeat, r, 1);
    }
    if (n < kNoDirection) {
      int pairs = usable / 2 < kMaxRunCells ? usable / 2 : kMaxRunCells;
      for (int k = 2; k <= pairs; ++k) offer(Code::Steps, 2 * k, 1 + k);
    }
    offer(Code::Literal, 1, 1);
    best[p] = c;
  }
}

}  // namespace

int compressBOLine(int previous, const uint8_t* values, int length, uint8_t* out) {
  if (length <= 0 || values == nullptr || out == nullptr) return 0;
  // Rows are at most 32 cells; longer runs from outside callers go to the heap.
  Choice local[kMaxRunCells * 2 + 1];
  std::vector<Choice> heap;
  Choice* best = local;
  if (length > kMaxRunCells * 2) {
    heap.resize(static_cast<size_t>(length) + 1);
    best = heap.data();
  }
  solve(previous, values, length, best);
  int written = 0;
  for (int p = 0; p < length;) {
    const Choice& c = best[static_cast<size_t>(p)];
    switch (c.code) {
      case Code::Literal:
        out[written++] = values[p];
        break;
      case Code::Repeat:
        out[written++] = static_cast<uint8_t>(kRepeat + c.cells - 1);
        break;
      case Code::Steps: {
        out[written++] = static_cast<uint8_t>(kSteps + c.cells / 2 - 1);
        int prev = p == 0 ? previous : values[p - 1];
        for (int j = 0; j < c.cells; j += 2) {
          int s0 = stepBetween(prev, values[p + j]);
          int s1 = stepBetween(values[p + j], values[p + j + 1]);
          prev = values[p + j + 1];
          out[written++] = static_cast<uint8_t>(((s0 + 8) << 4) | (s1 + 8));
        }
        break;
      }
    }
    p += c.cells;
  }
  return written;
}

namespace {

using Row = const uint8_t*;

bool restEmpty(Row row, int from, int width) {
  for (int c = from; c < width; ++c)
    if (row[c] != kEmptyCell) return false;
  return true;
}

// Encodes one row from `col` on; returns false when the rest of the field is
// empty (the end code is written) so the caller stops. `row` is advanced past
// rows that a skip code covers.
bool encodeRow(const BlockedOrients& f, int& row, ByteWriter& w) {
  const int width = f.Width, height = f.Height;
  Row cells = f.Field[row];
  int col = 0, n = kEmptyCode;
  while (col < width) {
    if (restEmpty(cells, col, width)) {
      int next = row + 1;
      while (next < height && restEmpty(f.Field[next], 0, width)) ++next;
      if (next >= height) {
        w.u8(kRowSkip);
        return false;
      }
      int skip = next - row - 1;
      if (skip > 31) skip = 31;
      w.u8(skip == 0 ? kEmptyRun : kRowSkip + skip);
      row += skip;
      return true;
    }
    uint8_t v = cells[col];
    if (v == kEmptyCell) {
      int run = 1;
      while (cells[col + run] == kEmptyCell) ++run;  // ends before the row's end
      if (run >= 2) {
        w.u8(kEmptyRun + (run - 1 > 31 ? 31 : run - 1));
        col += run > kMaxRunCells ? kMaxRunCells : run;
      } else {
        w.u8(kEmptyCode);
        ++col;
      }
      n = kEmptyCode;
    } else if (v >= kNoDirection) {
      n = v == kNoDirection ? kNoDirection : 127;
      w.u8(static_cast<uint32_t>(n));
      ++col;
    } else {
      int run = 1;
      while (col + run < width && cells[col + run] < kNoDirection) ++run;
      uint8_t codes[kMaxRunCells];
      int bytes = compressBOLine(n, cells + col, run, codes);
      for (int i = 0; i < bytes; ++i) w.u8(codes[i]);
      n = cells[col + run - 1];
      col += run;
    }
  }
  return true;
}

}  // namespace

size_t compressBO(const BlockedOrients& field, uint8_t* out, size_t cap) {
  if (field.Width < 1 || field.Width > 32 || field.Height < 1 || field.Height > 32) return 0;
  ByteWriter w(out, cap);
  w.u8(static_cast<uint32_t>(field.Width - 1));
  w.u8(static_cast<uint32_t>(field.Height - 1));
  for (int row = 0; row < field.Height; ++row)
    if (!encodeRow(field, row, w)) break;
  return w.ok() ? w.pos() : 0;
}

namespace {

int wrapDirection(int n) {
  while (n < 0) n += 120;
  while (n >= 120) n -= 120;
  return n;
}

// Decoder state over one compressed field; every code is checked against the
// row width, the field height and the byte budget before it is applied.
class FieldDecoder {
 public:
  FieldDecoder(const uint8_t* in, size_t len, BlockedOrients& f, int width, int height)
      : in_(in), len_(len), f_(f), width_(width), height_(height),
        budget_(static_cast<size_t>(width) * static_cast<size_t>(height)) {}

  // Returns the bytes consumed (size bytes included), 0 when invalid.
  size_t run() {
    for (int row = 0; row < height_; ++row) {
      int col = 0, n = kEmptyCode;
      while (col < width_) {
        int code;
        if (!next(code)) return 0;
        uint8_t* cells = f_.Field[row];
        if (code < 0x80) {
          cells[col++] = code == kEmptyCode ? kEmptyCell : static_cast<uint8_t>(code);
          n = code;
        } else if (code < 0xA0) {
          int k = code - kRepeat + 1;
          if (col + k > width_) return 0;
          for (int i = 0; i < k; ++i) cells[col++] = static_cast<uint8_t>(n);
        } else if (code < 0xC0) {
          int k = code - kSteps + 1;
          if (col + 2 * k > width_) return 0;
          for (int i = 0; i < k; ++i) {
            int b;
            if (!next(b)) return 0;
            n = wrapDirection(n + (b >> 4) - 8);
            cells[col++] = static_cast<uint8_t>(n);
            n = wrapDirection(n + (b & 0x0F) - 8);
            cells[col++] = static_cast<uint8_t>(n);
          }
        } else if (code == kEmptyRun) {
          col = width_;
        } else if (code < 0xE0) {
          int k = code - kEmptyRun + 1;
          if (col + k > width_) return 0;
          col += k;
          n = kEmptyCode;
        } else if (code == kRowSkip) {
          return pos_;
        } else {
          int k = code - kRowSkip;
          if (row + k >= height_) return 0;
          row += k;
          col = width_;
        }
      }
    }
    return pos_;
  }

 private:
  bool next(int& code) {
    if (pos_ - 2 >= budget_) return false;
    if (pos_ >= len_) {
      truncated_ = true;
      return false;
    }
    code = in_[pos_++];
    return true;
  }
  const uint8_t* in_;
  size_t len_;
  BlockedOrients& f_;
  int width_, height_;
  size_t budget_;
  size_t pos_ = 2;

 public:
  bool truncated_ = false;
};

}  // namespace

size_t decompressBO(const uint8_t* in, size_t len, BlockedOrients& field, FieldStatus* status) {
  FieldStatus ignored;
  FieldStatus& st = status ? *status : ignored;
  field.Width = 0;
  field.Height = 0;
  st = FieldStatus::Truncated;
  if (in == nullptr || len < 2) return 0;
  st = FieldStatus::Invalid;
  if (in[0] >= 32 || in[1] >= 32) return 0;
  std::memset(field.Field, kEmptyCell, sizeof field.Field);
  const int width = in[0] + 1, height = in[1] + 1;
  FieldDecoder decoder(in, len, field, width, height);
  size_t used = decoder.run();
  if (used == 0) {
    std::memset(field.Field, kEmptyCell, sizeof field.Field);
    st = decoder.truncated_ ? FieldStatus::Truncated : FieldStatus::Invalid;
    return 0;
  }
  st = FieldStatus::Ok;
  field.Width = width;
  field.Height = height;
  return used;
}

}  // namespace ovx::tpl
