// Entries a batch update collects instead of sending user writes and
// deletes: the user stream, the template stream (deletes of a user's
// templates) and the list of users added, each bounded by its area's size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "standalone/api/terminal_api.h"

namespace ovx {

constexpr size_t kBatchUserStreamSize = 6u << 20;
constexpr size_t kBatchTemplateStreamSize = 10u << 20;
constexpr size_t kBatchAddedUsersSize = 6u << 20;
constexpr uint8_t kBatchTagDelete = 0;
constexpr uint8_t kBatchTagWrite = 2;

// Appends `n` bytes at the stream's length; false (nothing appended) when
// they would pass `limit`.
bool appendToStream(ApiStream& stream, const uint8_t* data, size_t n, size_t limit);
// A user-stream entry: the tag, then `size` record bytes.
bool appendUserEntry(TerminalApi& api, uint8_t tag, const uint8_t* record, size_t size);
// The template-stream delete of every template of `pin` (8 bytes).
bool appendTemplateDelete(TerminalApi& api, uint16_t pin);
// The same by text id (30 bytes).
bool appendTemplateDeleteById(TerminalApi& api, const uint8_t* userId24);
// A 28-byte record appended to the users added (after their 4-byte head).
bool appendAddedUser(TerminalApi& api, const uint8_t* record28);

}  // namespace ovx
