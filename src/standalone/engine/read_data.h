// Bulk reads of data sets larger than one reply: the direct method (the
// command answered by an announcement and numbered blocks read straight
// from the link), the buffered method (a prepared copy, possibly
// compressed, fetched in ranges and checked by its hash), ranged fetches,
// and the piece-by-piece read of large template sets.
#pragma once

#include <cstdint>

#include "standalone/engine/handle_header.h"

namespace ovx {

// Failure values of the direct method.
constexpr int32_t kReadDamaged = -2;
constexpr int32_t kReadBeyondTotal = -3;
constexpr int32_t kReadIncomplete = -4;
constexpr int32_t kReadFailed = -5;

constexpr int kReadBlockSlack = 1024;  // a range's buffer holds length + this

// Picks the method by command, falling back to the direct one when the
// terminal does not know buffered copies.
int32_t readData(_HandleHeader* h, uint16_t* code, uint8_t* buffer, int capacity,
                 int parameterLength, int blockSize, int timeoutMs);
int32_t readDataDirect(_HandleHeader* h, uint16_t* code, uint8_t* buffer, int capacity,
                       int parameterLength, int strict, int timeoutMs);
int32_t readDataBuffered(_HandleHeader* h, uint16_t* code, uint8_t* buffer, int capacity,
                         int parameterLength, int blockSize, int timeoutMs);
// *length in: capacity; out: 0 when the terminal answered CMD_ACK_OK, else
// the code word.
int32_t readDb(_HandleHeader* h, uint8_t table, int blockSize, uint8_t* buffer, int* length);
class LandingHash;

// Ranges of a prepared copy into destination[0..length). The bytes
// fetched, -2 or -3. `landing`, when given, hears of every range in place.
int32_t readMemory(_HandleHeader* h, uint16_t command, int start, int length, int blockSize,
                   int tries, uint8_t* destination, LandingHash* landing = nullptr);
// One range into `buffer`, which holds length + kReadBlockSlack bytes.
// 0, -1 (tries used up) or -2.
int readBlock(_HandleHeader* h, uint16_t command, int start, int length, int tries,
              uint8_t* buffer);
// The large-set read, starting with `*code` (CMD_LARGE_TEMPLATE_BEGIN),
// into buffer[0..capacity). The bytes collected (code CMD_ACK_OK), 0 when
// the terminal has no such set, -1 on failure (code CMD_ACK_ERROR_DATA).
int32_t READDATA_PICE_BY_PICE(_HandleHeader* h, uint16_t* code, uint8_t* buffer, int capacity,
                              int timeoutMs);

void setDownloadProgress(_HandleHeader* h, ovx_download_progress_fn callback);
void reportProgress(_HandleHeader* h, int phase, int value);

// --- Shared by the readers (with the worker's lock held) ---

// SendPacket with the retrying exchange's tries, for callers that hold the
// worker's lock across the exchange and their own reads of the link.
int32_t exchangeHeld(_HandleHeader* h, uint16_t* code, uint8_t* data, int capacity,
                     int sendLength, int timeoutMs);
// Reads and drops packets until a read with `readTimeoutMs` brings
// nothing (at most `maxReads`), pausing `pauseMs` between reads.
void drainLink(_HandleHeader* h, int readTimeoutMs, int pauseMs, int maxReads);

}  // namespace ovx
