// Log records on the wire, one codec per layout: the compact attendance
// records (8-byte long form with its own time, 4-byte short form with a
// time delta from the last long record), the 16-byte extended attendance
// record, the two text-id attendance records (40 bytes; 22 on the
// large-block terminal class), the 16-byte operation record, the 60-byte
// text-id operation record, the 40-byte ranged operation record and the
// realtime records. Each layout is a struct of bytes, so the compiler pins
// every offset; integers go through the little-endian helpers. Every
// reader takes the bytes left in the set and refuses a record that does
// not fit them whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transport/wire_bytes.h"

namespace ovx {

// A set downloaded by the table request begins with its byte count.
constexpr size_t kLogSetHead = 4;
// A PIN of 0xFFFF marks the end of the attendance and operation records.
constexpr uint16_t kLogEndPin = 0xFFFF;

// --- Compact attendance records ---

// The unpacked compact record.
struct _AttLog_ {
  int32_t PIN = 0;
  uint8_t codeA = 0;
  uint32_t time = 0;  // device time (long form), or the delta in seconds (short form)
  uint8_t codeB = 0;
};

struct CompactShortRecord {
  uint8_t pinBytes[2];
  uint8_t codes;      // bits 5-7 code B, 3-4 code A, bit 2 short form, 0-1 delta high bits
  uint8_t deltaLow;
};
static_assert(sizeof(CompactShortRecord) == 4, "short compact record is 4 bytes");
static_assert(offsetof(CompactShortRecord, deltaLow) == 3, "delta low byte at 3");

struct CompactLongRecord {
  uint8_t pinBytes[2];
  uint8_t codes;  // as the short form, bit 2 clear
  uint8_t unused;
  uint8_t timeBytes[4];
};
static_assert(sizeof(CompactLongRecord) == 8, "long compact record is 8 bytes");
static_assert(offsetof(CompactLongRecord, timeBytes) == 4, "long record time at 4");

constexpr uint8_t kCompactShortFlag = 0x04;
// Added to a long record's time that is negative as a signed 32-bit value.
constexpr uint32_t kNegativeTimeFix = 0x8CB16F3;

// Unpacks the compact record at `record` with `available` bytes left in the
// set: its size (4 short, 8 long), or 0 when it does not fit whole (out is
// then untouched).
int UnpackAttLog(const uint8_t* record, size_t available, _AttLog_* out);

// The time the short records of a compact set count from: the last long
// record's, once the set has had one.
struct CompactBase {
  uint32_t time = 0;
  bool valid = false;
};
// The latest time a short record may reach: device times are non-negative
// signed 32-bit values.
constexpr uint32_t kLastDeviceTime = 0x7FFFFFFF;
// The compact record at *offset of set[0..length), with its full device
// time in out->time (a long record's negative time shifted, a short
// record's delta added to the base); advances *offset and keeps the base.
// False, with nothing changed, at the end marker, at a record that does
// not fit the set whole, at a short record without a base, and at a delta
// that would carry the time past kLastDeviceTime.
bool nextCompactAttLog(const uint8_t* set, size_t length, size_t* offset, CompactBase* base,
                       _AttLog_* out);

// --- Other attendance records ---

struct ExtendedAttRecord {
  uint8_t userBytes[4];
  uint8_t timeBytes[4];
  uint8_t codeB;
  uint8_t codeA;
  uint8_t extraWordBytes[2];
  uint8_t extraValueBytes[4];

  uint32_t user() const { return getU32le(userBytes); }
  uint32_t time() const { return getU32le(timeBytes); }
  uint16_t extraWord() const { return getU16le(extraWordBytes); }
  uint32_t extraValue() const { return getU32le(extraValueBytes); }
};
static_assert(sizeof(ExtendedAttRecord) == 16, "extended attendance record is 16 bytes");
static_assert(offsetof(ExtendedAttRecord, codeB) == 8, "extended code B at 8");
static_assert(offsetof(ExtendedAttRecord, extraValueBytes) == 12, "extra value at 12");

struct TextAttRecord {
  uint8_t pinBytes[2];  // not returned
  uint8_t userId[24];
  uint8_t codeA;
  uint8_t timeBytes[4];  // unaligned
  uint8_t codeB;
  uint8_t workCodeBytes[4];
  uint8_t unused[4];

  uint32_t time() const { return getU32le(timeBytes); }
  uint32_t workCode() const { return getU32le(workCodeBytes); }
};
static_assert(sizeof(TextAttRecord) == 40, "text-id attendance record is 40 bytes");
static_assert(offsetof(TextAttRecord, codeA) == 26, "text-id code A at 26");
static_assert(offsetof(TextAttRecord, timeBytes) == 27, "text-id time at 27");
static_assert(offsetof(TextAttRecord, workCodeBytes) == 32, "text-id work code at 32");

struct ShortTextAttRecord {  // the large-block terminal class
  uint8_t pinBytes[2];       // not returned
  uint8_t userId[10];
  uint8_t codeA;
  uint8_t timeBytes[4];
  uint8_t codeB;
  uint8_t workCodeBytes[4];

  uint32_t time() const { return getU32le(timeBytes); }
  uint32_t workCode() const { return getU32le(workCodeBytes); }
};
static_assert(sizeof(ShortTextAttRecord) == 22, "short text-id attendance record is 22 bytes");
static_assert(offsetof(ShortTextAttRecord, codeA) == 12, "short text-id code A at 12");
static_assert(offsetof(ShortTextAttRecord, workCodeBytes) == 18, "short text-id work code at 18");

// --- Operation records ---

struct OpLogRecord {
  uint8_t pinBytes[2];
  uint8_t operation;
  uint8_t unused;
  uint8_t timeBytes[4];
  uint8_t paramBytes[4][2];

  uint16_t pin() const { return getU16le(pinBytes); }
  uint32_t time() const { return getU32le(timeBytes); }
  uint16_t param(int i) const { return getU16le(paramBytes[i]); }
};
static_assert(sizeof(OpLogRecord) == 16, "operation record is 16 bytes");
static_assert(offsetof(OpLogRecord, timeBytes) == 4, "operation time at 4");
static_assert(offsetof(OpLogRecord, paramBytes) == 8, "operation parameters at 8");

struct TextOpLogRecord {
  uint8_t operatorId[24];
  uint8_t operation;
  uint8_t timeBytes[4];
  uint8_t paramBytes[3][2];
  uint8_t secondId[24];
  uint8_t unused;

  uint32_t time() const { return getU32le(timeBytes); }
  uint16_t param(int i) const { return getU16le(paramBytes[i]); }
};
static_assert(sizeof(TextOpLogRecord) == 60, "text-id operation record is 60 bytes");
static_assert(offsetof(TextOpLogRecord, timeBytes) == 25, "text-id operation time at 25");
static_assert(offsetof(TextOpLogRecord, secondId) == 35, "second id at 35");

struct RangedOpLogRecord {
  uint8_t pinBytes[2];
  uint8_t operation;
  uint8_t unused;
  uint8_t timeBytes[4];
  uint8_t paramBytes[4][2];
  uint8_t text[24];  // zero-terminated within the field

  uint16_t pin() const { return getU16le(pinBytes); }
  uint32_t time() const { return getU32le(timeBytes); }
  uint16_t param(int i) const { return getU16le(paramBytes[i]); }
};
static_assert(sizeof(RangedOpLogRecord) == 40, "ranged operation record is 40 bytes");
static_assert(offsetof(RangedOpLogRecord, text) == 16, "ranged operation text at 16");

// --- Realtime records: a 16-bit event code and the data ---

constexpr int kRtLogReplyCapacity = 1024;
constexpr size_t kRtEventCodeSize = 2;
constexpr size_t kRtDataTft = 36;      // TFT terminals
constexpr size_t kRtDataNewMono = 16;  // firmware after "Ver 6.18 20070807", not TFT
constexpr size_t kRtDataOld = 14;      // otherwise
// What the 18-byte form writes after its data: two zero bytes.
constexpr size_t kRtDataNewMonoPad = 2;
static_assert(kRtEventCodeSize + kRtDataTft == 38, "TFT realtime record is 38 bytes");
static_assert(kRtEventCodeSize + kRtDataNewMono == 18, "realtime record is 18 bytes");
static_assert(kRtEventCodeSize + kRtDataOld == 16, "older realtime record is 16 bytes");

// The record at `offset` of `set` (of `length` bytes) as a layout, or null
// when it does not fit whole.
template <typename Layout>
const Layout* layoutAt(const uint8_t* set, size_t length, size_t offset) {
  if (set == nullptr || offset > length || length - offset < sizeof(Layout)) return nullptr;
  return reinterpret_cast<const Layout*>(set + offset);
}

}  // namespace ovx
