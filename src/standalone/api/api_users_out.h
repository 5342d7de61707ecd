// What the enumerating and query functions hand back for one cached
// record; every output may be null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "standalone/api/terminal_api.h"

namespace ovx {

struct ShortUserOut {
  int* pin = nullptr;
  char* name = nullptr;      // 8 bytes and a zero
  int* privilege = nullptr;
  int* enabled = nullptr;
  char* password = nullptr;  // 5 bytes and a zero
  char* card = nullptr;      // 5 bytes
  int* pin2 = nullptr;
  int* group = nullptr;
  int* zones = nullptr;      // 4
};

struct SsrUserOut {
  int* pin = nullptr;
  char* userId = nullptr;    // pinWidth characters (at most 24) and a zero
  char* name = nullptr;      // 24 bytes and a zero
  int* privilege = nullptr;
  int* enabled = nullptr;
  char* password = nullptr;
  size_t passwordSize = 9;   // 8 and a zero, or 8 bytes
  int* card = nullptr;
  int* group = nullptr;
  int* zones = nullptr;      // 4
};

// A 16- or 28-byte record (by `size`) into the outputs.
void putShortUser(const TerminalApi& api, const uint8_t* record, size_t size,
                  const ShortUserOut& out);
// A 72-byte record into the outputs.
void putSsrUser(const TerminalApi& api, const uint8_t* record, const SsrUserOut& out);

}  // namespace ovx
