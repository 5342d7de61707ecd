// Helpers of the access-control functions: the internal number of a user
// and the zone-set exchanges of users and groups.
#pragma once

#include <cstdint>

#include "standalone/api/terminal_api.h"

namespace ovx {

constexpr uint16_t kCmdGetUserTZs = 23;
constexpr uint16_t kCmdSetUserTZs = 24;
constexpr uint16_t kCmdGetGroupTZs = 25;
constexpr uint16_t kCmdSetGroupTZs = 26;

// The internal number of the caller's user number: on TFT terminals through
// the text id (its decimal text), else through the second number. -1 when
// the terminal holds no such user.
int scheduleUserPin(TerminalApi& api, int user);

// Reads the zone set of `number`: zones[0..3] (the fourth is the TFT flag
// word, 0 elsewhere; zones not delivered are 0); *usesGroup when given.
// 1 or -2.
int GetTZs(TerminalApi& api, uint16_t command, int number, int* zones, int* usesGroup);
// Writes the zone set: zones[0..2] and, on TFT terminals, `countWord` as the
// count; a null list sends the number alone. 1 or -2.
int SetTZs(TerminalApi& api, uint16_t command, int number, const int* zones, int countWord);
// The count of a zone list as non-TFT terminals take it.
int zoneCount(const int* zones);

}  // namespace ovx
