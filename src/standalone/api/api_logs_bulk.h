// The log downloads' side of the bulk buffer the handle shares with the
// template and report downloads: sizing it for a download, forgetting every
// set held in it, taking a downloaded set, walking records within it, and
// the translation of internal user numbers in log records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "standalone/api/terminal_api.h"

namespace ovx {

constexpr size_t kAttLogBufferSize = 0x2800000;  // 40 MiB
constexpr size_t kOpLogBufferSize = 0x600000;    // 6 MiB

// Makes bulkBuffer hold at least `size` bytes (a buffer made smaller by an
// earlier download grows, so no download is cut to another's size). False
// when memory runs out (the buffer then stays as it was).
bool ensureBulkBuffer(TerminalApi& api, size_t size);

// Forgets the positions of every set held in bulkBuffer: templates,
// attendance records, operation records and ranged operation records.
void resetBulkSets(TerminalApi& api);

// A set that came by the table request: `received` bytes in bulkBuffer, the
// byte count first. Its length (the count, cut to what came and to the
// buffer), and *start = the offset after the count.
uint32_t takeCountedSet(TerminalApi& api, int32_t received, size_t* start);
// A set that came by the table read: `received` bytes of records from the
// start of bulkBuffer, cut to the buffer.
uint32_t takeBareSet(const TerminalApi& api, int32_t received);

// The bytes of a held set from `cursor` on: cut to the set's end and to the
// buffer (0 when the cursor is at or past either).
size_t bytesLeft(const TerminalApi& api, size_t start, uint32_t length, size_t cursor);

// The user number of an internal number in a log record: the user's second
// number when the terminal's user numbers are wider than 5 digits, else
// the internal number itself.
int logUserNumber(TerminalApi& api, int pin);

}  // namespace ovx
