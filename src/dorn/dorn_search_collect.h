// Collecting the answers to one sessionless request sent over an open
// temporary link.
#pragma once

#include <cstdint>

#include "dorn/dorn_session.h"

namespace ovx {

constexpr int kSearchReadCapacity = 1024;  // bytes of one answer
constexpr int kSearchReadTimeout = 1000;   // ms per read
constexpr int kSearchPause = 30;           // ms before each read
constexpr int kSearchMaxMisses = 10;       // more misses in a row end the collection

// Sends `command` with the request bytes (no session header) and reads
// answers until `timeout` ms have passed or more than 10 rounds in a row
// brought nothing new. See dornBroadcast for the results.
int collectAnswers(DornSession* session, uint16_t command, const uint8_t* request,
                   int requestLength, char* buffer, int* length, int timeout);

}  // namespace ovx
