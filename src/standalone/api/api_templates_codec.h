// Record layouts of the fingerprint template and face functions: the upload
// headers of each command, the records of a downloaded template set
// (variable records and the fixed slots of large-block terminals), the face
// header and the batch entries. All integers little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transport/wire_bytes.h"

namespace ovx::tmpl {

constexpr size_t kUserIdSize = 24;

// --- Upload headers ---

// Command 10: PIN, finger, length.
struct Upload10 {
  static constexpr size_t kSize = 5;
  static void encode(uint8_t* out, uint16_t pin, uint8_t finger, uint16_t length) {
    putU16le(out, pin);
    out[2] = finger;
    putU16le(out + 3, length);
  }
};
static_assert(Upload10::kSize == 2 + 1 + 2);

// Command 17: PIN, 0xFF, eight zero bytes, length (the terminal picks the finger).
struct Upload17 {
  static constexpr size_t kSize = 13;
  static void encode(uint8_t* out, uint16_t pin, uint16_t length) {
    std::memset(out, 0, kSize);
    putU16le(out, pin);
    out[2] = 0xFF;
    putU16le(out + 11, length);
  }
};
static_assert(Upload17::kSize == 2 + 1 + 8 + 2);

// Command 87: PIN, finger, flag, length.
struct Upload87 {
  static constexpr size_t kSize = 6;
  static void encode(uint8_t* out, uint16_t pin, uint8_t finger, uint8_t flag, uint16_t length) {
    putU16le(out, pin);
    out[2] = finger;
    out[3] = flag;
    putU16le(out + 4, length);
  }
};
static_assert(Upload87::kSize == 2 + 1 + 1 + 2);

// The 24-byte id field: the text, zero-padded (the caller checked it fits).
inline void encodeUserId(uint8_t* out, const char* userId) {
  std::memset(out, 0, kUserIdSize);
  if (userId != nullptr) std::memcpy(out, userId, strnlen(userId, kUserIdSize));
}

// Command 132: id, flag, finger, length.
struct Upload132 {
  static constexpr size_t kSize = 28;
  static void encode(uint8_t* out, const char* userId, uint8_t flag, uint8_t finger,
                     uint16_t length) {
    encodeUserId(out, userId);
    out[24] = flag;
    out[25] = finger;
    putU16le(out + 26, length);
  }
};
static_assert(Upload132::kSize == kUserIdSize + 1 + 1 + 2);

// Faces (commands 150-152): id, 0, face index, length (the low 16 bits of
// the data length; 0 in reads and deletes).
struct FaceHeader {
  static constexpr size_t kSize = 28;
  static void encode(uint8_t* out, const char* userId, uint8_t index, uint16_t length) {
    encodeUserId(out, userId);
    out[24] = 0;
    out[25] = index;
    putU16le(out + 26, length);
  }
};
static_assert(FaceHeader::kSize == kUserIdSize + 1 + 1 + 2);

// Command 134: id, finger.
constexpr size_t kDeleteByIdSize = kUserIdSize + 1;
// Commands 9, 19 and 88: PIN, finger.
constexpr size_t kPinFingerSize = 3;

// --- Downloaded set ---

// One variable record: size (header included), PIN, finger, flag, data.
struct SetRecord {
  static constexpr size_t kHeader = 6;
  uint16_t size = 0;
  uint16_t pin = 0;
  uint8_t finger = 0;
  uint8_t flag = 0;
  const uint8_t* data = nullptr;
  size_t dataLength = 0;  // size - 6, cut to the bytes that remain

  // Reads the record at p, with `available` bytes of the set from p on.
  // False when no header fits or the size is below the header; a record
  // whose size runs past the set has its data cut there.
  static bool decode(const uint8_t* p, size_t available, SetRecord* out) {
    if (available < kHeader) return false;
    out->size = getU16le(p);
    if (out->size < kHeader) return false;
    out->pin = getU16le(p + 2);
    out->finger = p[4];
    out->flag = p[5];
    out->data = p + kHeader;
    const size_t want = out->size - kHeader;
    out->dataLength = want < available - kHeader ? want : available - kHeader;
    return true;
  }
};
static_assert(SetRecord::kHeader == 2 + 2 + 1 + 1);

// One fixed slot of a large-block terminal: data length, PIN, finger, flag,
// 1,664 data bytes.
struct SetSlot {
  static constexpr size_t kSize = 1670;
  static constexpr size_t kHeader = 6;
  static constexpr size_t kData = kSize - kHeader;
  uint16_t pin = 0;
  uint8_t finger = 0;
  uint8_t flag = 0;
  const uint8_t* data = nullptr;
  size_t dataLength = 0;  // cut to the slot's 1,664 bytes

  static bool decode(const uint8_t* p, size_t available, SetSlot* out) {
    if (available < kSize) return false;
    const size_t length = getU16le(p);
    out->pin = getU16le(p + 2);
    out->finger = p[4];
    out->flag = p[5];
    out->data = p + kHeader;
    out->dataLength = length < kData ? length : kData;
    return true;
  }
};
static_assert(SetSlot::kData == 1664);

// --- Batch entries ---

constexpr uint8_t kBatchTemplateDelete = 0;
constexpr uint8_t kBatchTemplateAdd = 1;
constexpr uint8_t kBatchTemplateOverwrite = 2;
constexpr uint8_t kBatchAllFingers = 0xFF;

// tag, PIN, finger, offset in the extra stream.
struct BatchEntry {
  static constexpr size_t kSize = 8;
  static void encode(uint8_t* out, uint8_t tag, uint16_t pin, uint8_t finger, uint32_t offset) {
    out[0] = tag;
    putU16le(out + 1, pin);
    out[3] = finger;
    putU32le(out + 4, offset);
  }
};
static_assert(BatchEntry::kSize == 1 + 2 + 1 + 4);

// tag, id, finger, offset.
struct BatchEntryById {
  static constexpr size_t kSize = 30;
  static void encode(uint8_t* out, uint8_t tag, const char* userId, uint8_t finger,
                     uint32_t offset) {
    out[0] = tag;
    encodeUserId(out + 1, userId);
    out[25] = finger;
    putU32le(out + 26, offset);
  }
};
static_assert(BatchEntryById::kSize == 1 + kUserIdSize + 1 + 4);

}  // namespace ovx::tmpl
