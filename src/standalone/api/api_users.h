// The user table of a terminal-API handle: its download into the handle's
// user buffer, bounded walks over its records, the lookups by internal
// number, second number, card and text id, the choice of a free internal
// number and the two number translations the other function groups use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "standalone/api/terminal_api.h"

namespace ovx {

constexpr size_t kOldUserSize = 16;
constexpr size_t kUserSize = 28;
constexpr size_t kSsrUserSize = 72;
constexpr size_t kUserIdSize = 24;
constexpr uint16_t kTableUsers = 5;  // table selector of the user table

// Whole records of one size in a run of bytes (never past the run).
struct RecordArea {
  uint8_t* records = nullptr;  // first record
  size_t length = 0;           // bytes of records
  size_t size = kUserSize;     // bytes per record
  size_t count() const { return size ? length / size : 0; }
  uint8_t* at(size_t i) const { return records + i * size; }
};

// Record size of the short records: 16 on firmware older than "Ver 5.04",
// else 28.
size_t shortUserSize(const TerminalApi& api);

// The cached records (after the length word), as records of `size` bytes.
RecordArea cachedUsers(TerminalApi& api, size_t size);
// The users added during a batch update (28-byte records after a 4-byte head).
RecordArea addedUsers(TerminalApi& api);

// X_ReadUserInfo: 1, 0 (empty or refused), -2. Cuts a length word that
// claims more than came to what came.
int downloadUsers(TerminalApi& api);
// Downloads when no user buffer exists; the download's result, or 1.
int ensureUserBuffer(TerminalApi& api);
// Downloads when no records are held (or no buffer); the download's result, or 1.
int ensureUserRecords(TerminalApi& api);
// Frees the cached table (a later lookup downloads again).
void dropUsers(TerminalApi& api);

// Next record of `size` bytes at the enumeration cursor (advanced), or
// null at the end of the whole records.
const uint8_t* nextUser(TerminalApi& api, size_t size);

// Lookups over an area, first match by a scan; null when none matches.
// GetPIN1, GetPIN2 and the text-id lookups below answer the same through
// the handle's index of the cached table (api_users_index.h), which
// cacheUser, downloadUsers and dropUsers keep in step with the table.
uint8_t* SearchUID(const TerminalApi& api, const RecordArea& area, int pin);
uint8_t* SearchPIN2(const TerminalApi& api, const RecordArea& area, uint32_t pin2);
uint8_t* SearchCard(const TerminalApi& api, const RecordArea& area, const uint8_t* card);
uint8_t* SSR_SearchPIN2(const RecordArea& area, const char* userId);

// True when `userId` fits the 24-byte id field (null: no id).
bool userIdFits(const char* userId);
// Text id -> internal number: found, else lastFreeSsrId when not 0, else -1.
int ssrUserPin(TerminalApi& api, const char* userId);
// The same, but only a user the table holds (else -1).
int ssrKnownUserPin(TerminalApi& api, const char* userId);

// X_QueryUserByPIN2: the internal number, 0 not found, -2 when the table
// could not be read.
int queryUserByPin2(TerminalApi& api, int pin2);

// The caller's user number -> internal number, and back.
int GetPIN1(TerminalApi& api, int value);
int GetPIN2(TerminalApi& api, int pin);

// A free internal number, `preferred` when it is free.
int QueryFreeUserID(TerminalApi& api, int preferred);
// A free internal number for a new text id; distinct over successive calls.
int SSR_QueryFreeUserID(TerminalApi& api, const char* userId);

// Stores `record` in the cache: over `existing` (a record in the cache), or
// appended; a table with no room left is dropped.
void cacheUser(TerminalApi& api, uint8_t* existing, const uint8_t* record, size_t size);

}  // namespace ovx
