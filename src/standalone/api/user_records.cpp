#include "standalone/api/user_records.h"

namespace ovx {

size_t heldUserBytes(const uint8_t* table, size_t received) {
  if (received < kUserTableHead) return 0;
  const size_t claimed = getU32le(table);
  return claimed < received - kUserTableHead ? claimed : received - kUserTableHead;
}

bool putTextField(uint8_t* field, size_t width, const char* text) {
  const size_t n = text == nullptr ? 0 : strnlen(text, width + 1);
  if (n > width) return false;
  std::memset(field, 0, width);
  if (n > 0) std::memcpy(field, text, n);
  return true;
}

void getTextField(const uint8_t* field, size_t width, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  if (n >= outSize) {
    std::memcpy(out, field, outSize);
    return;
  }
  std::memcpy(out, field, n);
  out[n] = '\0';
}

bool textFieldEquals(const uint8_t* field, size_t width, const char* text) {
  if (text == nullptr) return false;
  const size_t n = strnlen(text, width + 1);
  if (n > width) return false;
  if (std::memcmp(field, text, n) != 0) return false;
  return n == width || field[n] == 0;
}

uint8_t privilegeByte(int level, int enabled, bool raw) {
  uint8_t byte = static_cast<uint8_t>(level);
  if (!raw) {
    switch (level) {
      case 1: byte = 2; break;
      case 2: byte = 6; break;
      case 3: byte = 14; break;
      default: break;
    }
  }
  return static_cast<uint8_t>(byte | (enabled == 0 ? 1 : 0));
}

int privilegeLevel(uint8_t byte, bool raw) {
  if (raw) return byte;
  switch (byte >> 1) {
    case 7: return 3;
    case 5: return 4;
    case 3: return 2;
    case 1: return 1;
    case 0: return 0;
    default: return byte == 0xFF ? -1 : byte;
  }
}

int SetUserTZValue(_User_* user, const int* zones) {
  if (zones == nullptr || zones[0] == -1) {
    user->groupZones &= 0x0F;
    return 0;
  }
  uint32_t sum = 0;
  int used = 0;
  while (used < 3 && zones[used] != 0) {
    sum += (static_cast<uint32_t>(zones[used]) & 0x3F) << (6 * used);
    ++used;
  }
  user->setZoneWord(static_cast<uint16_t>(sum));
  user->groupZones =
      static_cast<uint8_t>((user->groupZones & 0x0F) | 0x80 | (((sum >> 16) & 0x0F) << 4));
  return used;
}

int GetUserTZValue(const _User_* user, int* zones) {
  const uint16_t word = user->zoneWord();
  if (word == 0 && (user->groupZones & 0xF0) == 0) {
    zones[0] = -1;
    return -1;
  }
  zones[0] = word & 0x3F;
  zones[1] = (word >> 6) & 0x3F;
  zones[2] = (user->groupZones & 0x30) + (word >> 12);
  int n = 0;
  while (n < 3 && zones[n] != 0) ++n;
  if (n == 3) zones[3] = 0;
  return n;
}

}  // namespace ovx
