/*
 * Turns a block of fixed-size binary event records into comma-separated text. formatRtLogRecords
 * checks the block size, steps through the records and hands each to the writer function for its
 * kind. Those functions first lift text, byte and time fields out of the record into small helper
 * objects, then print them with a single LineWriter call. The LineWriter is shared by all records
 * of a call and holds the write position, so lines follow one another in `out`.
 */
#include "dorn/dorn_rtlog_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/devtime.h"
#include "runtime/log.h"
#include "transport/wire_bytes.h"

namespace ovx {

namespace {

constexpr const char* kLineEnd = "\r\n";

// Appends formatted text at the write position; text that does not fit is
// cut, the area stays zero-terminated.
class LineWriter {
 public:
  // A null `out` is treated as capacity 0, which turns each later add into a no-op.
  LineWriter(char* out, int capacity) : out_(out), capacity_(out != nullptr ? capacity : 0) {
    if (capacity_ > 0) out_[0] = '\0';
  }

  void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    const int room = capacity_ - pos_;
    // One byte of room is the terminator itself, so nothing more can be added.
    if (room <= 1) return;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(out_ + pos_, static_cast<size_t>(room), fmt, ap);
    va_end(ap);
    if (n < 0) {
      // Puts the terminator back at the old position, so a failed conversion leaves the earlier
      // text intact.
      out_[pos_] = '\0';
      return;
    }
    // vsnprintf returns the length the full text would have had. With room 10 and n 15, nine
    // characters were stored, and pos_ moves to the terminator at capacity_ - 1, so later adds
    // stop at the room check.
    pos_ = n < room ? pos_ + n : capacity_ - 1;
  }

 private:
  char* out_;
  int capacity_;
  int pos_ = 0;
};

// A zero-padded text field: it ends at its first zero byte or fills its width.
struct TextField {
  // `width` must stay below 32, the size of `text`, to leave space for the terminator; the callers
  // use 24 and 25.
  TextField(const uint8_t* at, size_t width) {
    const size_t n = strnlen(reinterpret_cast<const char*>(at), width);
    std::memcpy(text, at, n);
    text[n] = '\0';
  }
  char text[32];
};

struct TimeField {
  explicit TimeField(const uint8_t* at) { formatDevTime(getU32le(at), text, sizeof text); }
  char text[kDevTimeTextSize];
};

// The four single bytes at `at`, in the order they are written: second,
// third, fourth, first.
struct Bytes4 {
  // Bytes 10 20 30 40 give a=20, b=30, c=40, d=10.
  explicit Bytes4(const uint8_t* at) : a(at[1]), b(at[2]), c(at[3]), d(at[0]) {}
  int a, b, c, d;
};

// The offsets below belong to the 72-byte layout; the assertion stops the build if the record size
// changes without them.
void writeRealtimeLog(LineWriter& w, const uint8_t* r) {
  static_assert(kRtLogRecord1 == 72, "realtimelog record");
  const TextField text(r + 4, 24);
  const Bytes4 b(r + 28);
  const TimeField time(r + 32);
  const TextField text2(r + 44, 25);
  // The value at offset 40 is printed as signed, so FF FF FF FF appears as -1, while the leading
  // number is unsigned. The second text fills bytes 44 to 68, directly before the byte at 69.
  w.add("%u,%s,%d,%d,%d,%d,%s,%d,%d,%s,%d%s", getU32le(r), text.text, b.a, b.b, b.c, b.d, time.text,
        r[36], static_cast<int32_t>(getU32le(r + 40)), text2.text, r[69], kLineEnd);
}

void writeAccessLog(LineWriter& w, const uint8_t* r) {
  static_assert(kRtLogRecord2 == 36, "accessrtlog record");
  const TextField text(r + 4, 24);
  const Bytes4 b(r + 28);
  const TimeField time(r + 32);
  w.add("%s,%s,%u,%d,%d,%d,%d%s", time.text, text.text, getU32le(r), b.a, b.b, b.c, b.d, kLineEnd);
}

// Has the same size as the kind 2 record, but the text comes first and the number sits at 24, so
// the size alone cannot tell the two apart.
void writeAccessLog2(LineWriter& w, const uint8_t* r) {
  static_assert(kRtLogRecord3 == 36, "accessrtlog2 record");
  const TextField text(r, 24);
  const Bytes4 b(r + 28);
  const TimeField time(r + 32);
  w.add("%s,%u,%s,%d,%d,%d,%d%s", time.text, getU32le(r + 24), text.text, b.a, b.b, b.c, b.d,
        kLineEnd);
}

// Prints the two numbers in reverse of their record order: the one at offset 4 comes before the
// one at 0.
void writePlainLog(LineWriter& w, const uint8_t* r) {
  static_assert(kRtLogRecord0 == 16, "plain record");
  const Bytes4 b(r + 8);
  const TimeField time(r + 12);
  w.add("%s,%u,%u,%d,%d,%d,%d%s", time.text, getU32le(r + 4), getU32le(r), b.a, b.b, b.c, b.d,
        kLineEnd);
}

void logLength(int kind, int n) {
  switch (kind) {
    case 1:
      OVX_LOGE("GetRTLog parseRTLog datalen=%d", n);
      break;
    case 2:
      OVX_LOGE("GetRTLog parseRTLog datalen=%d\n", n);
      break;
    case 3:
      OVX_LOGE("GetRTLog parseAccessRTLog2 datalen=%d", n);
      break;
    default:
      break;
  }
}

void logCount(int kind, int count) {
  switch (kind) {
    case 1:
      OVX_LOGE("GetRTLog parseRTLog ret=%d", count);
      break;
    case 2:
      OVX_LOGE("GetRTLog parseRTLog ret=%d\n", count);
      break;
    case 3:
      OVX_LOGE("GetRTLog parseAccessRTLog2 ret=%d", count);
      break;
    default:
      break;
  }
}

}  // namespace

int rtLogRecordSize(int kind) {
  switch (kind) {
    case 1:
      return kRtLogRecord1;
    case 2:
      return kRtLogRecord2;
    case 3:
      return kRtLogRecord3;
    default:
      return kRtLogRecord0;
  }
}

int formatRtLogRecords(int kind, const uint8_t* data, int n, char* out, int capacity) {
  const int size = rtLogRecordSize(kind);
  // Runs before the LineWriter exists, so a refused block leaves `out` untouched. With 36-byte
  // records, 72 bytes give two lines, while 100 leave a remainder of 28 and are refused. Zero
  // bytes pass even with null data and give an empty text and count 0.
  if (n < 0 || n % size != 0 || (n > 0 && data == nullptr)) return kRtLogPartialRecord;
  logLength(kind, n);
  LineWriter w(out, capacity);
  const int count = n / size;
  for (int i = 0; i < count; ++i) {
    const uint8_t* r = data + static_cast<size_t>(i) * static_cast<size_t>(size);
    switch (kind) {
      case 1:
        writeRealtimeLog(w, r);
        break;
      case 2:
        writeAccessLog(w, r);
        break;
      case 3:
        writeAccessLog2(w, r);
        break;
      default:
        writePlainLog(w, r);
        break;
    }
  }
  logCount(kind, count);
  // Counts the records read, including those whose lines were cut or dropped for lack of room.
  return count;
}

}  // namespace ovx
