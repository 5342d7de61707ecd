// User records on the wire, one codec per layout: the old forms of firmware
// older than "Ver 5.04" (16 bytes downloaded, 17 uploaded), the 28-byte
// `_User_` of later firmware and the 72-byte record of text user ids. Each
// layout is a struct of bytes, so the compiler pins every offset; records
// are copied in and out whole and their integers go through the
// little-endian helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transport/wire_bytes.h"

namespace ovx {

// A downloaded table begins with its byte count; the records follow.
constexpr size_t kUserTableHead = 4;

// Old record, as downloaded.
struct OldUserRecord {
  uint8_t pinBytes[2];
  uint8_t privilege;
  uint8_t password[5];  // zero-padded, not necessarily terminated
  uint8_t name[8];

  uint16_t pin() const { return getU16le(pinBytes); }
};
static_assert(sizeof(OldUserRecord) == 16, "old user record is 16 bytes");
static_assert(offsetof(OldUserRecord, name) == 8, "old record name at 8");

// Old record, as uploaded.
struct OldUserUpload {
  uint8_t pinBytes[2];
  uint8_t name[8];
  uint8_t password[5];
  uint8_t privilege;
  uint8_t enabled;  // the caller's value
};
static_assert(sizeof(OldUserUpload) == 17, "old user upload is 17 bytes");
static_assert(offsetof(OldUserUpload, privilege) == 15, "old upload privilege at 15");

// The 28-byte record, downloaded and uploaded alike.
struct _User_ {
  uint8_t pinBytes[2];
  uint8_t privilege;
  uint8_t password[5];
  uint8_t name[8];
  uint8_t card[5];      // copied unchanged to and from the caller
  uint8_t groupZones;   // bits 0-3 group, 4-5 top of zone 3, 7 own zones
  uint8_t zoneBytes[2]; // zone 1 bits 0-5, zone 2 bits 6-11, low zone 3 bits 12-15
  uint8_t pin2Bytes[4];

  uint16_t pin() const { return getU16le(pinBytes); }
  void setPin(uint16_t v) { putU16le(pinBytes, v); }
  uint32_t pin2() const { return getU32le(pin2Bytes); }
  void setPin2(uint32_t v) { putU32le(pin2Bytes, v); }
  uint16_t zoneWord() const { return getU16le(zoneBytes); }
  void setZoneWord(uint16_t v) { putU16le(zoneBytes, v); }
};
static_assert(sizeof(_User_) == 28, "user record is 28 bytes");
static_assert(offsetof(_User_, card) == 16, "card at 16");
static_assert(offsetof(_User_, groupZones) == 21, "group and zone flags at 21");
static_assert(offsetof(_User_, pin2Bytes) == 24, "second number at 24");

// The 72-byte record of the text-id functions.
struct SsrUserRecord {
  uint8_t pinBytes[2];
  uint8_t privilege;
  uint8_t password[8];
  uint8_t name[24];
  uint8_t cardBytes[4];
  uint8_t group;
  uint8_t zoneBytes[4][2];  // passed through unchanged
  uint8_t userId[24];       // zero-padded; 24 characters have no terminator

  uint16_t pin() const { return getU16le(pinBytes); }
  void setPin(uint16_t v) { putU16le(pinBytes, v); }
  uint32_t card() const { return getU32le(cardBytes); }
  void setCard(uint32_t v) { putU32le(cardBytes, v); }
  uint16_t zone(int i) const { return getU16le(zoneBytes[i]); }
  void setZone(int i, uint16_t v) { putU16le(zoneBytes[i], v); }
};
static_assert(sizeof(SsrUserRecord) == 72, "text-id user record is 72 bytes");
static_assert(offsetof(SsrUserRecord, name) == 11, "text-id name at 11");
static_assert(offsetof(SsrUserRecord, cardBytes) == 35, "text-id card at 35");
static_assert(offsetof(SsrUserRecord, zoneBytes) == 40, "text-id zones at 40");
static_assert(offsetof(SsrUserRecord, userId) == 48, "text-id user id at 48");

// A record of layout T copied out of (or into) wire bytes.
template <typename T>
T recordAt(const uint8_t* p) {
  T r;
  std::memcpy(&r, p, sizeof(T));
  return r;
}
template <typename T>
void putRecord(const T& r, uint8_t* p) {
  std::memcpy(p, &r, sizeof(T));
}

// Bytes of records a downloaded table holds: its length word, cut to the
// `received` bytes that came after it (0 when not even the word came).
size_t heldUserBytes(const uint8_t* table, size_t received);

// --- Text fields ---

// Copies `text` into a zero-padded field of `width` bytes. False (field
// untouched) when the text is longer than the field. A null text is empty.
bool putTextField(uint8_t* field, size_t width, const char* text);
// The text of a field (up to its first zero) into out[0..outSize): with a
// terminating zero when it fits, as a field of outSize bytes otherwise.
void getTextField(const uint8_t* field, size_t width, char* out, size_t outSize);
// True when the field's text equals `text` (at most `width` bytes).
bool textFieldEquals(const uint8_t* field, size_t width, const char* text);

// --- Privilege byte (bit 0: disabled; the level above it) ---

// The byte written for the caller's level and enabled flag; `raw`: the
// level's low byte as it is.
uint8_t privilegeByte(int level, int enabled, bool raw);
// The level a read byte gives; `raw`: the whole byte.
int privilegeLevel(uint8_t byte, bool raw);
inline int userEnabled(uint8_t byte) { return (byte & 1) == 0 ? 1 : 0; }

// --- Time zones of the 28-byte record (three numbers 1-63; 0 ends) ---

// Packs up to three zones; a null list or a first entry of -1 clears the
// zone flags and keeps the group. The number of entries used.
int SetUserTZValue(_User_* user, const int* zones);
// Unpacks into zones[0..3]: -1 (zones[0] = -1) when the user has none,
// else the number of leading non-zero zones (zones[3] = 0 when 3).
int GetUserTZValue(const _User_* user, int* zones);

}  // namespace ovx
