// Realtime event records and their text lines. A panel hands its pending
// events over as a run of fixed-size records in one of four layouts, chosen
// by the realtime-log table its table structure names; each record becomes
// one comma-separated line ended by CR LF.
#pragma once

#include <cstdint>

namespace ovx {

constexpr int kRtLogRecord0 = 16;  // no realtime-log table
constexpr int kRtLogRecord1 = 72;  // "realtimelog"
constexpr int kRtLogRecord2 = 36;  // "accessrtlog"
constexpr int kRtLogRecord3 = 36;  // "accessrtlog2"
constexpr int kRtLogPartialRecord = -104;

// Record size of a realtime-log kind (0-3; any other kind uses 16 bytes).
int rtLogRecordSize(int kind);

// Writes the line of every record of the `n` bytes at `data` into `out`
// (capacity `capacity`; zero-terminated when it is above 0); lines that do not fit
// are cut at the end of `out`. Returns the number of records, or -104 when
// `n` is not a whole number of records (nothing written then). Logs the
// answer length and the count at error level as the panel tools expect.
int formatRtLogRecords(int kind, const uint8_t* data, int n, char* out, int capacity);

}  // namespace ovx
